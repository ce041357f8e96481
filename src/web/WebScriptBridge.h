#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

class ViewController;
class WebView;
class WebViewJavascriptBridge;

// The script bridge of the bridged panes (the embedded web pane and the video
// pane): the handler "open_window", which opens an address in the full-screen
// page, and the probe "func_exists#<name>" on the default channel, answered
// "1" when the pane has an operation of that name and "0" otherwise.
class WebScriptBridge {
 public:
  WebScriptBridge() = delete;
  static const QString kGreeting;
  static const QString kAcknowledgement;

  // Sets the bridge up on the view, serving only the maker's own pages:
  // logging on, the probe as the default
  // handler over the pane's operation names, the greeting sent to the page and
  // the handler "open_window" calling openWindow with the message's address.
  static WebViewJavascriptBridge* setupBridge(WebView* webView, const QStringList& operations,
                                              std::function<void(const QString&)> openWindow);
  // The probe's answer to a message, or none when the message gets no answer.
  static std::optional<QString> probeAnswer(const QVariant& message, const QStringList& operations);
  // Whether "open_window" may open an address: http and https only.
  static bool isWindowAddress(const QString& address);
  // Presents the full-screen page on the address from the pane (nothing for
  // any other than a web address).
  static void openWindow(ViewController* from, const QString& address);
};
