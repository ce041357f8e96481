/*
 * Reads and writes account, child and switch state as single entries of the standard user
 * defaults, and derives ages, labels, sizes and addresses on request. Being signed in means that
 * the token key exists; there is no separate flag. A sign-in over an existing account runs through
 * logout(), which clears the account, then the child, then works out the day limit again and tells
 * the screens, before the new token is stored. Work on the application hub and the image caches is
 * passed to the main thread, while the defaults are written on the calling thread.
 */
#include "store/QivConfigUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>
#include <string_view>

#include "BuildConfig.h"
#include "Utils/ApplicationHub.h"
#include "Utils/DateHelper.h"
#include "Utils/DeviceIdentity.h"
#include "Utils/PinyinHelper.h"
#include "platform/Clock.h"
#include "platform/DeviceInfo.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/NotificationBar.h"
#include "platform/ui/UIImage.h"
#include "store/FamilySession.h"
#include "store/QivFileUtil.h"
#include "store/WenloConfig.h"

// The vendor id is made and kept by DeviceIdentity under this class's key.
static_assert(std::string_view(QivConfigUtil::kDeviceId) == DeviceIdentity::kDeviceIdKey);

namespace {
UserDefaults& defaults() { return UserDefaults::standard(); }

// The hub is touched on the main thread only: at once when called there,
// queued (never waiting) from any other thread.
void onMainThread(std::function<void()> fn) {
  if (Dispatch::isMainThread())
    fn();
  else
    Dispatch::main(std::move(fn));
}

// Drops the pictures stored under keys from the image caches (memory and
// disk), as given and made absolute, with every earlier version of them
// (another query of the same address), so that no picture of a signed-out
// account stays behind.
void forgetPictures(std::initializer_list<const char*> keys) {
  QStringList urls;
  for (const char* key : keys) {
    const QString url = defaults().stringForKey(QString::fromLatin1(key));
    if (url.isEmpty()) continue;
    urls << url << WenloConfig::transformSeverUrlString(url);
  }
  if (urls.isEmpty()) return;
  // The addresses were read above, before any queueing, because the callers remove these very keys
  // as soon as this function returns.
  onMainThread([urls] {
    for (const QString& url : urls) ImageLoader::shared()->removeEveryVersion(url);
  });
}

// An empty text removes the key, so that a later read finds nothing.
void setTextOrRemove(const QString& value, const char* key) {
  defaults().setObject(value.isEmpty() ? QVariant() : QVariant(value), key);
}

constexpr quint64 kFreeSpaceReserve = 52428800;  // 50 MiB kept free for the system

struct AgeParts {
  qint64 years = 0;
  qint64 months = 0;  // remainder of the whole months, with their sign
};

// Years and the remaining months from the birthday's midnight to now; an
// unreadable birthday counts as today.
AgeParts ageParts(const QString& birthday) {
  const QDateTime born = DateHelper::dateFromString(QStringLiteral("%1 00:00:00").arg(birthday),
                                                    DateHelper::timestampFormatString());
  // The remainder keeps the sign of the month count: 27 months leave 3, and -14 leave -2.
  return {DateHelper::yearsAgo(born), DateHelper::monthsAgo(born) % 12};
}

}  // namespace

// --- account -----------------------------------------------------------------

bool QivConfigUtil::isNotLogin() { return !defaults().contains(kAppToken); }

QString QivConfigUtil::getToken() { return defaults().stringForKey(kAppToken); }

// The comparison has to come before the write, and begin() after it, so that the new session
// starts with the new token already in the defaults. Storing the same token again, or an empty one
// when none is stored, starts no session.
void QivConfigUtil::setToken(const QString& token) {
  const bool anotherFamily = getToken() != token;
  setTextOrRemove(token, kAppToken);
  if (anotherFamily) FamilySession::begin();
}

QString QivConfigUtil::getUserId() { return defaults().stringForKey(kUserId); }

