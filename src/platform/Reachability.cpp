/*
 * Answers how the network is reached, from three sources in turn: a pinned override, Qt's network
 * information backend, and the list of interfaces when the backend is absent or does not know. One
 * mutex guards the override and the flag that lets the backend be loaded once.
 */
#include "platform/Reachability.h"

#include <QCoreApplication>
#include <QMutex>
#include <QNetworkInformation>
#include <QThread>

#include "platform/DeviceInfo.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

namespace {
QMutex g_reachabilityMutex;
std::optional<Reachability::Status> g_override;
bool g_loadTried = false;

// QNetworkInformation lives on the main thread, where its backend gets its
// events. A first call from a worker starts the load there and answers from
// the interface list meanwhile.
void ensureLoaded() {
  {
    QMutexLocker lock(&g_reachabilityMutex);
    // A worker leaves the flag unset, so several calls may queue several loads; the first to run
    // on the main thread sets it and the others return here.
    if (g_loadTried) return;
    if (!Dispatch::isMainThread()) {
      if (QCoreApplication::instance()) Dispatch::main([] { ensureLoaded(); });
      return;
    }
    g_loadTried = true;
  }
  if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
    qCInfo(lcPlatform) << "no network information backend; reachability from the interface list";
}

}  // namespace

Reachability::Status Reachability::statusFromInterfaces() {
  bool other = false, cellular = false;
  for (const NetworkInterfaceInfo& i : DeviceInfo::interfaces()) {
    if (!i.isUp || i.isLoopback) continue;
    bool routable = false;
    for (const QHostAddress& a : i.addresses) {
      if (!a.isLoopback() && !a.isLinkLocal() && !a.isNull()) routable = true;
    }
    if (!routable) continue;
    (i.isCellular ? cellular : other) = true;
  }
  if (other) return Reachability::Status::ReachableViaWiFi;
  if (cellular) return Reachability::Status::ReachableViaWWAN;
  return Reachability::Status::NotReachable;
}

Reachability::Status Reachability::currentStatus() {
  {
    // Released before ensureLoaded(), which takes the same non-recursive mutex and would otherwise
    // deadlock.
    QMutexLocker lock(&g_reachabilityMutex);
    if (g_override) return *g_override;
  }
  ensureLoaded();
  QNetworkInformation* info = QNetworkInformation::instance();
  if (!info || !info->supports(QNetworkInformation::Feature::Reachability) ||
      info->reachability() == QNetworkInformation::Reachability::Unknown)
    return statusFromInterfaces();
  // Anything short of Online, such as a network that reaches only the local site, counts as not
  // reachable.
  if (info->reachability() != QNetworkInformation::Reachability::Online) return Status::NotReachable;
  if (info->transportMedium() == QNetworkInformation::TransportMedium::Cellular)
    return Status::ReachableViaWWAN;
  return Status::ReachableViaWiFi;
}

void Reachability::setStatusOverride(std::optional<Status> status) {
  QMutexLocker lock(&g_reachabilityMutex);
  g_override = status;
}
