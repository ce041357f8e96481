#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <functional>

class WebView;

// The script bridge of a web view: messages between the page's script and the
// application, on a default channel and to named handlers, each with an
// optional answer through a callback.
//
// The page side is a small script of ours that runs in every document of the
// view before the page's own scripts. It offers the page
//
//   WebViewJavascriptBridge.send(data, function(answer) {...})          default channel
//   WebViewJavascriptBridge.callHandler(name, data, function(answer) {...})
//   WebViewJavascriptBridge.registerHandler(name, function(data, respond) {...})
//   WebViewJavascriptBridge.init(function(data, respond) {...})          the page's default handler
//
// and fires the document event "WebViewJavascriptBridgeReady" once the bridge
// can carry messages (messages sent before are queued). The transport is a
// QWebChannel; messages are JSON texts.
class WebViewJavascriptBridge : public QObject {
  Q_OBJECT
 public:
  using ResponseCallback = std::function<void(const QVariant& answer)>;
  // respond is empty when the sender wants no answer; calling it more than once answers once.
  using Handler = std::function<void(const QVariant& data, const ResponseCallback& respond)>;

  // Sets the bridge up on the view (replacing any earlier one): messages on
  // the default channel go to defaultHandler. The bridge belongs to the view.
  static WebViewJavascriptBridge* bridgeForWebView(WebView* webView, Handler defaultHandler);
  static void enableLogging();
  static bool loggingEnabled();

  // Which pages the bridge serves: while the view's page address fails the
  // filter, the page's messages are dropped and nothing is sent to it (the
  // page side never becomes ready). Absent = every page.
  void setPageFilter(std::function<bool(const QUrl&)> filter) { pageFilter_ = std::move(filter); }
  bool servesCurrentPage() const;
  // Messages dropped so far because the page was not served.
  int refusedMessages() const { return refused_; }

  void registerHandler(const QString& name, Handler handler);
  // To the page's default handler.
  void send(const QVariant& data, ResponseCallback responseCallback = {});
  // To a handler the page registered.
  void callHandler(const QString& name, const QVariant& data, ResponseCallback responseCallback = {});

  WebView* webView() const { return webView_; }
  // The page side has connected in the current document.
  bool isPageReady() const { return pageReady_; }
  // The page-side script (tests).
  static QString pageScript();

  // The transport object the page's script talks to (public for the channel's meta-object use).
  class Transport;

 private:
  WebViewJavascriptBridge(WebView* webView, Handler defaultHandler);
  void receive(const QString& json);
  void dispatch(const QVariantMap& message);
  void flush();
  WebView* webView_;
  Transport* transport_ = nullptr;
  Handler defaultHandler_;
  std::function<bool(const QUrl&)> pageFilter_;
  QHash<QString, Handler> handlers_;
  QHash<QString, ResponseCallback> callbacks_;
  QList<QVariantMap> outbox_;
  bool pageReady_ = false;
  int refused_ = 0;
  qint64 nextCallbackId_ = 0;
};

class WebViewJavascriptBridge::Transport : public QObject {
  Q_OBJECT
 public:
  explicit Transport(WebViewJavascriptBridge* bridge) : QObject(bridge), bridge_(bridge) {}
  Q_INVOKABLE void post(const QString& json) { bridge_->receive(json); }
 signals:
  void message(const QString& json);

 private:
  WebViewJavascriptBridge* bridge_;
};
