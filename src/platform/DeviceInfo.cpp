/*
 * Reads system version, model, network interfaces and free disk space from Qt and from files under
 * /sys, unless an override or hook stands in. One mutex guards the override and the hooks, which
 * are copied out under it and called after it is released. The interface list has a second mutex
 * and is kept for a few seconds, which recentInterfaces() and interfaceNamed() draw on. The mobile
 * names are worked out from the order of that list.
 */
#include "platform/DeviceInfo.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QNetworkInterface>
#include <QStorageInfo>
#include <QSysInfo>

namespace {
QMutex g_deviceInfoMutex;
QString g_systemVersion;
std::function<QList<NetworkInterfaceInfo>()> g_interfacesHook;
std::function<std::optional<qint64>(const QString&)> g_freeHook;

// The interfaces read last, kept for a while. Never destroyed: a worker that
// builds a request as the program ends may still read them after the
// program's own objects went.
constexpr qint64 kInterfacesKeptMs = 5000;
// The mutex is held through a whole read, so list and read time always belong together.
struct KeptInterfaces {
  QMutex mutex;
  QList<NetworkInterfaceInfo> list;
  QElapsedTimer read;
};
KeptInterfaces& kept() {
  static KeptInterfaces* const k = new KeptInterfaces;
  return *k;
}

// The interface type decides first; modems that show up under another type are told by the
// prefixes of their names.
bool looksCellular(const QNetworkInterface& i) {
  switch (i.type()) {
    case QNetworkInterface::Phonet:
    case QNetworkInterface::Ieee80216:
    case QNetworkInterface::Ppp:
      return true;
    default:
      break;
  }
  const QString n = i.name();
  return n.startsWith("wwan") || n.startsWith("rmnet") || n.startsWith("ccmni");
}

// "0a:1b" gives the two bytes 0x0a and 0x1b. One bad part, such as "1ff" or "zz", empties the
// whole result, and empty text gives an empty array.
QByteArray parseHardwareAddress(const QString& text) {
  QByteArray out;
  for (const QString& part : text.split(':', Qt::SkipEmptyParts)) {
    bool ok = false;
    const uint b = part.toUInt(&ok, 16);
    if (!ok || b > 0xff) return {};
    out.append(char(b));
  }
  return out;
}

// The interfaces, as read at most maxAgeMs ago. One reader at a time: a
// caller that comes while another reads waits for what that one read.
QList<NetworkInterfaceInfo> readInterfaces(qint64 maxAgeMs) {
  std::function<QList<NetworkInterfaceInfo>()> hook;
  {
    QMutexLocker lock(&g_deviceInfoMutex);
    hook = g_interfacesHook;
  }
  // Called without the lock, so a hook may itself use the setters here; its list is never kept.
  if (hook) return hook();
  KeptInterfaces& k = kept();
  QMutexLocker lock(&k.mutex);
  // A maxAgeMs of 0 passes over the kept list, yet the read that follows still replaces it for
  // later callers. isValid() is false until the first read has been stored.
  if (maxAgeMs > 0 && k.read.isValid() && k.read.elapsed() < maxAgeMs) return k.list;
  QList<NetworkInterfaceInfo> out;
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    NetworkInterfaceInfo info;
    info.name = i.name();
    info.hardwareAddress = parseHardwareAddress(i.hardwareAddress());
    info.isUp = i.flags().testFlag(QNetworkInterface::IsUp);
    info.isLoopback = i.flags().testFlag(QNetworkInterface::IsLoopBack) ||
                      i.type() == QNetworkInterface::Loopback;
    info.isCellular = looksCellular(i);
    for (const QNetworkAddressEntry& e : i.addressEntries()) info.addresses << e.ip();
    out << info;
  }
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
    QMutexLocker lock(&g_deviceInfoMutex);
    if (!g_systemVersion.isEmpty()) return g_systemVersion;
  }
  const QString v = QSysInfo::productVersion();
  if (!v.isEmpty() && v != "unknown") return v;
  return QSysInfo::kernelVersion();
}

void DeviceInfo::setSystemVersionOverride(const QString& version) {
  QMutexLocker lock(&g_deviceInfoMutex);
  g_systemVersion = version;
}

QString DeviceInfo::deviceModel() {
  QString model = readFirstLine("/sys/class/dmi/id/product_name");
  // "System Product Name" is a filler that some boards carry in place of a model, so it counts as
  // none. The device tree's text ends in a zero byte, which trimmed() leaves in, hence the
  // remove().
  if (model.isEmpty() || model.compare("System Product Name", Qt::CaseInsensitive) == 0)
    model = readFirstLine("/sys/firmware/devicetree/base/model").remove(QChar(0));
  if (model.isEmpty()) model = QSysInfo::productType() + " " + QSysInfo::currentCpuArchitecture();
  return model;
}

QList<NetworkInterfaceInfo> DeviceInfo::interfaces() { return readInterfaces(0); }

QList<NetworkInterfaceInfo> DeviceInfo::recentInterfaces() { return readInterfaces(kInterfacesKeptMs); }

void DeviceInfo::setInterfacesHook(std::function<QList<NetworkInterfaceInfo>()> hook) {
  QMutexLocker lock(&g_deviceInfoMutex);
  g_interfacesHook = std::move(hook);
}

std::optional<NetworkInterfaceInfo> DeviceInfo::interfaceNamed(const QString& name) {
  const QList<NetworkInterfaceInfo> all = recentInterfaces();
  // Mobile names are tried over the whole list before system names, so "en0" finds the first wired
  // or wireless interface even if another is really called that. "eth0", when it holds the name
  // "en0", is found by the second loop.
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

// With lo, eth0, wlan0 and wwan0 all up, in that order, eth0 is "en0", wwan0 is "pdp_ip0", and lo
// and wlan0 keep their own names. The answer depends on the list's order, so comparisons should
// use one list.
QString DeviceInfo::mobileNameOf(const NetworkInterfaceInfo& iface, const QList<NetworkInterfaceInfo>& all) {
  if (!iface.isUp || iface.isLoopback) return iface.name;
  // Only the first interface of each kind gets the mobile name.
  for (const NetworkInterfaceInfo& i : all) {
    if (!i.isUp || i.isLoopback || i.isCellular != iface.isCellular) continue;
    // The first interface of the same kind settles it: either it is this one, or the break leaves
    // this one its own name.
    if (i.name == iface.name) return iface.isCellular ? QStringLiteral("pdp_ip0") : QStringLiteral("en0");
    break;
  }
  return iface.name;
}

QString DeviceInfo::formatHardwareAddress(const QByteArray& bytes) {
  // The format below reads exactly six bytes, so any other length must stop here.
  if (bytes.size() != 6) return {};
  const auto b = reinterpret_cast<const unsigned char*>(bytes.constData());
  return QString::asprintf("%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
}

std::optional<qint64> DeviceInfo::freeDiskBytes(const QString& path, QString* error) {
  std::function<std::optional<qint64>(const QString&)> hook;
  {
    QMutexLocker lock(&g_deviceInfoMutex);
    hook = g_freeHook;
  }
  // A hook that answers nullopt simulates a failed query, and gets a fixed text as its reason.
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
  QMutexLocker lock(&g_deviceInfoMutex);
  g_freeHook = std::move(hook);
}
