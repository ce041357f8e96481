#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QFile>

#include "platform/Log.h"
#include "platform/NumberCast.h"
#include "platform/Paths.h"
#include "platform/UserDefaultsFile.h"

namespace {
QMutex g_instanceMutex;
UserDefaults* g_instance = nullptr;

bool truthy(const QVariant& v) {
  if (v.typeId() == QMetaType::QString) {
    const QString s = v.toString().trimmed().toLower();
    if (s == "true" || s == "yes") return true;
    bool ok = false;
    const double d = s.toDouble(&ok);
    return ok && d != 0;
  }
  return v.toBool();
}
}  // namespace

UserDefaults& UserDefaults::standard() {
  QMutexLocker lock(&g_instanceMutex);
  if (!g_instance) g_instance = new UserDefaults(Paths::dataFolder() + "/UserDefaults.ini");
  return *g_instance;
}

void UserDefaults::resetStandard() {
  QMutexLocker lock(&g_instanceMutex);
  delete g_instance;
  g_instance = nullptr;
}

namespace {
// The file holds the log-in token: only its owner may read it. Made before
// the first write (the settings' atomic save keeps the permissions of the file
// it replaces), and tightened when an older run left it open.
void makePrivate(const QString& path) {
  constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  if (!QFile::exists(path)) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly, ownerOnly)) return;
  }
  constexpr auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  if ((QFile::permissions(path) & others) && !QFile::setPermissions(path, ownerOnly))
    qCWarning(lcPlatform) << "cannot make" << path << "private";
}
}  // namespace

UserDefaults::UserDefaults(const QString& path) {
  makePrivate(path);
  // Values QSettings would build from damaged bytes are dropped before it
  // reads the file (it would ask for gigabytes on one wrong count).
  const QString stamp = path + ".damaged-" + QDateTime::currentDateTime().toString("yyyyMMddHHmmss");
  QString damagedAside = stamp;
  for (int n = 2; QFile::exists(damagedAside); ++n) damagedAside = stamp + "-" + QString::number(n);
  const QStringList dropped = UserDefaultsFile::repair(path, damagedAside);
  if (!dropped.isEmpty()) {
    qCCritical(lcPlatform) << "user defaults file" << path << "holds values that do not read back:" << dropped
                           << "; the file is kept as" << damagedAside << "and read without them";
    makePrivate(path);
  }
  settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
  if (settings_->status() != QSettings::NoError) {
    const QString aside = path + ".damaged-" + QDateTime::currentDateTime().toString("yyyyMMddHHmmss");
    qCCritical(lcPlatform) << "user defaults file" << path << "is damaged; kept as" << aside
                           << "and starting from the defaults";
    settings_.reset();
    QFile::rename(path, aside);
    makePrivate(path);
    settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
  }
}

QString UserDefaults::filePath() const {
  QMutexLocker lock(&mutex_);
  return settings_->fileName();
}

bool UserDefaults::contains(const QString& key) const {
  QMutexLocker lock(&mutex_);
  return settings_->contains(key);
}

QVariant UserDefaults::objectForKey(const QString& key) const {
  QMutexLocker lock(&mutex_);
  return settings_->value(key);
}

QString UserDefaults::stringForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  if (!v.isValid() || v.isNull()) return {};
  return v.toString();
}

bool UserDefaults::boolForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  return v.isValid() && truthy(v);
}

qint64 UserDefaults::integerForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  if (v.typeId() == QMetaType::QString) {
    const QString s = v.toString().trimmed();
    if (s == "true") return 1;
    return NumberCast::saturatedInteger(s.toDouble());
  }
  return v.toLongLong();
}

double UserDefaults::doubleForKey(const QString& key) const {
  return objectForKey(key).toDouble();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const {
  return objectForKey(key).toMap();
}

QVariantList UserDefaults::arrayForKey(const QString& key) const {
  return objectForKey(key).toList();
}

QStringList UserDefaults::allKeys() const {
  QMutexLocker lock(&mutex_);
  return settings_->allKeys();
}

void UserDefaults::setObject(const QVariant& value, const QString& key) {
  QMutexLocker lock(&mutex_);
  if (!value.isValid() || value.isNull())
    settings_->remove(key);
  else
    settings_->setValue(key, value);
}

void UserDefaults::removeObjectForKey(const QString& key) {
  QMutexLocker lock(&mutex_);
  settings_->remove(key);
}

void UserDefaults::synchronize() {
  QMutexLocker lock(&mutex_);
  settings_->sync();
}
