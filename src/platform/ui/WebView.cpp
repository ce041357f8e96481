#include "platform/ui/WebView.h"

#include <QPointer>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

class WebView::Page : public QWebEnginePage {
 public:
  Page(WebView* owner) : QWebEnginePage(owner), owner_(owner) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (!isMainFrame || !owner_ || !owner_->shouldStartLoad) return true;
    // What the owner itself asked for always loads.
    if (type == NavigationTypeTyped || type == NavigationTypeReload || type == NavigationTypeBackForward) return true;
    return owner_->shouldStartLoad(url);
  }

 private:
  QPointer<WebView> owner_;
};

WebView::WebView(const QRectF& frame, QWidget* parent) : View(frame, parent) {
  view_ = new QWebEngineView(this);
  view_->setPage(new Page(this));
  view_->setGeometry(rect());
  connect(view_, &QWebEngineView::loadStarted, this, [this] {
    loading_ = true;
    if (didStartLoad) didStartLoad();
  });
  connect(view_, &QWebEngineView::loadFinished, this, [this](bool ok) {
    loading_ = false;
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
    } else if (didFailLoad) {
      didFailLoad();
    }
  });
}

WebView::~WebView() = default;

void WebView::loadRequest(const QUrl& url) { view_->load(url); }

void WebView::loadHTMLString(const QString& html, const QUrl& baseUrl) { view_->setHtml(html, baseUrl); }

void WebView::reload() { view_->reload(); }

void WebView::goBack() {
  if (canGoBack()) view_->back();
}

bool WebView::canGoBack() const { return view_->history()->canGoBack(); }

QUrl WebView::url() const { return view_->url(); }

void WebView::setOpaque(bool opaque) {
  view_->page()->setBackgroundColor(opaque ? QColor(255, 255, 255) : QColor(0, 0, 0, 0));
}

void WebView::evaluateJavaScript(const QString& script, std::function<void(const QVariant&)> done) {
  view_->page()->runJavaScript(script, [done = std::move(done)](const QVariant& v) {
    if (done) done(v);
  });
}

void WebView::resizeEvent(QResizeEvent* e) {
  View::resizeEvent(e);
  view_->setGeometry(rect());
}
