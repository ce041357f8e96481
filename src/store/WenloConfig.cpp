#include "store/WenloConfig.h"

#include <QDir>
#include <QMutex>
#include <QSet>
#include <QUrl>

#include "BuildConfig.h"
#include "Utils/DateHelper.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/NumberCast.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/LegacyPropertyList.h"
#include "api/ApiBaseHelper.h"
#include "store/QivConfigUtil.h"

namespace {
QMutex g_configDirMutex;
QSet<QString> g_createdBabyStory;  // per caches folder: created once per process

// The root of a legacy file when it has the expected kind; nothing otherwise.
QVariant legacyRoot(const QString& path, QMetaType::Type kind) {
  const std::optional<QVariant> root = LegacyPropertyList::readFile(path);
  if (!root) return {};
  if (root->typeId() != kind) {
    qCWarning(lcStore) << "ignoring" << path << "- its root is not a"
                       << (kind == QMetaType::QVariantList ? "list" : "dictionary");
    return {};
  }
  return *root;
}

QVariantList legacyList(const QString& path) {
  return legacyRoot(path, QMetaType::QVariantList).toList();
}
}  // namespace

QVariant WenloConfig::getNSStringForKey(const QString& key) {
  return UserDefaults::standard().objectForKey(key);
}

QVariantList WenloConfig::favSongList() {
  return legacyList(documentDirectory() + "/favSongList.plist");
}

QVariantList WenloConfig::localSongList() {
  const QString path = babyStoryDirectory() + "/localSongList.plist";
  // The first start of this version moves every file of the old audio folder,
  // this list included, into the new one: look there when it has gone.
  if (!QFile::exists(path)) return legacyList(documentDirectory() + "/iMusic/localSongList.plist");
  return legacyList(path);
}

QVariantMap WenloConfig::downloadCountForEveryDayList() {
  return legacyRoot(babyStoryDirectory() + "/everyDayDict.plist", QMetaType::QVariantMap).toMap();
}

qint64 WenloConfig::todayForDownloadCount() {
  const QString today = DateHelper::stringWithFormat(Clock::now(), DateHelper::dateFormatString());
  return downloadCountValue(downloadCountForEveryDayList().value(today));
}

qint64 WenloConfig::downloadCountValue(const QVariant& v) {
  if (v.typeId() == QMetaType::LongLong) return qBound<qint64>(0, v.toLongLong(), kMaxDownloadCount);
  if (v.typeId() == QMetaType::ULongLong) return qint64(qMin<quint64>(v.toULongLong(), kMaxDownloadCount));
  const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble() : v.toDouble();
  return NumberCast::boundedInteger(d, 0, kMaxDownloadCount);
}

QString WenloConfig::babyStoryDirectory() {
  const QString path = Paths::caches() + "/babyStory";
  QMutexLocker lock(&g_configDirMutex);
  if (!g_createdBabyStory.contains(path)) {
    if (!Paths::makePrivateFolder(path)) qCWarning(lcStore) << "cannot create" << path;
    g_createdBabyStory.insert(path);
  }
  return path;
}

QString WenloConfig::documentDirectory() { return Paths::documents(); }

QString WenloConfig::transformSeverUrlString(const QString& urlOrPath) {
  if (urlOrPath.isEmpty()) return {};
  if (urlOrPath.startsWith("http://", Qt::CaseInsensitive) ||
      urlOrPath.startsWith("https://", Qt::CaseInsensitive))
    return urlOrPath;
  const QString path = urlOrPath.startsWith('/') ? urlOrPath.mid(1) : urlOrPath;
  return serverFileBase() + path;
}

QString WenloConfig::serverFileBase() {
  const QString stored = UserDefaults::standard().stringForKey(QivConfigUtil::kServerFile);
  if (!stored.isEmpty()) return stored;
  // The server this run talks to, as its calls do: the address it was
  // started with, the debug tool's choice or the built-in one.
  const QUrl url(ApiBaseHelper::chooseServerURL());
  return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString() +
         "/";
}
