/*
 * Carries JSON messages both ways between the application and a page's script, through one object
 * on a web channel. What the application sends, answers included, queues in outbox_ and leaves
 * through flush, once the page has reported ready and passes the page filter; a new load closes
 * that gate again. What the page posts enters at receive, which filters and parses it, and goes on
 * to dispatch, which runs a waiting callback or a handler. The script text below and the C++ code
 * share the message keys (handlerName, data, callbackId, responseId, responseData), so a key
 * changed on one side must change on the other.
 */
#include "platform/ui/WebViewJavascriptBridge.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/Log.h"
#include "platform/ui/WebEngineLibrary.h"
#include "platform/ui/WebView.h"

namespace {
// Shared by the bridges of all views; it has no switch per bridge.
bool g_logging = false;

// Our side of the page: waits for the channel, then carries JSON messages.
const char* kBridgeScript = R"JS(
(function () {
  if (window.WebViewJavascriptBridge) return;
  var transport = null, outbox = [], handlers = {}, callbacks = {}, defaultHandler = null, nextId = 0, received = [];
  function post(message) {
    if (transport) transport.post(JSON.stringify(message)); else outbox.push(message);
  }
  function doSend(message, responseCallback) {
    if (responseCallback) {
      var id = 'page_' + (++nextId);
      callbacks[id] = responseCallback;
      message.callbackId = id;
    }
    post(message);
  }
  function deliver(message) {
    if (message.responseId) {
      var cb = callbacks[message.responseId];
      delete callbacks[message.responseId];
      if (cb) cb(message.responseData);
      return;
    }
    var respond = undefined;
    if (message.callbackId) {
      var answered = false;
      respond = function (data) {
        if (answered) return;
        answered = true;
        post({ responseId: message.callbackId, responseData: data });
      };
    }
    var handler = message.handlerName ? handlers[message.handlerName] : defaultHandler;
    if (handler) handler(message.data, respond);
    else if (!message.handlerName) received.push(message);
  }
  window.WebViewJavascriptBridge = {
    init: function (handler) {
      defaultHandler = handler;
      var waiting = received; received = [];
      for (var i = 0; i < waiting.length; ++i) deliver(waiting[i]);
    },
    send: function (data, responseCallback) { doSend({ data: data }, responseCallback); },
    registerHandler: function (name, handler) { handlers[name] = handler; },
    callHandler: function (name, data, responseCallback) { doSend({ handlerName: name, data: data }, responseCallback); }
  };
  function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) { setTimeout(connect, 10); return; }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      transport = channel.objects.wenloBridge;
      transport.message.connect(function (json) { deliver(JSON.parse(json)); });
      transport.post(JSON.stringify({ ready: true }));
      var waiting = outbox; outbox = [];
      for (var i = 0; i < waiting.length; ++i) post(waiting[i]);
      var fire = function () { document.dispatchEvent(new Event('WebViewJavascriptBridgeReady')); };
      if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', fire); else fire();
    });
  }
  connect();
})();
)JS";

// The text is read on the first call and kept for the life of the process, and so is the empty
// text of a failed read.
QString channelScript() {
  static const QString text = [] {
    // The page side of the channel is a resource of the engine's libraries.
    WebEngineLibrary::load();
    QFile f(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!f.open(QIODevice::ReadOnly)) {
      qCWarning(lcPlatform) << "script bridge: qwebchannel.js missing";
      return QString();
    }
    return QString::fromUtf8(f.readAll());
  }();
  return text;
}
}  // namespace

void WebViewJavascriptBridge::enableLogging() { g_logging = true; }
bool WebViewJavascriptBridge::loggingEnabled() { return g_logging; }

// The channel's script has to come first: connect() runs as soon as the second part does, and may
// need QWebChannel at once.
QString WebViewJavascriptBridge::pageScript() { return channelScript() + QString::fromUtf8(kBridgeScript); }

WebViewJavascriptBridge* WebViewJavascriptBridge::bridgeForWebView(WebView* webView, Handler defaultHandler) {
  if (!webView) return nullptr;
  // The search hands back a list of its own, so deleting children while walking it is fine.
  // Handlers, waiting callbacks and queued messages of the old bridge go with it.
  for (auto* old : webView->findChildren<WebViewJavascriptBridge*>(QString(), Qt::FindDirectChildrenOnly))
    delete old;
  return new WebViewJavascriptBridge(webView, std::move(defaultHandler));
}

WebViewJavascriptBridge::WebViewJavascriptBridge(WebView* webView, Handler defaultHandler)
    : QObject(webView), webView_(webView), defaultHandler_(std::move(defaultHandler)) {
  transport_ = new Transport(this);
  // The page looks the object up as channel.objects.wenloBridge, so the name must match the one in
  // the script.
  webView->exposeObject(QStringLiteral("wenloBridge"), transport_);
  // The script belongs to the view and outlives a replaced bridge; the mark on the view keeps a
  // second bridge from adding it again.
  if (!webView->property("wenloBridgeScript").toBool()) {
    webView->addUserScript(QStringLiteral("WebViewJavascriptBridge"), pageScript());
    webView->setProperty("wenloBridgeScript", true);
  }
  // A new document connects afresh; until then messages wait.
  connect(webView, &WebView::loadStarted, this, [this] { pageReady_ = false; });
}