void QivConfigUtil::setUserId(const QString& userId) { setTextOrRemove(userId, kUserId); }

QString QivConfigUtil::getDeviceId() { return DeviceIdentity::idfvString(); }

// The stored channel is up to date on return, whereas the hub may get it later when the call comes
// from another thread. Without a hub only the stored value changes.
void QivConfigUtil::saveLoginType(quint64 channel) {
  onMainThread([channel] {
    if (ApplicationHub* hub = ApplicationHub::shared()) hub->setUserLoginChanelType(channel);
  });
  defaults().setInteger(qint64(channel), kUserLoginType);
}

quint64 QivConfigUtil::getLoginType() { return quint64(defaults().integerForKey(kUserLoginType)); }

// Order matters at both ends: the token is tested and the picture addresses are read before their
// keys go, and the session changes only after everything is removed. The login type is left in
// place, and the day limit keeps its old value until updateDownloadLimitDayCount() runs.
void QivConfigUtil::clearUserInfo() {
  const bool familyLeaves = !isNotLogin();
  forgetPictures({kHeaderSmallUrl, kHeaderMiddleUrl, kHeaderSmall, kHeaderMiddle});
  UserDefaults& d = defaults();
  for (const char* key : {kAppToken, kUserId, kUserName, kPassword, kEmail, kHeaderSmallUrl,
                          kHeaderMiddleUrl, kNewNotificationNum})
    d.removeObjectForKey(key);
  // This level is what updateDownloadLimitDayCount() looks up next in the limit and label tables.
  d.setString(QStringLiteral("nologin"), kDownloadLimitLevel);
  for (const char* key : {kNickname, kHeaderSmall, kHeaderMiddle, kUploadAvatarUrl, kBindMobile})
    d.removeObjectForKey(key);
  d.synchronize();
  // Clearing when no token was stored starts no new session.
  if (familyLeaves) FamilySession::begin();
}

// The child's id becomes "0" instead of being removed, so a reader of that key still finds a
// value. The birthday and age keys are not touched here.
void QivConfigUtil::clearBabyInfo() {
  forgetPictures({kKidSmallImg, kKidMiddleImg});
  UserDefaults& d = defaults();
  d.setString(QStringLiteral("0"), kKidId);
  for (const char* key : {kKidGender, kKidNickname, kKidSmallImg, kKidMiddleImg})
    d.removeObjectForKey(key);
  d.synchronize();
}

// The day limit is worked out after clearUserInfo() because it depends on the missing token and
// the "nologin" level. The notifications come last, when the defaults are cleared and the picture
// file has been dealt with, so that whoever reloads on them does not read the old account's
// fields.
void QivConfigUtil::logout() {
  clearUserInfo();
  clearBabyInfo();
  updateDownloadLimitDayCount();
  Analytics::event(QStringLiteral("user_logout"));
  // The default picture is made inside the queued function because it must be drawn on the main
  // thread. The gender key is already gone by now, so the name resolves to "boyIcon".
  onMainThread([] {
    if (ApplicationHub* hub = ApplicationHub::shared()) hub->setBabyIcon(getDefaultImageForBaby());
  });
  QivFileUtil::removeBabyIconImage();
  NotificationCenter& center = NotificationCenter::defaultCenter();
  // The root pane draws the child's card (and its default picture) again.
  center.post(Notifications::ReloadBabyInfo);
  // Open pages of the maker's site stop acting as the account.
  center.post(Notifications::refreshWebForLogin);
}

void QivConfigUtil::signInWithToken(const QString& token) {
  // Another account's session ends first, as a log-out ends it: nothing of
  // it (its child's id, name or picture) may go out with the new token. Its
  // child's birthday goes too: a log-out keeps it for the age-based lists,
  // but the next family's child form would start from it and send it.
  if (!isNotLogin()) {
    // Removed before logout(), whose ReloadBabyInfo notification would otherwise find the old
    // birthday still stored.
    for (const char* key : {kKidBirthday, kKidBirthdayYear, kKidBirthdayMonth, kKidBirthdayDay, kKidAge})
      defaults().removeObjectForKey(key);
    logout();
  }
  // After a logout() above no token is stored, so a non-empty token starts a session here even if
  // it equals the old one. Replacing an account therefore begins two sessions: one as the old
  // token goes, one as the new token comes.
  setToken(token);
}

