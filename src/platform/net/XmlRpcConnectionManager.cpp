/*
 * Posts XML-RPC calls through HttpClient and keeps a table of those still open. A call gets a
 * random identifier; its completion first takes it out of the table, then chooses which delegate
 * callbacks to make. Closing removes the entry before cancelling the exchange. The mutex covers
 * the table alone and is not held during a delegate callback or a cancel.
 */
#include "platform/net/XmlRpcConnectionManager.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include "platform/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/net/XmlRpc.h"

XmlRpcConnectionManager& XmlRpcConnectionManager::sharedManager() {
  static XmlRpcConnectionManager* manager = new XmlRpcConnectionManager();  // thread-safe static
  return *manager;
}

QString XmlRpcConnectionManager::spawnConnectionWithXMLRPCRequest(const XmlRpcRequest& request,
                                                                  XmlRpcConnectionDelegate* delegate) {
  const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);

  HttpRequest http;
  http.url = request.URL();
  http.verb = "POST";
  http.body = request.body();
  // Clamped to 1 ms up to one day before the conversion: the default 30.0 gives 30000, zero or a
  // negative gives 1, and the upper limit of 86400000 still fits an int.
  http.timeoutMs = int(qBound(0.001, request.timeoutInterval(), 86400.0) * 1000);
  http.headers.append(std::make_pair(QByteArray("Content-Type"), QByteArray("text/xml")));
  if (request.userAgent())
    http.headers.append(std::make_pair(QByteArray("User-Agent"), request.userAgent()->toUtf8()));

  // A delegate that is a QObject is guarded: once destroyed it hears nothing.
  QObject* delegateObject = dynamic_cast<QObject*>(delegate);
  // A null guard alone is ambiguous: this flag tells a destroyed QObject from a delegate that
  // never was one. The latter must outlive its open calls.
  const bool guarded = delegateObject != nullptr;
  QPointer<QObject> guard(delegateObject);

  const quint64 exchange = HttpClient::send(
      http, [this, identifier, request, delegate, guarded, guard](const HttpResult& result) {
        finished(identifier);
        if (!delegate || (guarded && !guard)) return;
        // Decided here, as the call ends, for every delegate alike: nothing of
        // a session that has ended reaches the one that runs now.
        if (request.sessionEnded()) {
          qCInfo(lcPlatform) << "dropped what came for an ended session:" << request.method();
          delegate->requestDidFinishWithoutAnswer(request);
          return;
        }
        if (result.error) {
          delegate->requestDidFailWithError(request, *result.error);
          // An HTTP error with a body goes on to the parser, so a 500 carrying a fault document
          // gives the delegate both a failure and a response.
          if (!result.error->isHttp() || result.body.isEmpty()) return;
          // The failure callback may have destroyed the delegate.
          if (guarded && !guard) return;
        }
        if (result.status == 304 || result.body.isEmpty()) {
          if (!result.error) delegate->requestDidFinishWithoutAnswer(request);
          return;
        }
        XmlRpcResponse response = XmlRpc::parseResponse(result.body);
        response.setCall(request);
        delegate->requestDidReceiveResponse(request, response);
      });
  QMutexLocker lock(&mutex_);
  open_.insert(identifier, exchange);
  return identifier;
}

void XmlRpcConnectionManager::finished(const QString& identifier) {
  QMutexLocker lock(&mutex_);
  open_.remove(identifier);
}

QStringList XmlRpcConnectionManager::activeConnectionIdentifiers() const {
  QMutexLocker lock(&mutex_);
  return open_.keys();
}

int XmlRpcConnectionManager::numberOfActiveConnections() const {
  QMutexLocker lock(&mutex_);
  return int(open_.size());
}

void XmlRpcConnectionManager::closeConnectionForIdentifier(const QString& identifier) {
  quint64 exchange = 0;
  {
    QMutexLocker lock(&mutex_);
    exchange = open_.take(identifier);
  }
  // Zero means the identifier was unknown or already finished. The lock is released first, since a
  // completion run from inside cancel would lock mutex_ again in finished.
  if (exchange) HttpClient::cancel(exchange);
}

void XmlRpcConnectionManager::closeConnections() {
  QList<quint64> exchanges;
  {
    QMutexLocker lock(&mutex_);
    exchanges = open_.values();
    open_.clear();
  }
  for (quint64 e : exchanges) HttpClient::cancel(e);
}
