#include "platform/ui/WebView.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include "platform/Log.h"
#include "platform/ui/CoverWatch.h"
#include "platform/ui/WebEngineLibrary.h"
#include "platform/ui/WebPageSurface.h"

namespace {
// Every web view alive, for a new session.
QList<QPointer<WebView>>& liveViews() {
  static QList<QPointer<WebView>> views;
  return views;
}

std::function<QUrl(const QUrl&)>& addressForNewSession() {
  static std::function<QUrl(const QUrl&)> address;
  return address;
}
}  // namespace

bool WebView::isWebAddress(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return true;
  // The empty page, and the inline document of a frame.
  return scheme == QLatin1String("about") &&
         (url.path() == QLatin1String("blank") || url.path() == QLatin1String("srcdoc"));
}

WebView::WebView(const QRectF& frame, QWidget* parent) : View(frame, parent) {
  liveViews().removeAll(nullptr);
  liveViews().append(this);
  // The engine's library is loaded with the first page.
  surface_ = WebEngineLibrary::createPage(this);
  if (!surface_) return;
  view_ = surface_->widget();
  view_->setGeometry(rect());
  // The engine closes the pages left as the app ends.
  connect(view_, &QObject::destroyed, this, [this] {
    surface_ = nullptr;
    view_ = nullptr;
  });
  WebPageSurface::Callbacks callbacks;
  QPointer<WebView> self(this);
  callbacks.acceptNavigation = [self](const QUrl& url, WebPageSurface::Navigation how, bool mainFrame) {
    return self && self->acceptNavigation(url, how, mainFrame);
  };
  callbacks.loadStarted = [self] {
    if (!self) return;
    self->loading_ = true;
    emit self->loadStarted();
    if (self && self->didStartLoad) self->didStartLoad();
  };
  callbacks.loadFinished = [self](bool ok) {
    if (!self) return;
    self->loading_ = false;
    // A page that finished loading out of sight rests from now on.
    QTimer::singleShot(0, self, [self] {
      if (self) self->settlePageState();
    });
    // A failure is told by loadFailed, which follows with its error.
    if (ok) self->pageLoaded();
  };
  callbacks.loadFailed = [self](bool stopped, int errorCode, const QUrl& url) {
    if (!self) return;
    self->loading_ = false;
    self->lastErrorCode_ = stopped ? 0 : errorCode;
    self->lastErrorUrl_ = url;
    if (self->didFailLoad) self->didFailLoad();
    if (self && self->didFailLoadWithError) self->didFailLoadWithError(self->lastErrorCode_);
  };
  callbacks.titleChanged = [self](const QString& title) {
    if (self) emit self->titleChanged(title);
  };
  callbacks.recommendedStateChanged = [self] {
    if (self) self->settlePageState();
  };
  surface_->setCallbacks(std::move(callbacks));
  restTimer_.setSingleShot(true);
  restTimer_.setInterval(1000);
  connect(&restTimer_, &QTimer::timeout, this, [this] {
    if (pageMayRest()) surface_->setFrozen(true);
  });
  cover_ = new CoverWatch(this, [this](bool covered) { coverChanged(covered); });
  // The page is drawn by a child widget the engine makes when it needs one:
  // taps are seen on whichever child that is.
  view_->installEventFilter(this);
  for (QObject* child : view_->children()) watchForTaps(child);
}

bool WebView::acceptNavigation(const QUrl& url, WebPageSurface::Navigation how, bool mainFrame) {
  using Navigation = WebPageSurface::Navigation;
  // Web pages only, in every frame: other schemes would reach local files
  // or the desktop's handlers (mail, shares, shells) around the app.
  if (!isWebAddress(url)) {
    const bool ownHtml = mainFrame && how == Navigation::Typed && ownHtmlPending_ && url.scheme() == QLatin1String("data");
    if (!ownHtml) {
      qCWarning(lcPlatform) << "web view refuses a" << url.scheme() << "address";
      return false;
    }
    ownHtmlPending_ = false;
    return true;
  }
  if (!mainFrame || !shouldStartLoad) return true;
  // What the owner itself asked for always loads.
  if (how == Navigation::Typed || how == Navigation::Reload || how == Navigation::BackForward) return true;
  return shouldStartLoad(url);
}