// A name registered again replaces its earlier handler.
void WebViewJavascriptBridge::registerHandler(const QString& name, Handler handler) {
  handlers_.insert(name, std::move(handler));
}

void WebViewJavascriptBridge::send(const QVariant& data, ResponseCallback responseCallback) {
  // An empty name leaves handlerName out of the message, which the page takes as meant for its
  // default handler.
  callHandler(QString(), data, std::move(responseCallback));
}

void WebViewJavascriptBridge::callHandler(const QString& name, const QVariant& data, ResponseCallback responseCallback) {
  QVariantMap message{{QStringLiteral("data"), data}};
  if (!name.isEmpty()) message.insert(QStringLiteral("handlerName"), name);
  if (responseCallback) {
    // The first call that wants an answer gets "app_1", the next "app_2"; the page numbers its own
    // calls "page_1" and on.
    const QString id = QStringLiteral("app_%1").arg(++nextCallbackId_);
    callbacks_.insert(id, std::move(responseCallback));
    message.insert(QStringLiteral("callbackId"), id);
  }
  if (g_logging) qCInfo(lcPlatform) << "script bridge SEND" << message;
  outbox_.append(message);
  flush();
}

bool WebViewJavascriptBridge::servesCurrentPage() const {
  return !pageFilter_ || (webView_ && pageFilter_(webView_->url()));
}

void WebViewJavascriptBridge::flush() {
  if (!pageReady_ || !servesCurrentPage()) return;
  // The queue is emptied before anything is emitted, so a message added meanwhile lands in the new
  // queue and none is sent twice.
  const QList<QVariantMap> waiting = std::exchange(outbox_, {});
  for (const QVariantMap& m : waiting)
    emit transport_->message(QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(m)).toJson(QJsonDocument::Compact)));
}

void WebViewJavascriptBridge::receive(const QString& json) {
  if (!servesCurrentPage()) {
    // Holds back queued messages until a served page reports ready.
    pageReady_ = false;
    ++refused_;
    qCWarning(lcPlatform) << "script bridge: a message from a page it does not serve:"
                          << (webView_ ? webView_->url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo) : QString());
    return;
  }
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    qCWarning(lcPlatform) << "script bridge: a message that is no JSON object";
    return;
  }
  const QVariantMap message = doc.object().toVariantMap();
  // The page's first post on connecting; it releases what was queued and reaches no handler.
  if (message.value(QStringLiteral("ready")).toBool()) {
    pageReady_ = true;
    flush();
    return;
  }
  if (g_logging) qCInfo(lcPlatform) << "script bridge RCVD" << message;
  dispatch(message);
}

void WebViewJavascriptBridge::dispatch(const QVariantMap& message) {
  const QString responseId = message.value(QStringLiteral("responseId")).toString();
  if (!responseId.isEmpty()) {
    // Taken out before it runs, so a repeated answer finds nothing, and the callback may itself
    // make calls that change the table.
    const ResponseCallback cb = callbacks_.take(responseId);
    if (cb) cb(message.value(QStringLiteral("responseData")));
    return;
  }
  ResponseCallback respond;
  const QString callbackId = message.value(QStringLiteral("callbackId")).toString();
  if (!callbackId.isEmpty()) {
    // A handler may keep respond and answer later, when the bridge may be gone; the guarded
    // pointer then makes the answer do nothing.
    QPointer<WebViewJavascriptBridge> self(this);
    // Shared, because copies of respond must agree on whether an answer was given.
    auto answered = std::make_shared<bool>(false);
    respond = [self, callbackId, answered](const QVariant& answer) {
      if (!self || *answered) return;
      *answered = true;
      self->outbox_.append({{QStringLiteral("responseId"), callbackId}, {QStringLiteral("responseData"), answer}});
      self->flush();
    };
  }
  const QString name = message.value(QStringLiteral("handlerName")).toString();
  const QVariant data = message.value(QStringLiteral("data"));
  if (name.isEmpty()) {
    if (defaultHandler_) defaultHandler_(data, respond);
    return;
  }
  const auto it = handlers_.constFind(name);
  // Without a handler respond is dropped too, so the page's callback for this call does not run.
  if (it == handlers_.constEnd()) {
    qCWarning(lcPlatform) << "script bridge: no handler" << name;
    return;
  }
  // A copy, since the handler may register others or replace itself, which would change the table
  // under the iterator.
  const Handler handler = it.value();
  handler(data, respond);
}
