#pragma once
#include <QImage>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

class QWidget;

// Configuration and account state kept in the user defaults, and the small
// device, network and cache services every screen uses. Never instantiated.
// Every key of the account, the child, the switches and the device is named
// below; other parts read and write some of them directly.
class QivConfigUtil {
 public:
  QivConfigUtil() = delete;

  // --- keys -------------------------------------------------------------------
  // account
  static constexpr const char* kAppToken = "app_token";
  static constexpr const char* kUserId = "i_userid";
  static constexpr const char* kUserName = "i_username";
  static constexpr const char* kPassword = "i_password";
  static constexpr const char* kEmail = "i_email";
  static constexpr const char* kHeaderSmallUrl = "i_headersmallurl";
  static constexpr const char* kHeaderMiddleUrl = "i_headermiddleurl";
  static constexpr const char* kHeaderSmall = "header_small";
  static constexpr const char* kHeaderMiddle = "header_middle";
  static constexpr const char* kNickname = "nickname";
  static constexpr const char* kUploadAvatarUrl = "upload_avatar_url";
  static constexpr const char* kBindMobile = "bindMobile";
  static constexpr const char* kNewNotificationNum = "new_notification_num";
  static constexpr const char* kUserLoginType = "user_login_type";
  static constexpr const char* kDownloadLimitLevel = "download_limit_level";
  static constexpr const char* kDownloadLimitDayCount = "download_limit_day_count";
  static constexpr const char* kDownloadLimitLevelLabel = "download_limit_level_label";
  static constexpr const char* kUserControlLevelDict = "user_control_level_dict";
  static constexpr const char* kUserControlLevelLabelDict = "user_control_level_label_dict";
  // child
  static constexpr const char* kKidId = "kid_id";
  static constexpr const char* kKidNickname = "kid_nickname";
  static constexpr const char* kKidGender = "kid_gender";
  static constexpr const char* kKidBirthday = "kid_birthday";
  static constexpr const char* kKidBirthdayYear = "kid_birthday_year";
  static constexpr const char* kKidBirthdayMonth = "kid_birthday_month";
  static constexpr const char* kKidBirthdayDay = "kid_birthday_day";
  static constexpr const char* kKidAge = "kid_age";
  static constexpr const char* kKidSmallImg = "kid_small_img";
  static constexpr const char* kKidMiddleImg = "kid_middle_img";
  static constexpr const char* kAppNewAge = "app_new_age";
  // switches, start-up and device
  static constexpr const char* kChangeSureParents = "change_sureparents";
  static constexpr const char* kChangeBrevinMusic = "change_brevinmusic";
  static constexpr const char* kSettingMoreSwitch = "setting_more_switch";
  static constexpr const char* kEverLaunched = "everLaunched";
  static constexpr const char* kFirstLaunch = "firstLaunch";
  static constexpr const char* kLaunchAdDictionary = "launchAdDictionary";
  static constexpr const char* kWLDBVersion = "WLDBVersion";
  static constexpr const char* kDeviceId = "qiv_device_id";
  static constexpr const char* kDeviceToken = "qiv_device_token";
  static constexpr const char* kDeviceTokenStoreOk = "qiv_device_token_store_ok";
  static constexpr const char* kPushMsgLasterId = "qiv_push_msg_laster_id";
  static constexpr const char* kNotifitionCountForPublic = "notifitionCountForPublic";
  static constexpr const char* kNotifitionCountForSystem = "notifitionCountForSystem";
  static constexpr const char* kNotifitionCountForFeedback = "notifitionCountForFeedback";
  static constexpr const char* kReadTimeForPublic = "readTimeForPublic";
  static constexpr const char* kReadTimeForSystem = "readTimeForSystem";
  static constexpr const char* kReadTimeForFeedback = "readTimeForFeedback";
  static constexpr const char* kHotKeywordsArray = "hotKeywordsArray";
  static constexpr const char* kDebugUrl = "debugUrl";
  static constexpr const char* kServerFile = "server_file";
  static constexpr const char* kCachkey = "cachkey";

  // --- account ----------------------------------------------------------------
  static bool isNotLogin();
  static QString getToken();                 // "app_token", or ""
  // Empty removes the key. Another token than the one stored starts a new
  // family session (FamilySession::begin), as clearUserInfo does when it
  // removes one.
  static void setToken(const QString& token);
  static QString getUserId();                // "i_userid", or ""
  static void setUserId(const QString& userId);
  // "qiv_device_id": created once (an upper-case UUID) and kept for good.
  static QString getDeviceId();
  static void saveLoginType(quint64 channel);
  static quint64 getLoginType();
  static void clearUserInfo();
  static void clearBabyInfo();
  // Signs out locally: the account and child fields, the day limit, the
  // child's picture (the file and the one shown), "ReloadBabyInfo", and
  // "refreshWebForLogin" for the open pages. The family's session ends with
  // its token (FamilySession::begin), and with it the list of scanned books.
  static void logout();
  // Stores the token of a log-in or registration that has just succeeded;
  // an account still signed in is logged out first.
  static void signInWithToken(const QString& token);
  static void updateDownloadLimitDayCount();
  static qint64 getDownloadLimitDayCount();  // "download_limit_day_count" as a number, 0 when absent

  // --- child and age ----------------------------------------------------------
  static QString getBabyAgeFromBirthDay(const QString& birthday);
  static QString getBabyAge();
  static QString getAgeLabelStringFromBirthDay();
  static QString getBabyBirthday();
  static QString fourYearsAgoDate();
  static QString getLocalCacheAge();
  static void updateLocalCacheAge(qint64 age);
  // "girlIcon", "boyIcon" or "" for the stored gender code.
  static QString getDefaultImageNameForBaby();
  // The picture of that name (main thread: it is drawn by the UI kit).
  static QImage getDefaultImageForBaby();
  static void fixKidGenderBeforeVersion1_2();
  static QString getPinyinFirstLetter(const QString& name);
  static void filterAgeAfterRefresh() {}

  // --- switches ---------------------------------------------------------------
  static bool getChangeSureParents();
  static bool getChangeBrevinMusic();
  static void updateChangeSureParents(bool on);
  static void updateChangeBrevinMusic(bool on);
  static bool getSettingMoreSwitch();
  static void setSettingMoreSwitch(bool on);

  // --- device, network and cache services -------------------------------------
  static bool NotReachable();
  static bool HasReachable();
  static bool ReachableViaWiFi();
  static bool ReachableViaWWAN();
  // A transient bar with the text in view; shown on the main thread.
  static void ToastNotification(const QString& text, QWidget* view, bool loading, bool isBottom);
  // Usable free bytes: the free space of the documents folder's file system
  // less a 50 MiB reserve (0 when less is left or the query fails).
  static quint64 getFreeDiskspace();
  static qint64 fileSizeForDir(const QString& path);
  static QString getLyricCacheSize();
  static QString getCacheSize();
  static void clearLyricCache();
  static QString documentDirectory();
  static QString getAppVersion();
  static QString getSystemVersion();
  static QString getUserAgent();
  static QString getIPAddress(bool preferIPv4);
  static std::optional<QVariantMap> getIPAddresses();
  static QString timeIntervalHalfhour();

  // Texts of the cache sizes (also used by the tests of the thresholds).
  static QString lyricCacheSizeText(qint64 bytes);
  static QString cacheSizeText(qint64 bytes);
};
