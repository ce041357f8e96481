#include "platform/DeviceInfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <netpacket/packet.h>

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QStorageInfo>
#include <QSysInfo>

namespace {
QMutex g_mutex;
QString g_systemVersion;
std::function<QList<NetworkInterfaceInfo>()> g_interfacesHook;
std::function<std::optional<qint64>(const QString&)> g_freeHook;

// The interfaces read last, kept for a while. Never destroyed: a worker that
// builds a request as the program ends may still read them after the
// program's own objects went.
constexpr qint64 kInterfacesKeptMs = 5000;
struct KeptInterfaces {
  QMutex mutex;
  QList<NetworkInterfaceInfo> list;
  QElapsedTimer read;
};
KeptInterfaces& kept() {
  static KeptInterfaces* const k = new KeptInterfaces;
  return *k;
}

// The kernel's link types of modems' phone-network links (linux/if_arp.h).
constexpr int kLinkPhonet = 820, kLinkPhonetPipe = 821;

bool looksCellular(const QString& name, int hardwareType) {
  if (hardwareType == ARPHRD_PPP || hardwareType == kLinkPhonet || hardwareType == kLinkPhonetPipe) return true;
  return name.startsWith("wwan") || name.startsWith("rmnet") || name.startsWith("ccmni");
}

IpAddress addressOf(const sockaddr* sa) {
  IpAddress a;
  char text[INET6_ADDRSTRLEN] = {};
  if (sa->sa_family == AF_INET) {
    const in_addr& in = reinterpret_cast<const sockaddr_in*>(sa)->sin_addr;
    if (!::inet_ntop(AF_INET, &in, text, sizeof text)) return a;
    const quint32 host = ntohl(in.s_addr);
    a.protocol = IpAddress::Protocol::IPv4;
    a.isLoopback = (host >> 24) == 127;
    a.isLinkLocal = (host >> 16) == 0xa9fe;  // 169.254/16
  } else if (sa->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    if (!::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text)) return a;
    a.protocol = IpAddress::Protocol::IPv6;
    a.isLoopback = IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr) ||
                   (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127);
    a.isLinkLocal = IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr);
    char scope[IF_NAMESIZE] = {};
    if (in6->sin6_scope_id != 0)
      a.scopeId = ::if_indextoname(in6->sin6_scope_id, scope) ? QString::fromLocal8Bit(scope)
                                                              : QString::number(in6->sin6_scope_id);
  } else {
    return a;
  }
  a.text = QString::fromLatin1(text);
  return a;
}

// The system's interfaces in the order of their index (their link entries
// come first in the list the system gives), each with its addresses.
QList<NetworkInterfaceInfo> systemInterfaces() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  QList<NetworkInterfaceInfo> out;
  auto entryFor = [&out](const char* name, unsigned flags) -> NetworkInterfaceInfo& {
    const QString n = QString::fromLocal8Bit(name);
    for (NetworkInterfaceInfo& i : out)
      if (i.name == n) return i;
    NetworkInterfaceInfo info;
    info.name = n;
    info.isUp = flags & IFF_UP;
    info.isLoopback = flags & IFF_LOOPBACK;
    info.isCellular = looksCellular(n, -1);
    out << info;
    return out.last();
  };
  for (ifaddrs* e = list; e; e = e->ifa_next) {
    if (!e->ifa_name) continue;
    NetworkInterfaceInfo& info = entryFor(e->ifa_name, e->ifa_flags);
    if (!e->ifa_addr) continue;
    if (e->ifa_addr->sa_family == AF_PACKET) {
      const auto* link = reinterpret_cast<const sockaddr_ll*>(e->ifa_addr);
      if (link->sll_halen > 0 && link->sll_halen <= sizeof link->sll_addr)
        info.hardwareAddress = QByteArray(reinterpret_cast<const char*>(link->sll_addr), link->sll_halen);
      info.isLoopback = info.isLoopback || link->sll_hatype == ARPHRD_LOOPBACK;
      info.isCellular = looksCellular(info.name, link->sll_hatype);
      continue;
    }
    const IpAddress a = addressOf(e->ifa_addr);
    if (!a.isNull()) info.addresses << a;
  }
  ::freeifaddrs(list);
  return out;
}

// The interfaces, as read at most maxAgeMs ago. One reader at a time: a
// caller that comes while another reads waits for what that one read.
QList<NetworkInterfaceInfo> readInterfaces(qint64 maxAgeMs) {
  std::function<QList<NetworkInterfaceInfo>()> hook;
  {
    QMutexLocker lock(&g_mutex);
    hook = g_interfacesHook;
  }
  if (hook) return hook();
  KeptInterfaces& k = kept();
  QMutexLocker lock(&k.mutex);
  if (maxAgeMs > 0 && k.read.isValid() && k.read.elapsed() < maxAgeMs) return k.list;
  const QList<NetworkInterfaceInfo> out = systemInterfaces();
  k.list = out;
  k.read.start();
  return out;
}

