/*
 * Keeps a web view on the video start page and frees it once the pane has been out of sight for a
 * while. First display, forced reload and return after a release all go through makeWebView, which
 * sets up the bridge before loading. viewDidDisappear starts a one-shot timer and viewWillAppear
 * stops it, so a short absence keeps the page.
 */
#include "web/VideoViewController.h"

#include <QTimer>

#include "platform/ui/UIColor.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"
#include "platform/ui/WebViewJavascriptBridge.h"
#include "web/WebPageContract.h"
#include "web/WebScriptBridge.h"

namespace {
int g_releaseDelayMs = 30000;
}  // namespace

VideoViewController::VideoViewController(QObject* parent) : ViewController(parent) {}

// Shared by all instances and read when the timer starts; negative values become 0.
void VideoViewController::setReleaseDelay(int ms) { g_releaseDelayMs = qMax(0, ms); }

QStringList VideoViewController::bridgeOperations() {
  return {QStringLiteral("open_window:"), QStringLiteral("setupBridge"), QStringLiteral("reloadMyWebView")};
}

void VideoViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 1024, 624));
  v->setObjectName(QStringLiteral("videoPane"));
  v->setBackgroundColor(UIColor::white());
  // Must precede makeWebView, which uses view() as the parent.
  setView(v);
  makeWebView();
}

void VideoViewController::makeWebView() {
  webView = new WebView(QRectF(0, 0, 1024, 624), view());
  webView->setObjectName(QStringLiteral("webView"));
  webView->setOpaque(true);
  webView->setScalesPageToFit(true);
  // Qt keeps a child added to a visible parent hidden until it is shown.
  webView->show();
  // The bridge's page side must be in place before the first document starts.
  setupBridge();
  webView->loadRequest(QUrl(WebPageContract::videoStartPage()));
}

void VideoViewController::reloadMyWebView() {
  ++reloads;
  if (!isViewLoaded()) return;
  releaseWebView();
  makeWebView();
}

void VideoViewController::releaseWebView() {
  // Stops a pending release from hitting the replacement view.
  if (releaseTimer_) releaseTimer_->stop();
  if (webView) {
    webView->hide();
    webView->deleteLater();  // its bridge with it
  }
}

void VideoViewController::viewWillAppear(bool) {
  if (releaseTimer_) releaseTimer_->stop();
  // Let go while the tab was away: the start page comes again.
  if (isViewLoaded() && !webView) makeWebView();
}

void VideoViewController::viewDidDisappear(bool) {
  if (!webView) return;
  if (!releaseTimer_) {
    releaseTimer_ = new QTimer(this);
    releaseTimer_->setSingleShot(true);
    connect(releaseTimer_, &QTimer::timeout, this, [this] {
      if (isAppearing()) return;
      releaseWebView();
    });
  }
  // Each departure gets the full delay again.
  releaseTimer_->start(g_releaseDelayMs);
}

void VideoViewController::setupBridge() {
  QPointer<VideoViewController> self(this);
  bridge = WebScriptBridge::setupBridge(webView, bridgeOperations(), [self](const QString& address) {
    if (self) self->open_window(address);
  });
}

void VideoViewController::open_window(const QString& address) { WebScriptBridge::openWindow(this, address); }
