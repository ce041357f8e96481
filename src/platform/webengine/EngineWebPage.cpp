// The web engine's side of the app's web views, built as a library of its own
// (libwenlo_webengine.so) that WebEngineLibrary loads with the first page.
// Its pages share one profile, made with the first page and let go (with the
// engine's page processes) when WebEngineLibrary asks after the last page closed.
#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <memory>
#include <utility>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "platform/ui/UIFont.h"
#include "platform/ui/WebPageSurface.h"

namespace {

QPointer<QWebEngineProfile> g_profile;
int g_pages = 0;
QList<QPointer<QWidget>> g_views;  // the pages' views that may be left

// The app's window, and the pages it holds, outlive the application object,
// but the engine ends as that object goes and must not find a page of its
// profile then. The pages left close as the app quits (while what draws them
// is still there), then the profile goes.
void closePagesLeftAtExit() {
  const QList<QPointer<QWidget>> views = std::exchange(g_views, {});
  for (const QPointer<QWidget>& view : views) delete view.data();
  delete g_profile.data();
}

QWebEngineProfile* sharedProfile() {
  if (!g_profile) {
    // Off the record, as the engine's default profile: nothing of a page is
    // written to disk.
    g_profile = new QWebEngineProfile();
    // Local documents never read other local files.
    g_profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    // A page that fails to load leaves the view as it was: the failure goes to
    // the view's owner, which shows its own error page (or none), never the
    // engine's page for it, which is in English and has buttons of its own.
    g_profile->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // A page that names no font shows the app's own sans-serif face, as the
    // tablet's web views show its system font, not the engine's serif.
    const QString sans = UIFont::systemFamily();
    g_profile->settings()->setFontFamily(QWebEngineSettings::StandardFont, sans);
    g_profile->settings()->setFontFamily(QWebEngineSettings::SansSerifFont, sans);
  }
  return g_profile;
}

WebPageSurface::Navigation navigationOf(QWebEnginePage::NavigationType type) {
  switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked: return WebPageSurface::Navigation::Link;
    case QWebEnginePage::NavigationTypeTyped: return WebPageSurface::Navigation::Typed;
    case QWebEnginePage::NavigationTypeFormSubmitted: return WebPageSurface::Navigation::Form;
    case QWebEnginePage::NavigationTypeBackForward: return WebPageSurface::Navigation::BackForward;
    case QWebEnginePage::NavigationTypeReload: return WebPageSurface::Navigation::Reload;
    case QWebEnginePage::NavigationTypeRedirect: return WebPageSurface::Navigation::Redirect;
    default: return WebPageSurface::Navigation::Other;
  }
}

class EnginePage : public QWebEnginePage {
 public:
  EnginePage(std::shared_ptr<WebPageSurface::Callbacks> callbacks, QObject* parent)
      : QWebEnginePage(sharedProfile(), parent), callbacks_(std::move(callbacks)) {
    ++g_pages;
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  }
  ~EnginePage() override { --g_pages; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (!callbacks_->acceptNavigation) return true;
    return callbacks_->acceptNavigation(url, navigationOf(type), isMainFrame);
  }

 private:
  std::shared_ptr<WebPageSurface::Callbacks> callbacks_;
};