QString readFirstLine(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readLine()).trimmed();
}
}  // namespace

QString DeviceInfo::systemVersion() {
  {
    QMutexLocker lock(&g_mutex);
    if (!g_systemVersion.isEmpty()) return g_systemVersion;
  }
  const QString v = QSysInfo::productVersion();
  if (!v.isEmpty() && v != "unknown") return v;
  return QSysInfo::kernelVersion();
}

void DeviceInfo::setSystemVersionOverride(const QString& version) {
  QMutexLocker lock(&g_mutex);
  g_systemVersion = version;
}

QString DeviceInfo::deviceModel() {
  QString model = readFirstLine("/sys/class/dmi/id/product_name");
  if (model.isEmpty() || model.compare("System Product Name", Qt::CaseInsensitive) == 0)
    model = readFirstLine("/sys/firmware/devicetree/base/model").remove(QChar(0));
  if (model.isEmpty()) model = QSysInfo::productType() + " " + QSysInfo::currentCpuArchitecture();
  return model;
}

IpAddress IpAddress::fromString(const QString& text) {
  const qsizetype percent = text.indexOf(QLatin1Char('%'));
  const QByteArray host = text.left(percent).trimmed().toLatin1();
  sockaddr_storage storage{};
  auto* sa = reinterpret_cast<sockaddr*>(&storage);
  if (::inet_pton(AF_INET, host.constData(), &reinterpret_cast<sockaddr_in*>(sa)->sin_addr) == 1) {
    if (percent >= 0) return {};
    sa->sa_family = AF_INET;
    return addressOf(sa);
  }
  if (::inet_pton(AF_INET6, host.constData(), &reinterpret_cast<sockaddr_in6*>(sa)->sin6_addr) != 1) return {};
  sa->sa_family = AF_INET6;
  IpAddress a = addressOf(sa);
  if (percent >= 0) a.scopeId = text.mid(percent + 1).trimmed();
  return a;
}

QList<NetworkInterfaceInfo> DeviceInfo::interfaces() { return readInterfaces(0); }

QList<NetworkInterfaceInfo> DeviceInfo::recentInterfaces() { return readInterfaces(kInterfacesKeptMs); }

void DeviceInfo::setInterfacesHook(std::function<QList<NetworkInterfaceInfo>()> hook) {
  QMutexLocker lock(&g_mutex);
  g_interfacesHook = std::move(hook);
}

std::optional<NetworkInterfaceInfo> DeviceInfo::interfaceNamed(const QString& name) {
  const QList<NetworkInterfaceInfo> all = recentInterfaces();
  for (const NetworkInterfaceInfo& i : all) {
    if (mobileNameOf(i, all) == name) return i;
  }
  for (const NetworkInterfaceInfo& i : all) {
    if (i.name == name) return i;
  }
  return std::nullopt;
}

QString DeviceInfo::mobileNameOf(const NetworkInterfaceInfo& iface) {
  return mobileNameOf(iface, interfaces());
}

QString DeviceInfo::mobileNameOf(const NetworkInterfaceInfo& iface, const QList<NetworkInterfaceInfo>& all) {
  if (!iface.isUp || iface.isLoopback) return iface.name;
  // Only the first interface of each kind gets the mobile name.
  for (const NetworkInterfaceInfo& i : all) {
    if (!i.isUp || i.isLoopback || i.isCellular != iface.isCellular) continue;
    if (i.name == iface.name) return iface.isCellular ? QStringLiteral("pdp_ip0") : QStringLiteral("en0");
    break;
  }
  return iface.name;
}

QString DeviceInfo::formatHardwareAddress(const QByteArray& bytes) {
  if (bytes.size() != 6) return {};
  const auto b = reinterpret_cast<const unsigned char*>(bytes.constData());
  return QString::asprintf("%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
}

std::optional<qint64> DeviceInfo::freeDiskBytes(const QString& path, QString* error) {
  std::function<std::optional<qint64>(const QString&)> hook;
  {
    QMutexLocker lock(&g_mutex);
    hook = g_freeHook;
  }
  if (hook) {
    auto r = hook(path);
    if (!r && error) *error = QStringLiteral("free space query failed");
    return r;
  }
  QStorageInfo info(path);
  if (!info.isValid() || !info.isReady()) {
    if (error) *error = QStringLiteral("no readable file system at %1").arg(path);
    return std::nullopt;
  }
  return info.bytesAvailable();
}

void DeviceInfo::setFreeDiskBytesHook(std::function<std::optional<qint64>(const QString&)> hook) {
  QMutexLocker lock(&g_mutex);
  g_freeHook = std::move(hook);
}
