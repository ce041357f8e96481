/*
 * Connects a web view's scripts to the app. setupBridge answers probes through probeAnswer on the
 * default channel and routes "open_window" messages to the callback it was given, after
 * isWindowAddress has accepted the address. openWindow is the presenting step such a callback can
 * use. The class holds no state: the operation names and the callback live in the bridge's
 * closures.
 */
#include "web/WebScriptBridge.h"

#include "platform/Log.h"
#include "platform/ui/WebViewJavascriptBridge.h"
#include "web/FullScreenWebViewController.h"
#include "web/WebPageContract.h"

const QString WebScriptBridge::kGreeting = QStringLiteral("你好，这里是文乐故事");
const QString WebScriptBridge::kAcknowledgement = QStringLiteral("open_window已收到");

std::optional<QString> WebScriptBridge::probeAnswer(const QVariant& message, const QStringList& operations) {
  const QString text = message.toString();
  // No value means the message is not a probe and gets no response at all, unlike "0", which says
  // the operation is missing.
  if (!text.contains(QLatin1Char('#'))) return std::nullopt;
  const QStringList parts = text.split(QLatin1Char('#'));
  if (parts.value(0) != QLatin1String("func_exists")) return std::nullopt;
  const QString name = parts.value(1);
  // Names match with or without their final colon: "func_exists#play" is answered "1" when the
  // list holds "play" or "play:", and so is "func_exists#play:".
  const QString twin = name.endsWith(QLatin1Char(':')) ? name.left(name.size() - 1) : name + QLatin1Char(':');
  const bool has = !name.isEmpty() && (operations.contains(name) || operations.contains(twin));
  return has ? QStringLiteral("1") : QStringLiteral("0");
}

WebViewJavascriptBridge* WebScriptBridge::setupBridge(WebView* webView, const QStringList& operations,
                                                      std::function<void(const QString&)> openWindow) {
  WebViewJavascriptBridge::enableLogging();
  // The closure copies the operation list, as it is called after setupBridge has returned.
  auto* bridge = WebViewJavascriptBridge::bridgeForWebView(
      webView, [operations](const QVariant& data, const WebViewJavascriptBridge::ResponseCallback& respond) {
        const std::optional<QString> answer = probeAnswer(data, operations);
        if (answer && respond) respond(*answer);
      });
  if (!bridge) return nullptr;
  // Only the maker's own pages may ask the app for anything.
  bridge->setPageFilter([](const QUrl& page) { return WebPageContract::isMakersAddress(page); });
  bridge->send(kGreeting, [](const QVariant& answer) { qCDebug(lcWeb) << "page answered the greeting:" << answer; });
  bridge->registerHandler(QStringLiteral("open_window"),
                          [openWindow](const QVariant& data, const WebViewJavascriptBridge::ResponseCallback& respond) {
                            // A refused address gets no acknowledgement.
                            if (!isWindowAddress(data.toString())) {
                              qCWarning(lcWeb) << "open_window refuses a non-web address";
                              return;
                            }
                            // The acknowledgement is sent even when there is no callback, so it
                            // tells the page that the address was accepted, not that a window
                            // opened.
                            if (openWindow) openWindow(data.toString());
                            if (respond) respond(kAcknowledgement);
                          });
  return bridge;
}

bool WebScriptBridge::isWindowAddress(const QString& address) { return WebPageContract::isWebPageAddress(address); }

// Checks the address itself because it can be called directly, past the handler's check. A refused
// address is logged even when from is null.
void WebScriptBridge::openWindow(ViewController* from, const QString& address) {
  qCInfo(lcWeb).noquote() << QStringLiteral("open_window——haha: %1").arg(address);
  // Web pages only: never local files, data or script addresses.
  if (!isWindowAddress(address)) {
    qCWarning(lcWeb) << "open_window refuses a non-web address";
    return;
  }
  if (!from) return;
  auto* page = new FullScreenWebViewController();
  page->stringUrl = address;
  page->setModalPresentationStyle(ViewController::PresentationStyle::OverFullScreen);
  page->setModalTransitionStyle(ViewController::TransitionStyle::CrossDissolve);
  from->presentViewController(page, true);
}
