/*
 * Supplies the device's ids and the User-Agent. The vendor id persists in the user defaults, while
 * the User-Agent is cached only in memory; each has its own mutex.
 */
#include "Utils/DeviceIdentity.h"

#include <QMutex>
#include <QUuid>

#include "BuildConfig.h"
#include "Utils/UIDeviceIdentifierAddition.h"
#include "platform/DeviceInfo.h"
#include "platform/UserDefaults.h"

namespace {
QMutex g_deviceIdMutex;
}  // namespace

QString DeviceIdentity::macString() { return UIDeviceIdentifierAddition::deviceMacString(); }

QString DeviceIdentity::idfaString() { return QString(); }

QString DeviceIdentity::idfvString() {
  // Held across the read, the creation and the store, so two threads on first use cannot make
  // different ids.
  QMutexLocker lock(&g_deviceIdMutex);
  UserDefaults& defaults = UserDefaults::standard();
  QString id = defaults.stringForKey(kDeviceIdKey);
  if (id.isEmpty()) {
    id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    defaults.setString(id, kDeviceIdKey);
    defaults.synchronize();
  }
  return id;
}

QString DeviceIdentity::userAgentText() {
  // The multi-argument arg() fills the places in one pass, so a "%1" inside a device model is not
  // replaced again.
  return QStringLiteral("%1/%2 %3/%4")
      .arg(QStringLiteral(WENLO_APP_NAME), QStringLiteral(WENLO_APP_VERSION), DeviceInfo::deviceModel(),
           DeviceInfo::systemVersion());
}

QString DeviceIdentity::userAgent() {
  // Read by API calls on any thread (the status poll sends from its own).
  static QMutex mutex;
  static QString kept;
  QMutexLocker lock(&mutex);
  if (kept.isEmpty()) kept = userAgentText();
  return kept;
}
