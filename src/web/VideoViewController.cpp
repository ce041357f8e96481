#include "web/VideoViewController.h"

#include "platform/ui/UIColor.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"
#include "platform/ui/WebViewJavascriptBridge.h"
#include "web/WebPageContract.h"
#include "web/WebScriptBridge.h"

VideoViewController::VideoViewController(QObject* parent) : ViewController(parent) {}

QStringList VideoViewController::bridgeOperations() {
  return {QStringLiteral("open_window:"), QStringLiteral("setupBridge"), QStringLiteral("reloadMyWebView")};
}

void VideoViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 1024, 624));
  v->setObjectName(QStringLiteral("videoPane"));
  v->setBackgroundColor(UIColor::white());
  setView(v);
  makeWebView();
}

void VideoViewController::makeWebView() {
  webView = new WebView(QRectF(0, 0, 1024, 624), view());
  webView->setObjectName(QStringLiteral("webView"));
  webView->setOpaque(true);
  webView->setScalesPageToFit(true);
  webView->show();
  // The bridge's page side must be in place before the first document starts.
  setupBridge();
  webView->loadRequest(QUrl(WebPageContract::videoStartPage()));
}

void VideoViewController::reloadMyWebView() {
  ++reloads;
  if (!isViewLoaded()) return;
  if (webView) {
    webView->hide();
    webView->deleteLater();
  }
  makeWebView();
}

void VideoViewController::setupBridge() {
  QPointer<VideoViewController> self(this);
  bridge = WebScriptBridge::setupBridge(webView, bridgeOperations(), [self](const QString& address) {
    if (self) self->open_window(address);
  });
}

void VideoViewController::open_window(const QString& address) { WebScriptBridge::openWindow(this, address); }
