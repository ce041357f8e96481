/*
 * Looks up the interface "en0" through DeviceInfo for its addresses, and asks a reader that lives
 * for one call for the User-Agent.
 */
#include "Utils/UIDeviceIdentifierAddition.h"

#include "api/BSWebViewUserAgent.h"
#include "platform/DeviceInfo.h"
#include "platform/Log.h"

QString UIDeviceIdentifierAddition::macaddress() {
  const std::optional<NetworkInterfaceInfo> en0 = DeviceInfo::interfaceNamed(QStringLiteral("en0"));
  if (!en0) {
    qCWarning(lcUtils, "Error: if_nametoindex error");
    return {};
  }
  const QString text = DeviceInfo::formatHardwareAddress(en0->hardwareAddress);
  if (text.isEmpty()) qCWarning(lcUtils) << "Error: no link-level address for" << en0->name;
  return text;
}

QString UIDeviceIdentifierAddition::currentIPAddress() {
  QString result;
  const QList<NetworkInterfaceInfo> all = DeviceInfo::interfaces();
  for (const NetworkInterfaceInfo& iface : all) {
    // The name compared is the one DeviceInfo maps the interface to, given the whole list, not the
    // system's own name for it.
    if (DeviceInfo::mobileNameOf(iface, all) != QLatin1String("en0")) continue;
    for (const QHostAddress& a : iface.addresses) {
      // There is no break, so with several IPv4 addresses the last one wins; IPv6 addresses are
      // passed over.
      if (a.protocol() == QAbstractSocket::IPv4Protocol) result = a.toString();
    }
  }
  return result;
}

QString UIDeviceIdentifierAddition::userAgentString() {
  BSWebViewUserAgent reader;
  return reader.userAgentString();
}
