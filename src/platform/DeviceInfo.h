#pragma once
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// One network interface as the app sees it.
struct NetworkInterfaceInfo {
  QString name;               // the system's name (eth0, wlan0, wwan0 ...)
  QByteArray hardwareAddress; // raw bytes, empty when the interface has none
  bool isUp = false;
  bool isLoopback = false;
  bool isCellular = false;
  QList<QHostAddress> addresses;
};

// What the app needs to know about the machine it runs on: the system version
// and model, the network interfaces and the free disk space. Tests may replace
// each source with a hook (an empty hook means the real machine again).
class DeviceInfo {
 public:
  // The running system's version ("12", "22.04" ...) and the device model.
  static QString systemVersion();
  static void setSystemVersionOverride(const QString& version);
  static QString deviceModel();

  // Every interface of the machine, read now. Any thread may ask.
  static QList<NetworkInterfaceInfo> interfaces();
  // The same as read in the last few seconds (a read costs about a
  // millisecond, and every signed request asks for the device's hardware
  // address).
  static QList<NetworkInterfaceInfo> recentInterfaces();
  static void setInterfacesHook(std::function<QList<NetworkInterfaceInfo>()> hook);

  // The interface the app knows by a mobile name: "en0" is the first
  // non-loopback, non-cellular interface that is up; "pdp_ip0" the first
  // cellular one that is up. Any other name is looked up as it is. From the
  // recent interfaces.
  static std::optional<NetworkInterfaceInfo> interfaceNamed(const QString& name);
  // The mobile name of an interface ("en0", "pdp_ip0"), or its own name.
  static QString mobileNameOf(const NetworkInterfaceInfo& iface);
  // The same within a list of interfaces read once.
  static QString mobileNameOf(const NetworkInterfaceInfo& iface, const QList<NetworkInterfaceInfo>& all);

  // "0A:1B:2C:3D:4E:5F"; empty unless the address has six bytes.
  static QString formatHardwareAddress(const QByteArray& bytes);

  // Bytes available to the app on the file system holding path; nullopt when
  // the file system cannot be asked (the reason goes to *error).
  static std::optional<qint64> freeDiskBytes(const QString& path, QString* error = nullptr);
  // Replaces the query, so that tests can simulate a full disk.
  static void setFreeDiskBytesHook(std::function<std::optional<qint64>(const QString& path)> hook);
};
