// Messages of a page's script to the app over the script bridge of the
// bridged panes (the probe "func_exists#<name>" on the default channel, the
// handler "open_window", answers to the app's own calls). The input is one
// message per line, as the page's side posts them (JSON texts); the first
// line of most real exchanges is the page's {"ready":true}.
#include <QPointer>
#include <QUrl>

#include "FuzzSupport.h"
#include "platform/ui/WebView.h"
#include "platform/ui/WebViewJavascriptBridge.h"
#include "web/WebPageContract.h"
#include "web/WebScriptBridge.h"

namespace {
WebView* view() {
  static WebView* const v = new WebView(QRectF(0, 0, 820, 624));
  return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::start();
  const QStringList operations{QStringLiteral("open_window:"), QStringLiteral("setupBridge"),
                               QStringLiteral("hideKeyBoard"), QStringLiteral("viewToShowErrorPage"),
                               QStringLiteral("resendRequest")};
  int opened = 0;
  QPointer<WebViewJavascriptBridge> bridge = WebScriptBridge::setupBridge(view(), operations, [&opened](const QString& address) {
    // Where the pane would open the address: the page contract reads it first.
    QVariantMap share;
    WebPageContract::hookForUrl(QUrl(address), &share);
    ++opened;
  });
  auto* transport = bridge->findChild<WebViewJavascriptBridge::Transport*>();
  if (!transport) abort();
  // The app's own calls, whose answers the page may send.
  bridge->callHandler(QStringLiteral("pageHandler"), QVariantMap{{QStringLiteral("a"), 1}},
                      [](const QVariant& answer) { answer.toString(); });
  bridge->send(QStringLiteral("hello"), [](const QVariant& answer) { answer.toMap(); });
  for (const QByteArray& line : FuzzSupport::bytes(data, size).split('\n')) transport->post(QString::fromUtf8(line));
  FuzzSupport::settle();
  delete bridge.data();
  return 0;
}