void WebView::pageLoaded() {
  if (scalesPageToFit_) {
    // Zoom a page wider than the view out to its width.
    QPointer<WebView> self(this);
    surface_->runJavaScript(QStringLiteral("document.documentElement.scrollWidth"), [self](const QVariant& v) {
      if (!self || !self->surface_) return;
      const qreal pageWidth = v.toDouble();
      if (pageWidth > self->width() + 1) self->surface_->setZoomFactor(qMax(0.25, self->width() / pageWidth));
    });
  }
  if (didFinishLoad) didFinishLoad();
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
  if (surface_) surface_->addUserScript(name, source);
}

void WebView::exposeObject(const QString& name, QObject* object) {
  if (surface_) surface_->exposeObject(name, object);
}

void WebView::endEditing() {
  if (!surface_) return;
  surface_->runJavaScript(
      QStringLiteral("if (document.activeElement && document.activeElement.blur) document.activeElement.blur();"),
      {});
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
  if (cover_) cover_->start();
}

void WebView::hideEvent(QHideEvent* e) {
  View::hideEvent(e);
  if (cover_) cover_->stop();
  settlePageState();
}

void WebView::coverChanged(bool covered) {
  if (going_ || !surface_) return;
  if (covered) {
    // Out of sight as if hidden: the engine stops drawing it, and it rests
    // like a hidden page.
    surface_->setPageVisible(false);
    settlePageState();
    return;
  }
  wakePage();
  if (isVisible()) surface_->setPageVisible(true);
}

bool WebView::pageMayRest() const {
  // A page the engine still wants running (it loads, it sounds) stays active;
  // a page that can be seen is always active.
  const bool outOfSight = !isVisible() || (cover_ && cover_->isCovered());
  return surface_ && outOfSight && !surface_->pageVisible() && !loading_ && !surface_->engineWantsActive();
}

void WebView::settlePageState() {
  if (going_ || !surface_) return;
  if (!pageMayRest()) {
    wakePage();
    return;
  }
  // A view hidden for a moment (a tab flipped through, a view about to go)
  // is left running.
  if (!surface_->isFrozen() && !restTimer_.isActive()) restTimer_.start();
}

void WebView::wakePage() {
  restTimer_.stop();
  if (surface_ && surface_->isFrozen()) surface_->setFrozen(false);
}

void WebView::setAddressForNewSession(std::function<QUrl(const QUrl&)> address) {
  addressForNewSession() = std::move(address);
}

void WebView::startNewSession() {
  struct Shown {
    QPointer<WebView> view;
    QUrl address;
    bool ownHtml = false;
    quint64 loads = 0;
  };
  QList<Shown> shown;
  liveViews().removeAll(nullptr);
  for (const QPointer<WebView>& view : std::as_const(liveViews())) {
    if (!view || view->going_ || !view->surface_) continue;
    QUrl address = view->surface_->url();
    const bool ownHtml = address.scheme() == QLatin1String("data") && !view->ownHtml_.isEmpty();
    if (address.isEmpty() || address.scheme() == QLatin1String("about")) address = view->requested_;
    shown.append({view, address, ownHtml, view->loads_});
  }
  // The engine's pages start over, all at once: from here on no page reaches
  // what the pages before showed or kept.
  WebEngineLibrary::startNewSession();
  for (const Shown& s : std::as_const(shown)) {
    s.view->loading_ = false;
    s.view->requested_ = QUrl();
    s.view->lastErrorUrl_ = QUrl();
    s.view->settlePageState();
  }
  // The owners finish the change first (the new user's items are stored
  // then); a view whose owner loaded a page of its own since keeps that one.
  QTimer::singleShot(0, [shown] {
    for (const Shown& s : shown)
      if (s.view && s.view->loads_ == s.loads) s.view->showAgainInNewSession(s.address, s.ownHtml);
  });
}

