#include "platform/ui/WebView.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "platform/Log.h"

class WebView::Page : public QWebEnginePage {
 public:
  Page(WebView* owner) : QWebEnginePage(owner), owner_(owner) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    // Web pages only, in every frame: other schemes would reach local files
    // or the desktop's handlers (mail, shares, shells) around the app.
    if (!WebView::isWebAddress(url)) {
      const bool ownHtml = isMainFrame && type == NavigationTypeTyped && owner_ && owner_->ownHtmlPending_ &&
                           url.scheme() == QLatin1String("data");
      if (!ownHtml) {
        qCWarning(lcPlatform) << "web view refuses a" << url.scheme() << "address";
        return false;
      }
      owner_->ownHtmlPending_ = false;
      return true;
    }
    if (!isMainFrame || !owner_ || !owner_->shouldStartLoad) return true;
    // What the owner itself asked for always loads.
    if (type == NavigationTypeTyped || type == NavigationTypeReload || type == NavigationTypeBackForward) return true;
    return owner_->shouldStartLoad(url);
  }

 private:
  QPointer<WebView> owner_;
};

bool WebView::isWebAddress(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return true;
  // The empty page, and the inline document of a frame.
  return scheme == QLatin1String("about") &&
         (url.path() == QLatin1String("blank") || url.path() == QLatin1String("srcdoc"));
}

WebView::WebView(const QRectF& frame, QWidget* parent) : View(frame, parent) {
  view_ = new QWebEngineView(this);
  auto* page = new Page(this);
  // Local documents never read other local files, on any profile.
  page->profile()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  view_->setPage(page);
  view_->setGeometry(rect());
  connect(view_, &QWebEngineView::loadStarted, this, [this] {
    loading_ = true;
    if (didStartLoad) didStartLoad();
  });
  connect(view_, &QWebEngineView::loadFinished, this, [this](bool ok) {
    loading_ = false;
    // A page that finished loading out of sight rests from now on.
    QPointer<WebView> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->settlePageState();
    });
    if (ok) {
      if (scalesPageToFit_) {
        // Zoom a page wider than the view out to its width.
        QPointer<WebView> self(this);
        view_->page()->runJavaScript(QStringLiteral("document.documentElement.scrollWidth"), [self](const QVariant& v) {
          if (!self) return;
          const qreal pageWidth = v.toDouble();
          if (pageWidth > self->width() + 1) self->view_->setZoomFactor(qMax(0.25, self->width() / pageWidth));
        });
      }
      if (didFinishLoad) didFinishLoad();
    }
    // A failure is told by loadingChanged, which follows with its error.
  });
  connect(view_->page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus &&
        info.status() != QWebEngineLoadingInfo::LoadStoppedStatus)
      return;
    loading_ = false;
    lastErrorCode_ = info.status() == QWebEngineLoadingInfo::LoadStoppedStatus ? 0 : info.errorCode();
    lastErrorUrl_ = info.url();
    QPointer<WebView> self(this);
    if (didFailLoad) didFailLoad();
    if (self && didFailLoadWithError) didFailLoadWithError(lastErrorCode_);
  });
  connect(page, &QWebEnginePage::recommendedStateChanged, this, [this] { settlePageState(); });
  restTimer_.setSingleShot(true);
  restTimer_.setInterval(1000);
  connect(&restTimer_, &QTimer::timeout, this, [this] {
    if (pageMayRest()) view_->page()->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
  });
  // The page is drawn by a child widget the engine makes when it needs one:
  // taps are seen on whichever child that is.
  view_->installEventFilter(this);
  for (QObject* child : view_->children()) watchForTaps(child);
}

void WebView::watchForTaps(QObject* child) {
  if (child && child->isWidgetType()) child->installEventFilter(this);
}

bool WebView::event(QEvent* e) {
  // The colour under a clear page is known once the view lies in its pane.
  if (!opaque_ && (e->type() == QEvent::ParentChange || e->type() == QEvent::Show)) applyPageBackground();
  return View::event(e);
}

bool WebView::eventFilter(QObject* watched, QEvent* e) {
  if (watched == view_) {
    if (e->type() == QEvent::ChildAdded) watchForTaps(static_cast<QChildEvent*>(e)->child());
    return false;
  }
  if (!didTapPage) return false;
  if (e->type() == QEvent::MouseButtonPress) {
    pressed_ = true;
    pressPos_ = static_cast<QMouseEvent*>(e)->position();
  } else if (e->type() == QEvent::MouseButtonRelease && pressed_) {
    pressed_ = false;
    const QPointF pos = static_cast<QMouseEvent*>(e)->position();
    if ((pos - pressPos_).manhattanLength() < 12) {
      auto tap = didTapPage;
      tap(pos);
    }
  }
  return false;  // the page gets its click all the same
}

void WebView::addUserScript(const QString& name, const QString& source) {
  QWebEngineScript script;
  script.setName(name);
  script.setSourceCode(source);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  view_->page()->scripts().insert(script);
}