class EngineWebPage : public QWebEngineView, public WebPageSurface {
 public:
  explicit EngineWebPage(QWidget* parent) : QWebEngineView(parent) {
    // The page is the view's child and goes with it.
    page_ = new EnginePage(callbacks_, this);
    setPage(page_);
    watchPage();
    connect(this, &QWebEngineView::loadStarted, this, [this] {
      if (callbacks_->loadStarted) callbacks_->loadStarted();
    });
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
      if (callbacks_->loadFinished) callbacks_->loadFinished(ok);
    });
    connect(this, &QWebEngineView::titleChanged, this, [this](const QString& title) {
      if (callbacks_->titleChanged) callbacks_->titleChanged(title);
    });
  }

  // A new, empty page in the profile in use now, in place of the page shown:
  // nothing of the page before (its history, its documents) stays reachable.
  // The scripts and the channel offered to it are offered to the new one.
  void renewPage() {
    EnginePage* old = page_;
    disconnect(old, nullptr, this, nullptr);
    const bool visible = old->isVisible();
    // The view deletes a page of its own that it lets go; this one goes below.
    old->setParent(nullptr);
    page_ = new EnginePage(callbacks_, this);
    const QList<QWebEngineScript> scripts = old->scripts().toList();
    for (const QWebEngineScript& script : scripts) page_->scripts().insert(script);
    page_->setBackgroundColor(old->backgroundColor());
    if (channel_) page_->setWebChannel(channel_);
    setPage(page_);
    watchPage();
    // A page its owner hid (covered by other views) stays hidden.
    page_->setVisible(visible);
    // The engine tears a page down from its active state only.
    if (old->lifecycleState() != QWebEnginePage::LifecycleState::Active)
      old->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    old->setWebChannel(nullptr);
    old->deleteLater();
  }

 private:
  void watchPage() {
    connect(page_, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
      const bool stopped = info.status() == QWebEngineLoadingInfo::LoadStoppedStatus;
      if (!stopped && info.status() != QWebEngineLoadingInfo::LoadFailedStatus) return;
      if (callbacks_->loadFailed) callbacks_->loadFailed(stopped, info.errorCode(), info.url());
    });
    connect(page_, &QWebEnginePage::recommendedStateChanged, this, [this] {
      if (callbacks_->recommendedStateChanged) callbacks_->recommendedStateChanged();
    });
  }

 public:
  QWidget* widget() override { return this; }
  void setCallbacks(Callbacks callbacks) override { *callbacks_ = std::move(callbacks); }
  void load(const QUrl& url) override { QWebEngineView::load(url); }
  void setHtml(const QString& html, const QUrl& baseUrl) override { QWebEngineView::setHtml(html, baseUrl); }
  void reload() override { QWebEngineView::reload(); }
  void back() override { history()->back(); }
  void forward() override { QWebEngineView::forward(); }
  bool canGoBack() const override { return history()->canGoBack(); }
  bool canGoForward() const override { return history()->canGoForward(); }
  QUrl backUrl() const override { return history()->backItem().url(); }
  QUrl url() const override { return QWebEngineView::url(); }
  void runJavaScript(const QString& script, std::function<void(const QVariant&)> done) override {
    if (done)
      page_->runJavaScript(script, [done = std::move(done)](const QVariant& v) { done(v); });
    else
      page_->runJavaScript(script);
  }
  void setZoomFactor(qreal factor) override { QWebEngineView::setZoomFactor(factor); }
  void setPageBackground(const QColor& color) override { page_->setBackgroundColor(color); }
  void addUserScript(const QString& name, const QString& source) override {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    page_->scripts().insert(script);
  }
  void exposeObject(const QString& name, QObject* object) override {
    // A new channel replaces the one offered before.
    auto* channel = new QWebChannel(this);
    channel->registerObject(name, object);
    page_->setWebChannel(channel);
    delete channel_.data();
    channel_ = channel;
  }
  bool pageVisible() const override { return page_->isVisible(); }
  void setPageVisible(bool visible) override { page_->setVisible(visible); }
  bool engineWantsActive() const override {
    return page_->recommendedState() == QWebEnginePage::LifecycleState::Active;
  }
  bool isFrozen() const override { return page_->lifecycleState() != QWebEnginePage::LifecycleState::Active; }
  void setFrozen(bool frozen) override {
    page_->setLifecycleState(frozen ? QWebEnginePage::LifecycleState::Frozen : QWebEnginePage::LifecycleState::Active);
  }

 private:
  std::shared_ptr<Callbacks> callbacks_ = std::make_shared<Callbacks>();
  EnginePage* page_ = nullptr;
  QPointer<QWebChannel> channel_;
};

}  // namespace

extern "C" {

Q_DECL_EXPORT WebPageSurface* wenloCreateWebPage(QWidget* parent) {
  static const bool closingAtExit = [] {
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, closePagesLeftAtExit);
    return true;
  }();
  Q_UNUSED(closingAtExit);
  auto* page = new EngineWebPage(parent);
  g_views.removeAll(nullptr);
  g_views << page;
  return page;
}

Q_DECL_EXPORT int wenloWebPageCount() { return g_pages; }

// Lets the profile go when no page is left; its page processes end with it.
Q_DECL_EXPORT bool wenloReleaseWebEngine() {
  if (g_pages > 0 || !g_profile) return false;
  delete g_profile.data();
  return true;
}

// Every page starts over in a profile of its own that knows nothing of the
// pages before: no history, cookies, storage or cache is carried over. The
// profile before goes once its pages have.
Q_DECL_EXPORT void wenloStartNewWebSession() {
  QPointer<QWebEngineProfile> old = g_profile;
  if (!old) return;
  g_profile = nullptr;
  g_views.removeAll(nullptr);
  for (const QPointer<QWidget>& view : std::as_const(g_views))
    if (auto* page = dynamic_cast<EngineWebPage*>(view.data())) page->renewPage();
  // Deleted after the pages let go above (deferred deletions run in order).
  old->deleteLater();
}

Q_DECL_EXPORT void wenloWebUserAgent(QString* agent) {
  if (agent) *agent = QWebEngineProfile::defaultProfile()->httpUserAgent();
}
}