// Stores the limit and its label for the current level, so it has to run again whenever the level,
// the tables or the sign-in state change. The two tables are searched independently: a level found
// only among the limits gets its own count but a fallback label. With "nologin" in neither table
// and no token, the results are "30" and "未登录".
void QivConfigUtil::updateDownloadLimitDayCount() {
  UserDefaults& d = defaults();
  const QString level = d.stringForKey(kDownloadLimitLevel);
  const QVariantMap limits = d.dictionaryForKey(kUserControlLevelDict);
  const QVariantMap labels = d.dictionaryForKey(kUserControlLevelLabelDict);
  const bool signedOut = isNotLogin();
  if (!limits.isEmpty() && limits.contains(level))
    d.setString(limits.value(level).toString(), kDownloadLimitDayCount);
  else
    d.setString(signedOut ? QStringLiteral("30") : QStringLiteral("50"), kDownloadLimitDayCount);
  if (!labels.isEmpty() && labels.contains(level))
    d.setString(labels.value(level).toString(), kDownloadLimitLevelLabel);
  else
    d.setString(signedOut ? QStringLiteral("未登录") : QStringLiteral("已登录"),
                kDownloadLimitLevelLabel);
}

qint64 QivConfigUtil::getDownloadLimitDayCount() {
  return defaults().integerForKey(kDownloadLimitDayCount);
}

// --- child and age -------------------------------------------------------------

QString QivConfigUtil::getBabyAgeFromBirthDay(const QString& birthday) {
  // The result is years and months joined by a dot, not a decimal number: one year and ten months
  // gives "1.10", which must not be read as 1.1.
  const AgeParts a = ageParts(birthday);
  // A birthday still ahead gives one leading minus and positive parts
  // ("-0.5", "-1.2"), never "-1.-2".
  if (a.years < 0 || a.months < 0)
    return QStringLiteral("-%1.%2").arg(qAbs(a.years)).arg(qAbs(a.months));
  return QStringLiteral("%1.%2").arg(a.years).arg(a.months);
}

QString QivConfigUtil::getBabyAge() {
  return getBabyAgeFromBirthDay(defaults().stringForKey(kKidBirthday));
}

// Without a stored birthday the label is that of a four-year-old, in line with the date
// getBabyBirthday() falls back to. Once the tests on the years have passed, the years are 0 and
// the months alone decide.
QString QivConfigUtil::getAgeLabelStringFromBirthDay() {
  if (!defaults().contains(kKidBirthday)) return QStringLiteral("4岁");
  const AgeParts a = ageParts(defaults().stringForKey(kKidBirthday));
  const qint64 y = a.years, m = a.months;
  // Ten is included, so ten years and eleven months still gets a normal label; the error text
  // starts at eleven years.
  if (y >= 1 && y <= 10)
    return m == 0 ? QStringLiteral("%1岁").arg(y) : QStringLiteral("%1岁%2个月").arg(y).arg(m);
  if (y > 10) return QStringLiteral("年龄出错（超过10岁）");
  if (y < 0) return QStringLiteral("年龄错误（超出预产期）");
  // Ten or more months ahead counts as beyond the due date; this branch and the next differ only
  // in the wording of the error. One to nine months ahead is an unborn child.
  if (m < -10) return QStringLiteral("年龄出错（超出预产期）");
  if (m == -10) return QStringLiteral("年龄错误（超出预产期）");
  if (m < 0) return QStringLiteral("胎宝宝");
  if (m == 0) return QStringLiteral("未满月");
  return QStringLiteral("%1个月").arg(m);
}

