#include "platform/Reachability.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>

#include "platform/DeviceInfo.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/net/NetworkLibrary.h"

namespace {
QMutex g_mutex;
std::optional<Reachability::Status> g_override;
bool g_loadTried = false;

// The system's network information (in the network library) lives on the
// main thread, where its backend gets its events. A first call from a worker
// starts the load there and answers from the interface list meanwhile.
void ensureLoaded() {
  {
    QMutexLocker lock(&g_mutex);
    if (g_loadTried) return;
    if (!Dispatch::isMainThread()) {
      if (QCoreApplication::instance()) Dispatch::main([] { ensureLoaded(); });
      return;
    }
    g_loadTried = true;
  }
  const NetworkFunctions* network = NetworkLibrary::functions();
  if (!network || !network->loadReachabilityBackend())
    qCInfo(lcPlatform) << "no network information backend; reachability from the interface list";
}

}  // namespace

Reachability::Status Reachability::statusFromInterfaces() {
  bool other = false, cellular = false;
  for (const NetworkInterfaceInfo& i : DeviceInfo::interfaces()) {
    if (!i.isUp || i.isLoopback) continue;
    bool routable = false;
    for (const IpAddress& a : i.addresses) {
      if (!a.isLoopback && !a.isLinkLocal && !a.isNull()) routable = true;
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
    QMutexLocker lock(&g_mutex);
    if (g_override) return *g_override;
  }
  ensureLoaded();
  const NetworkFunctions* network = NetworkLibrary::functionsIfLoaded();
  const NetworkReachability state = network ? network->reachability() : NetworkReachability::NoBackend;
  if (state == NetworkReachability::NoBackend || state == NetworkReachability::Unknown) return statusFromInterfaces();
  if (state != NetworkReachability::Online) return Status::NotReachable;
  if (network->isCellular()) return Status::ReachableViaWWAN;
  return Status::ReachableViaWiFi;
}

void Reachability::setStatusOverride(std::optional<Status> status) {
  QMutexLocker lock(&g_mutex);
  g_override = status;
}