void WebView::setWebChannel(QWebChannel* channel) { view_->page()->setWebChannel(channel); }

void WebView::endEditing() {
  view_->page()->runJavaScript(
      QStringLiteral("if (document.activeElement && document.activeElement.blur) document.activeElement.blur();"));
  if (QWidget* focused = view_->focusProxy()) focused->clearFocus();
  view_->clearFocus();
}

// The engine tears a page down from its active state only. Script answers
// still owed are delivered as the page goes: they find the view going and
// leave its page alone.
WebView::~WebView() {
  wakePage();
  going_ = true;
}

void WebView::showEvent(QShowEvent* e) {
  View::showEvent(e);
  settlePageState();
}

void WebView::hideEvent(QHideEvent* e) {
  View::hideEvent(e);
  settlePageState();
}

bool WebView::pageMayRest() const {
  QWebEnginePage* page = view_ ? view_->page() : nullptr;
  // A page the engine still wants running (it loads, it sounds) stays active;
  // a visible page is always active.
  return page && !isVisible() && !page->isVisible() && !loading_ &&
         page->recommendedState() != QWebEnginePage::LifecycleState::Active;
}

void WebView::settlePageState() {
  if (going_) return;
  QWebEnginePage* page = view_ ? view_->page() : nullptr;
  if (!page) return;
  using State = QWebEnginePage::LifecycleState;
  if (!pageMayRest()) {
    wakePage();
    return;
  }
  // A view hidden for a moment (a tab flipped through, a view about to go)
  // is left running.
  if (page->lifecycleState() == State::Active && !restTimer_.isActive()) restTimer_.start();
}

void WebView::wakePage() {
  restTimer_.stop();
  if (QWebEnginePage* page = view_ ? view_->page() : nullptr;
      page && page->lifecycleState() != QWebEnginePage::LifecycleState::Active)
    page->setLifecycleState(QWebEnginePage::LifecycleState::Active);
}

void WebView::loadRequest(const QUrl& url) {
  // Out of sight too a load runs; the page rests again when it has finished.
  wakePage();
  view_->load(url);
}

void WebView::loadHTMLString(const QString& html, const QUrl& baseUrl) {
  // The app's own text loads as a data address: let that one through.
  ownHtmlPending_ = true;
  wakePage();
  view_->setHtml(html, baseUrl);
}

void WebView::reload() {
  wakePage();
  view_->reload();
}

void WebView::goBack() {
  // The history steps back also from a page that an error answer brought.
  if (!canGoBack()) return;
  wakePage();
  view_->history()->back();
}

bool WebView::canGoBack() const { return view_->history()->canGoBack(); }

QUrl WebView::keepPageBeforeFailure() {
  // An answer with an error status still brings its own document, which takes
  // the place of the page in the history.
  if (lastErrorUrl_.isEmpty() || view_->url() != lastErrorUrl_ || !canGoBack()) return {};
  const QUrl previous = view_->history()->backItem().url();
  // Not from within the failure's own notification: the engine is still finishing it.
  QPointer<QWebEngineView> view(view_);
  QTimer::singleShot(0, view_, [view] {
    if (view) view->history()->back();
  });
  return previous;
}

QUrl WebView::url() const { return view_->url(); }

void WebView::setOpaque(bool opaque) {
  opaque_ = opaque;
  applyPageBackground();
}

QColor WebView::backdropColor() const {
  // The colour the page lies on: the first solid one of this view or the views
  // around it; white when none is solid.
  for (const QWidget* w = this; w; w = w->parentWidget()) {
    if (const auto* v = qobject_cast<const View*>(w); v && v->backgroundColor().alpha() == 255)
      return v->backgroundColor();
    if (w->autoFillBackground()) {
      const QBrush brush = w->palette().brush(w->backgroundRole());
      if (brush.style() == Qt::SolidPattern && brush.color().alpha() == 255) return brush.color();
    }
    if (w->isWindow()) break;
  }
  return QColor(255, 255, 255);
}

void WebView::applyPageBackground() {
  // A page that is see-through for real would be drawn by the engine on top
  // of every other view of the window (a translucent engine surface is
  // stacked above the rest), so a pane pushed over it would show it through.
  // A clear page is painted in the colour it lies on instead.
  view_->page()->setBackgroundColor(opaque_ ? QColor(255, 255, 255) : backdropColor());
}

void WebView::evaluateJavaScript(const QString& script, std::function<void(const QVariant&)> done) {
  // A resting page runs the script, and rests again after it.
  wakePage();
  QPointer<WebView> self(this);
  view_->page()->runJavaScript(script, [self, done = std::move(done)](const QVariant& v) {
    if (self) self->settlePageState();
    if (done) done(v);
  });
}

void WebView::resizeEvent(QResizeEvent* e) {
  View::resizeEvent(e);
  view_->setGeometry(rect());
}
