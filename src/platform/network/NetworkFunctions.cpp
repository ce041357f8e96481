// The entry point of the network library: what the programs call once it is
// loaded (see NetworkLibrary).
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QThreadStorage>

#include "platform/net/NetworkLibrary.h"
#include "platform/network/QtNetworkReply.h"

namespace {
// QThreadStorage owns the managers put into it, so nothing here deletes them.
QThreadStorage<QNetworkAccessManager*> g_managers;

// The calling thread's manager: the main thread's lives with the
// application, a worker's ends with its thread.
QNetworkAccessManager* managerForCurrentThread() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread()) {
    // The application deletes this manager as its parent. The QPointer then turns null, so a later
    // application object gets a fresh manager instead of a dangling pointer.
    static QPointer<QNetworkAccessManager> mainManager;
    if (!mainManager) mainManager = new QNetworkAccessManager(app);
    return mainManager;
  }
  if (!g_managers.hasLocalData()) g_managers.setLocalData(new QNetworkAccessManager());
  return g_managers.localData();
}

// Builds the Qt request, picks the manager call by verb and wraps the reply in a QtNetworkReply,
// which takes it over. The wrapper belongs to parent, or to the caller when parent is null.
NetworkReply* send(const NetworkRequest& request, QObject* parent) {
  QNetworkRequest req(request.url);
  // With AskFirst a redirect waits until followRedirect is called; otherwise Qt follows by itself
  // but refuses to go from https to http.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                   request.redirects == NetworkRequest::Redirects::AskFirst
                       ? QNetworkRequest::UserVerifiedRedirectPolicy
                       : QNetworkRequest::NoLessSafeRedirectPolicy);
  if (request.transferTimeoutMs > 0) req.setTransferTimeout(request.transferTimeoutMs);
  for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);
  QNetworkAccessManager* manager = managerForCurrentThread();
  QNetworkReply* reply = nullptr;
  // get() is called without a body, so a GET that has one goes through sendCustomRequest, while
  // POST uses post() even when its body is empty.
  if (request.verb == "GET" && request.body.isEmpty()) reply = manager->get(req);
  else if (request.verb == "POST") reply = manager->post(req, request.body);
  else reply = manager->sendCustomRequest(req, request.verb, request.body);
  if (request.readBufferSize > 0) reply->setReadBufferSize(request.readBufferSize);
  return new QtNetworkReply(reply, parent);
}

void clearConnectionCache() { managerForCurrentThread()->clearConnectionCache(); }

bool loadReachabilityBackend() {
  return QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
}

NetworkReachability reachability() {
  QNetworkInformation* info = QNetworkInformation::instance();
  // instance() stays null until a backend is loaded, so before that the answer is NoBackend, which
  // differs from a loaded backend reporting Unknown.
  if (!info || !info->supports(QNetworkInformation::Feature::Reachability)) return NetworkReachability::NoBackend;
  switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected: return NetworkReachability::Disconnected;
    case QNetworkInformation::Reachability::Local: return NetworkReachability::Local;
    case QNetworkInformation::Reachability::Site: return NetworkReachability::Site;
    case QNetworkInformation::Reachability::Online: return NetworkReachability::Online;
    case QNetworkInformation::Reachability::Unknown: break;
  }
  return NetworkReachability::Unknown;
}

bool isCellular() {
  QNetworkInformation* info = QNetworkInformation::instance();
  return info && info->transportMedium() == QNetworkInformation::TransportMedium::Cellular;
}

// Filled by position: the order here must match the members of NetworkFunctions.
const NetworkFunctions kFunctions = {send, clearConnectionCache, loadReachabilityBackend, reachability, isCellular};
}  // namespace

// C linkage keeps the exported name unmangled, so it can be looked up as written. The table is
// static and the pointer holds while the library stays loaded.
extern "C" Q_DECL_EXPORT const NetworkFunctions* wenloNetworkFunctions() { return &kFunctions; }