QString QivConfigUtil::getBabyBirthday() {
  return defaults().contains(kKidBirthday) ? defaults().stringForKey(kKidBirthday) : fourYearsAgoDate();
}

// Only the year is changed, while month and day are today's with two digits: on 3 May 2024 the
// result is "2020-05-03".
QString QivConfigUtil::fourYearsAgoDate() {
  const QDateTime now = Clock::now();
  return QStringLiteral("%1-%2-%3")
      .arg(now.date().year() - 4)
      .arg(DateHelper::stringWithFormat(now, "MM"), DateHelper::stringWithFormat(now, "dd"));
}

// An age of 10 reads back as "all", just as a missing one does, while the "-1" that
// updateLocalCacheAge() stores for a negative age is returned unchanged.
QString QivConfigUtil::getLocalCacheAge() {
  const QString age = defaults().stringForKey(kAppNewAge);
  if (age.isEmpty() || age == "10") return QStringLiteral("all");
  return age;
}

void QivConfigUtil::updateLocalCacheAge(qint64 age) {
  defaults().setString(age < 0 ? QStringLiteral("-1") : QString::number(age), kAppNewAge);
}

QString QivConfigUtil::getDefaultImageNameForBaby() {
  // A missing gender is tested apart from the codes so that it yields the boy's picture; a stored
  // code other than 1 or 2 yields an empty name, and getDefaultImageForBaby() then returns a null
  // image.
  if (!defaults().contains(kKidGender)) return QStringLiteral("boyIcon");
  switch (defaults().integerForKey(kKidGender)) {
    case 1: return QStringLiteral("boyIcon");
    case 2: return QStringLiteral("girlIcon");
    default: return {};
  }
}

QImage QivConfigUtil::getDefaultImageForBaby() {
  const QString name = getDefaultImageNameForBaby();
  if (name.isEmpty()) return {};
  return UIImage::named(name).toImage();
}

// Exchanges the two gender codes for data marked with version "2": "1" becomes "2", and anything
// else, a missing value included, becomes "1". The version mark is not changed here, so a second
// call under the same mark would turn the codes back; the caller must see to it that this runs
// once.
void QivConfigUtil::fixKidGenderBeforeVersion1_2() {
  if (defaults().stringForKey(kWLDBVersion) != "2") return;
  const bool wasBoy = defaults().stringForKey(kKidGender) == "1";
  defaults().setString(wasBoy ? QStringLiteral("2") : QStringLiteral("1"), kKidGender);
}

// --- switches --------------------------------------------------------------------

bool QivConfigUtil::getChangeSureParents() { return defaults().stringForKey(kChangeSureParents) != "0"; }
// Like the switch above, this one is on until "0" is stored, since a missing key does not equal
// "0".
bool QivConfigUtil::getChangeBrevinMusic() { return defaults().stringForKey(kChangeBrevinMusic) != "0"; }

// Written as the text "1" or "0" because the getter compares text.
void QivConfigUtil::updateChangeSureParents(bool on) {
  defaults().setString(on ? QStringLiteral("1") : QStringLiteral("0"), kChangeSureParents);
  defaults().synchronize();
}

void QivConfigUtil::updateChangeBrevinMusic(bool on) {
  defaults().setString(on ? QStringLiteral("1") : QStringLiteral("0"), kChangeBrevinMusic);
  defaults().synchronize();
}

bool QivConfigUtil::getSettingMoreSwitch() { return defaults().boolForKey(kSettingMoreSwitch); }
void QivConfigUtil::setSettingMoreSwitch(bool on) { defaults().setBool(on, kSettingMoreSwitch); }

// --- device, network and cache services -------------------------------------------

