#include "platform/net/HttpClient.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>
#include <atomic>

#include "platform/Log.h"

namespace {

struct Exchange {
  QPointer<QNetworkReply> reply;
  std::shared_ptr<std::atomic<bool>> cancelled;
};

QMutex g_httpMutex;
QHash<quint64, Exchange> g_exchanges;
std::atomic<quint64> g_nextId{1};
std::atomic<int> g_reachableOverride{-1};  // -1 ask the system, 0 offline, 1 online

QThreadStorage<QNetworkAccessManager*> g_managers;

// Scheme, host and port, with the scheme's own port where none is written.
bool sameOrigin(const QUrl& a, const QUrl& b) {
  const auto defaultPort = [](const QUrl& u) {
    const QString scheme = u.scheme().toLower();
    return scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
  };
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         a.port(defaultPort(a)) == b.port(defaultPort(b));
}

// An address as it may be logged: no user, password or query (which may
// carry a token).
QString loggable(const QUrl& url) {
  return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

bool isHttpLevelError(QNetworkReply::NetworkError e) {
  const int v = int(e);
  return (v >= 201 && v <= 299) || (v >= 401 && v <= 499) ||
         e == QNetworkReply::ProtocolInvalidOperationError;
}

}  // namespace

QByteArray HttpResult::header(const QByteArray& name) const {
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
  return {};
}

QNetworkAccessManager* HttpClient::managerForCurrentThread() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread()) {
    static QPointer<QNetworkAccessManager> mainManager;
    if (!mainManager) mainManager = new QNetworkAccessManager(app);
    return mainManager;
  }
  if (!g_managers.hasLocalData()) g_managers.setLocalData(new QNetworkAccessManager());
  return g_managers.localData();
}

bool HttpClient::isOffline() {
  const int o = g_reachableOverride.load();
  if (o >= 0) return o == 0;
  // Only asks when a backend was loaded by the app's reachability service;
  // without one the state is unknown and counts as reachable.
  if (QNetworkInformation* info = QNetworkInformation::instance())
    return info->reachability() == QNetworkInformation::Reachability::Disconnected;
  return false;
}

void HttpClient::setReachableOverride(std::optional<bool> reachable) {
  g_reachableOverride = reachable ? (*reachable ? 1 : 0) : -1;
}

int HttpClient::activeCount() {
  QMutexLocker lock(&g_httpMutex);
  return int(g_exchanges.size());
}

void HttpClient::cancel(quint64 id) {
  Exchange ex;
  {
    QMutexLocker lock(&g_httpMutex);
    auto it = g_exchanges.find(id);
    if (it == g_exchanges.end()) return;
    ex = it.value();
    g_exchanges.erase(it);
    *ex.cancelled = true;
    // From another thread the abort is posted while the lock is held: the
    // sending thread removes an exchange under this lock before it lets the
    // reply go, so the reply is still alive here, and a posted call to a
    // reply deleted later is dropped with it.
    QNetworkReply* reply = ex.reply.data();
    if (reply && reply->thread() != QThread::currentThread()) {
      QMetaObject::invokeMethod(reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
      return;
    }
  }
  // On the reply's own thread it is aborted at once (its finished handler
  // takes the lock, so this runs after it is released).
  if (QNetworkReply* reply = ex.reply.data()) reply->abort();
}

quint64 HttpClient::send(const HttpRequest& request, Completion done) {
  QNetworkAccessManager* manager = managerForCurrentThread();
  QNetworkRequest req(request.url);
  // Every exchange of this client carries something of the family's (the
  // token, the account, the child's data or picture, an authorisation code):
  // a redirect is followed only while it stays on the origin it was sent to.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                   QNetworkRequest::UserVerifiedRedirectPolicy);
  for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);

  const quint64 id = g_nextId++;
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  QNetworkReply* reply = manager->sendCustomRequest(req, request.verb, request.body);
  {
    QMutexLocker lock(&g_httpMutex);
    g_exchanges.insert(id, Exchange{reply, cancelled});
  }

  auto timedOut = std::make_shared<bool>(false);
  auto refusedRedirect = std::make_shared<bool>(false);
  QObject::connect(reply, &QNetworkReply::redirected, reply,
                   [reply, origin = request.url, refusedRedirect](const QUrl& target) {
    const QUrl next = reply->url().resolved(target);
    if (sameOrigin(origin, next)) {
      emit reply->redirectAllowed();
      return;
    }
    qCWarning(lcPlatform) << "HTTP" << loggable(origin) << "redirected to another origin,"
                          << loggable(next) << "- refused";
    *refusedRedirect = true;
    reply->abort();
  });
  auto* timer = new QTimer(reply);
  timer->setSingleShot(true);
  timer->setInterval(qMax(1, request.timeoutMs));
  QObject::connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
    *timedOut = true;
    reply->abort();
  });
  auto restart = [timer] { timer->start(); };
  QObject::connect(reply, &QNetworkReply::downloadProgress, timer, restart);
  QObject::connect(reply, &QNetworkReply::uploadProgress, timer, restart);
  timer->start();

  QObject::connect(reply, &QNetworkReply::finished, reply,
                   [reply, id, cancelled, timedOut, refusedRedirect, timer, done = std::move(done)] {
    timer->stop();
    {
      QMutexLocker lock(&g_httpMutex);
      g_exchanges.remove(id);
    }
    reply->deleteLater();
    if (*cancelled) return;

    HttpResult result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.headers = reply->rawHeaderPairs();
    const QNetworkReply::NetworkError e = reply->error();
    const bool httpAnswer = result.status > 0 && (e == QNetworkReply::NoError || isHttpLevelError(e));
    if (*refusedRedirect) {
      result.error = NetworkError::redirectRefused();
    } else if (httpAnswer && !*timedOut) {
      result.body = reply->readAll();
      if (result.status >= 400) result.error = NetworkError::http(result.status);
    } else if (e != QNetworkReply::NoError || *timedOut) {
      result.error = NetworkError::fromReplyError(e, *timedOut, HttpClient::isOffline(),
                                                  reply->errorString());
      qCDebug(lcPlatform) << "HTTP" << loggable(reply->url()) << "failed:" << reply->errorString();
    } else {
      result.body = reply->readAll();
    }
    if (done) done(result);
  });
  return id;
}