void WebView::showAgainInNewSession(const QUrl& address, bool ownHtml) {
  if (ownHtml) {
    loadHTMLString(ownHtml_, ownHtmlBase_);
    return;
  }
  if (!address.isValid() || address.isEmpty() || !isWebAddress(address)) return;
  const auto& rewrite = addressForNewSession();
  loadRequest(rewrite ? rewrite(address) : address);
}

void WebView::loadRequest(const QUrl& url) {
  ++loads_;
  if (!surface_) return;
  // Only web pages, whoever hands the address over (a push, a banner, a page
  // through the bridge): the engine runs a "javascript:" address in the page
  // shown instead of loading it, which no navigation check ever sees.
  if (!isWebAddress(url)) {
    qCWarning(lcPlatform) << "web view refuses to load a" << url.scheme() << "address";
    QPointer<WebView> self(this);
    QTimer::singleShot(0, this, [self, url] {
      if (!self) return;
      // As the engine reports a scheme it refuses (net::ERR_DISALLOWED_URL_SCHEME).
      constexpr int kRefusedScheme = -301;
      self->lastErrorCode_ = kRefusedScheme;
      self->lastErrorUrl_ = url;
      if (self->didFailLoad) self->didFailLoad();
      if (self && self->didFailLoadWithError) self->didFailLoadWithError(kRefusedScheme);
    });
    return;
  }
  // Out of sight too a load runs; the page rests again when it has finished.
  wakePage();
  requested_ = url;
  surface_->load(url);
}

void WebView::loadHTMLString(const QString& html, const QUrl& baseUrl) {
  ++loads_;
  ownHtml_ = html;
  ownHtmlBase_ = baseUrl;
  if (!surface_) return;
  // The app's own text loads as a data address: let that one through.
  ownHtmlPending_ = true;
  requested_ = QUrl();
  wakePage();
  surface_->setHtml(html, baseUrl);
}

void WebView::reload() {
  if (!surface_) return;
  wakePage();
  // A first load that failed left no page behind to reload: the address is
  // asked for again.
  if (surface_->url().isEmpty() && requested_.isValid())
    surface_->load(requested_);
  else
    surface_->reload();
}

void WebView::goBack() {
  // The history steps back also from a page that an error answer brought.
  if (!canGoBack()) return;
  wakePage();
  surface_->back();
}

void WebView::goForward() {
  if (!canGoForward()) return;
  wakePage();
  surface_->forward();
}

bool WebView::canGoBack() const { return surface_ && surface_->canGoBack(); }

bool WebView::canGoForward() const { return surface_ && surface_->canGoForward(); }

QUrl WebView::keepPageBeforeFailure() {
  // An answer with an error status still brings its own document, which takes
  // the place of the page in the history.
  if (lastErrorUrl_.isEmpty() || url() != lastErrorUrl_ || !canGoBack()) return {};
  const QUrl previous = surface_->backUrl();
  // Not from within the failure's own notification: the engine is still finishing it.
  QPointer<WebView> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self && self->surface_) self->surface_->back();
  });
  return previous;
}

QUrl WebView::url() const { return surface_ ? surface_->url() : QUrl(); }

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
  if (surface_) surface_->setPageBackground(opaque_ ? QColor(255, 255, 255) : backdropColor());
}

void WebView::evaluateJavaScript(const QString& script, std::function<void(const QVariant&)> done) {
  if (!surface_) {
    if (done) done(QVariant());
    return;
  }
  // A resting page runs the script, and rests again after it.
  wakePage();
  QPointer<WebView> self(this);
  surface_->runJavaScript(script, [self, done = std::move(done)](const QVariant& v) {
    if (self) self->settlePageState();
    if (done) done(v);
  });
}

void WebView::resizeEvent(QResizeEvent* e) {
  View::resizeEvent(e);
  if (view_) view_->setGeometry(rect());
}