bool QivConfigUtil::NotReachable() {
  return Reachability::currentStatus() == Reachability::Status::NotReachable;
}
// True for every status other than NotReachable. The status is read anew on each call, so two
// calls in a row may differ.
bool QivConfigUtil::HasReachable() { return !NotReachable(); }
bool QivConfigUtil::ReachableViaWiFi() {
  return Reachability::currentStatus() == Reachability::Status::ReachableViaWiFi;
}
bool QivConfigUtil::ReachableViaWWAN() {
  return Reachability::currentStatus() == Reachability::Status::ReachableViaWWAN;
}

void QivConfigUtil::ToastNotification(const QString& text, QWidget* view, bool loading, bool isBottom) {
  if (Dispatch::isMainThread()) {
    NotificationBar::show(view, text, loading, isBottom);
    return;
  }
  // The widget may be destroyed before the queued function runs; the guarded pointer is then null
  // and the message is dropped.
  QPointer<QWidget> target(view);
  Dispatch::main([target, text, loading, isBottom] {
    if (target) NotificationBar::show(target, text, loading, isBottom);
  });
}

quint64 QivConfigUtil::getFreeDiskspace() {
  QString error;
  const std::optional<qint64> free = DeviceInfo::freeDiskBytes(documentDirectory(), &error);
  if (!free) {
    qCWarning(lcStore).noquote()
        << QStringLiteral("Error Obtaining System Memory Info: Domain = %1, Code = %2")
               .arg(error)
               .arg(0);
    return 0;
  }
  // Compared before subtracting, because an unsigned difference would wrap to a huge number: 60
  // MiB free gives 10 MiB, 40 MiB gives 0.
  return quint64(*free) > kFreeSpaceReserve ? quint64(*free) - kFreeSpaceReserve : 0;
}

// Adds up file sizes through all subfolders. A folder that is missing or cannot be read is logged
// and counts as 0, and the sum goes on without it.
qint64 QivConfigUtil::fileSizeForDir(const QString& path) {
  QDir dir(path);
  if (!dir.exists() || !dir.isReadable()) {
    qCWarning(lcStore) << "cannot list folder" << path;
    return 0;
  }
  qint64 total = 0;
  const QFileInfoList entries =
      dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& e : entries) {
    // Links to folders are not entered, since one that points back to a parent would make the
    // recursion endless.
    if (e.isDir() && !e.isSymLink())
      total += fileSizeForDir(e.absoluteFilePath());
    else
      total += e.size();
  }
  return total;
}

// Rounds to whole K, then shows one decimal from 1024 K on: 1572864 bytes give "1.5M". Just below
// the threshold, 1048575 bytes round up to "1024K".
QString QivConfigUtil::lyricCacheSizeText(qint64 bytes) {
  const double k = double(bytes) / 1024.0;
  if (k < 1024) return QString::asprintf("%.0fK", k);
  return QString::asprintf("%.1fM", k / 1024.0);
}

// Cuts off instead of rounding, unlike lyricCacheSizeText(): 1023 bytes give "0K" and 1572864 give
// "1M". A negative size is raised to 0 before the unsigned conversion, which would otherwise make
// it enormous.
QString QivConfigUtil::cacheSizeText(qint64 bytes) {
  const quint64 b = quint64(qMax<qint64>(bytes, 0));
  if (b < 1048576) return QStringLiteral("%1K").arg(b / 1024);
  return QStringLiteral("%1M").arg(b / 1024 / 1024);
}

QString QivConfigUtil::getLyricCacheSize() {
  return lyricCacheSizeText(fileSizeForDir(QivFileUtil::lyricsDirectory()));
}

QString QivConfigUtil::getCacheSize() {
  // A loader of its own: the disk cache is the same folder, and this may run
  // on any thread.
  const ImageLoader images;
  return cacheSizeText(fileSizeForDir(QivFileUtil::lyricsDirectory()) + images.diskCacheSize());
}

