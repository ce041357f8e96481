#include "platform/net/HttpClient.h"

#include <QHash>
#include <QMutex>
#include <QNetworkReply>  // its error codes only
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>

#include "platform/Log.h"
#include "platform/net/NetworkLibrary.h"
#include "platform/net/NetworkReply.h"

namespace {

struct Exchange {
  QPointer<NetworkReply> reply;
  std::shared_ptr<std::atomic<bool>> cancelled;
};

QMutex g_mutex;
QHash<quint64, Exchange> g_exchanges;
std::atomic<quint64> g_nextId{1};
std::atomic<int> g_reachableOverride{-1};  // -1 ask the system, 0 offline, 1 online

// The transport's codes of an exchange that did get an HTTP answer (the
// content and protocol errors of Qt's network replies).
bool isHttpLevelError(int e) {
  return (e >= 201 && e <= 299) || (e >= 401 && e <= 499) || e == QNetworkReply::ProtocolInvalidOperationError;
}

}  // namespace

QByteArray HttpResult::header(const QByteArray& name) const {
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
  return {};
}

void HttpClient::clearConnectionCache() {
  if (const NetworkFunctions* network = NetworkLibrary::functions()) network->clearConnectionCache();
}

bool HttpClient::isOffline() {
  const int o = g_reachableOverride.load();
  if (o >= 0) return o == 0;
  // Only asks when a backend was loaded by the app's reachability service;
  // without one the state is unknown and counts as reachable.
  if (const NetworkFunctions* network = NetworkLibrary::functionsIfLoaded())
    return network->reachability() == NetworkReachability::Disconnected;
  return false;
}

void HttpClient::setReachableOverride(std::optional<bool> reachable) {
  g_reachableOverride = reachable ? (*reachable ? 1 : 0) : -1;
}

int HttpClient::activeCount() {
  QMutexLocker lock(&g_mutex);
  return int(g_exchanges.size());
}

void HttpClient::cancel(quint64 id) {
  Exchange ex;
  {
    QMutexLocker lock(&g_mutex);
    auto it = g_exchanges.find(id);
    if (it == g_exchanges.end()) return;
    ex = it.value();
    g_exchanges.erase(it);
    *ex.cancelled = true;
    // From another thread the abort is posted while the lock is held: the
    // sending thread removes an exchange under this lock before it lets the
    // reply go, so the reply is still alive here, and a posted call to a
    // reply deleted later is dropped with it.
    NetworkReply* reply = ex.reply.data();
    if (reply && reply->thread() != QThread::currentThread()) {
      QMetaObject::invokeMethod(reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
      return;
    }
  }
  // On the reply's own thread it is aborted at once (its finished handler
  // takes the lock, so this runs after it is released).
  if (NetworkReply* reply = ex.reply.data()) reply->abort();
}

quint64 HttpClient::send(const HttpRequest& request, Completion done) {
  const quint64 id = g_nextId++;
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  const NetworkFunctions* network = NetworkLibrary::functions();
  if (!network) {
    // No network stack at all: the exchange fails as without a network, from
    // the event loop as any answer would come.
    {
      QMutexLocker lock(&g_mutex);
      g_exchanges.insert(id, Exchange{nullptr, cancelled});
    }
    QTimer::singleShot(0, [id, cancelled, done = std::move(done)] {
      {
        QMutexLocker lock(&g_mutex);
        g_exchanges.remove(id);
      }
      if (*cancelled) return;
      HttpResult result;
      result.error = NetworkError::noNetwork();
      if (done) done(result);
    });
    return id;
  }
  NetworkRequest req;
  req.url = request.url;
  req.verb = request.verb;
  req.body = request.body;
  req.headers = request.headers;
  NetworkReply* reply = network->send(req, nullptr);
  {
    QMutexLocker lock(&g_mutex);
    g_exchanges.insert(id, Exchange{reply, cancelled});
  }

  auto timedOut = std::make_shared<bool>(false);
  auto* timer = new QTimer(reply);
  timer->setSingleShot(true);
  timer->setInterval(qMax(1, request.timeoutMs));
  QObject::connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
    *timedOut = true;
    reply->abort();
  });
  auto restart = [timer] { timer->start(); };
  QObject::connect(reply, &NetworkReply::downloadProgress, timer, restart);
  QObject::connect(reply, &NetworkReply::uploadProgress, timer, restart);
  timer->start();

  QObject::connect(reply, &NetworkReply::finished, reply,
                   [reply, id, cancelled, timedOut, timer, done = std::move(done)] {
    timer->stop();
    {
      QMutexLocker lock(&g_mutex);
      g_exchanges.remove(id);
    }
    reply->deleteLater();
    if (*cancelled) return;

    HttpResult result;
    result.status = reply->status();
    result.headers = reply->rawHeaderPairs();
    const int e = reply->error();
    const bool httpAnswer = result.status > 0 && (e == QNetworkReply::NoError || isHttpLevelError(e));
    if (httpAnswer && !*timedOut) {
      result.body = reply->readAll();
      if (result.status >= 400) result.error = NetworkError::http(result.status);
    } else if (e != QNetworkReply::NoError || *timedOut) {
      result.error = NetworkError::fromReplyError(e, *timedOut, HttpClient::isOffline(),
                                                  reply->errorString());
      qCDebug(lcPlatform) << "HTTP" << reply->url().toString() << "failed:" << reply->errorString();
    } else {
      result.body = reply->readAll();
    }
    if (done) done(result);
  });
  return id;
}