// Removes the folder itself along with its contents; until it exists again, getLyricCacheSize()
// counts 0.
void QivConfigUtil::clearLyricCache() {
  QDir dir(QivFileUtil::lyricsDirectory());
  if (!dir.exists()) return;
  if (dir.removeRecursively())
    qCInfo(lcStore) << "清空缓存音频文件成功!!!";
  else
    qCWarning(lcStore) << "cannot remove the lyrics folder" << dir.path();
}

QString QivConfigUtil::documentDirectory() { return Paths::documents(); }

QString QivConfigUtil::getAppVersion() { return QStringLiteral(WENLO_APP_VERSION); }

QString QivConfigUtil::getSystemVersion() { return DeviceInfo::systemVersion(); }

QString QivConfigUtil::getUserAgent() { return DeviceIdentity::userAgentText(); }

QString QivConfigUtil::getPinyinFirstLetter(const QString& name) { return PinyinHelper::getPinyinFirstLetter(name); }

// Maps "name/ipv4" or "name/ipv6" to an address for the interfaces that are up. When one interface
// has several addresses of a kind, the last one listed stays.
std::optional<QVariantMap> QivConfigUtil::getIPAddresses() {
  QVariantMap addresses;
  const QList<NetworkInterfaceInfo> all = DeviceInfo::interfaces();
  for (const NetworkInterfaceInfo& iface : all) {
    if (!iface.isUp) continue;
    const QString mobileName = DeviceInfo::mobileNameOf(iface, all);
    for (QHostAddress a : iface.addresses) {
      const auto proto = a.protocol();
      if (proto != QAbstractSocket::IPv4Protocol && proto != QAbstractSocket::IPv6Protocol) continue;
      // Clearing the scope turns "fe80::1%en0" into "fe80::1"; the loop takes a copy of the
      // address so that it can be changed.
      a.setScopeId(QString());
      const QString kind = proto == QAbstractSocket::IPv4Protocol ? "ipv4" : "ipv6";
      addresses.insert(iface.name + "/" + kind, a.toString());
      // The address is also entered under the mobile name, since getIPAddress() looks only for en0
      // and pdp_ip0.
      if (mobileName != iface.name) addresses.insert(mobileName + "/" + kind, a.toString());
    }
  }
  if (addresses.isEmpty()) return std::nullopt;
  return addresses;
}

// The interface outranks the address family: preferIPv4 only changes the order within each
// interface. Even when IPv6 is preferred, an IPv4 address on en0 is chosen before an IPv6 one on
// pdp_ip0.
QString QivConfigUtil::getIPAddress(bool preferIPv4) {
  static const QStringList v4first = {"en0/ipv4", "en0/ipv6", "pdp_ip0/ipv4", "pdp_ip0/ipv6"};
  static const QStringList v6first = {"en0/ipv6", "en0/ipv4", "pdp_ip0/ipv6", "pdp_ip0/ipv4"};
  const QVariantMap addresses = getIPAddresses().value_or(QVariantMap());
  qCDebug(lcStore) << "addresses:" << addresses;
  for (const QString& key : preferIPv4 ? v4first : v6first) {
    const QString value = addresses.value(key).toString();
    if (!value.isEmpty()) return value;
  }
  return QStringLiteral("0.0.0.0");
}

// Gives the half hour that contains the present time: 14:10 gives "14:00~14:30" and 08:45 gives
// "08:30~09:00". The clock is read once, so that hour and minute belong to the same moment.
QString QivConfigUtil::timeIntervalHalfhour() {
  const QDateTime now = Clock::now();
  const QString hh = DateHelper::stringWithFormat(now, "HH");
  const int hour = now.time().hour();
  if (now.time().minute() < 30) return QStringLiteral("%1:00~%1:30").arg(hh);
  // The hour does not wrap at midnight: 23:45 gives "23:30~24:00".
  const int next = hour + 1;
  const QString nextText = next < 10 ? QStringLiteral("0%1").arg(next) : QString::number(next);
  return QStringLiteral("%1:30~%2:00").arg(hh, nextText);
}
