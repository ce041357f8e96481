// Account, child and switch keys kept in the user defaults.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent>

#include "TestHome.h"
#include "app/AppDelegate.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "store/ConfigLogCapture.h"
#include "store/QivConfigUtil.h"

namespace {
using C = QivConfigUtil;
// Looks the store up on each call, so that a test can go on using ud() after resetStandard()
// without holding a reference from before.
UserDefaults& ud() { return UserDefaults::standard(); }

class ConfigAccountTest : public HomeTest {};

TEST_F(ConfigAccountTest, FreshHomeGivesTheDefaultsOfTheKeyTable) {
  // Dates below are counted from this fixed day: 2016-06-30 less four years gives the default
  // birthday 2012-06-30. The label is worked out from that default and says four years, while the
  // age parameter stays at 0.0 as long as no birthday is stored.
  Clock::setNow(QDateTime(QDate(2016, 6, 30), QTime(10, 0)));
  EXPECT_TRUE(C::isNotLogin());
  EXPECT_EQ(C::getToken(), "");
  EXPECT_EQ(C::getUserId(), "");
  EXPECT_EQ(C::getLoginType(), 0u);
  EXPECT_TRUE(C::getChangeSureParents());
  EXPECT_TRUE(C::getChangeBrevinMusic());
  EXPECT_FALSE(C::getSettingMoreSwitch());
  EXPECT_EQ(C::getLocalCacheAge(), "all");
  EXPECT_EQ(C::getBabyAge(), "0.0");
  EXPECT_EQ(C::getAgeLabelStringFromBirthDay(), "4岁");
  EXPECT_EQ(C::getBabyBirthday(), "2012-06-30");
  EXPECT_EQ(C::fourYearsAgoDate(), "2012-06-30");
  EXPECT_EQ(C::getDefaultImageNameForBaby(), "boyIcon");
  EXPECT_EQ(C::getDownloadLimitDayCount(), 0);
  // Reading writes nothing.
  EXPECT_TRUE(ud().allKeys().isEmpty()) << ud().allKeys().join(",").toStdString();
}

TEST_F(ConfigAccountTest, TokenAndUserIdAreStoredAndRemoved) {
  C::setToken("tok-1");
  C::setUserId("42");
  EXPECT_FALSE(C::isNotLogin());
  EXPECT_EQ(C::getToken(), "tok-1");
  EXPECT_EQ(ud().stringForKey("app_token"), "tok-1");
  EXPECT_EQ(ud().stringForKey("i_userid"), "42");
  // A null token takes the key out of the store; it does not leave an empty value behind, as the
  // contains() check shows.
  C::setToken(QString());
  EXPECT_TRUE(C::isNotLogin());
  EXPECT_FALSE(ud().contains("app_token"));
}

TEST_F(ConfigAccountTest, DeviceIdIsOneUpperCaseUuidEvenWhenAskedFromManyThreads) {
  QList<QFuture<QString>> asks;
  // The tasks ask while no id is stored yet. If making and storing the id were not one guarded
  // step, two threads could each make their own and the set below would hold more than one.
  for (int i = 0; i < 16; ++i) asks << QtConcurrent::run([] { return C::getDeviceId(); });
  QSet<QString> ids;
  // result() blocks until its task has finished, so no thread is still using the store when it is
  // reset further down.
  for (auto& f : asks) ids.insert(f.result());
  ASSERT_EQ(ids.size(), 1);
  const QString id = *ids.begin();
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                  .match(id)
                  .hasMatch())
      << id.toStdString();
  EXPECT_EQ(ud().stringForKey("qiv_device_id"), id);
  // It survives a restart and a log-out.
  UserDefaults::resetStandard();
  C::logout();
  EXPECT_EQ(C::getDeviceId(), id);
}

TEST_F(ConfigAccountTest, LogoutForgetsTheAccountAndTheChildButKeepsAgeAndDevice) {
  const QStringList gone = {"app_token", "i_userid", "i_username", "i_password", "i_email",
                            "i_headersmallurl", "i_headermiddleurl", "new_notification_num",
                            "nickname", "header_small", "header_middle", "upload_avatar_url",
                            "bindMobile", "kid_gender", "kid_nickname", "kid_small_img",
                            "kid_middle_img", "cachkey"};
  // For these keys it is enough that they are still present afterwards; the value is compared only
  // for the birthday.
  const QStringList kept = {"kid_birthday", "kid_age", "kid_birthday_year", "kid_birthday_month",
                            "kid_birthday_day", "app_new_age", "qiv_device_id", "user_login_type",
                            "change_sureparents", "setting_more_switch", "WLDBVersion",
                            "readTimeForPublic", "debugUrl"};
  // Each key gets a value of its own, so that a missing key afterwards can only have been removed
  // by the log-out. The settings with a meaningful value follow after this loop, or it would
  // overwrite the birthday with "v-kid_birthday".
  for (const QString& k : gone + kept) ud().setString("v-" + k, k);
  ud().setString("2015-01-01", "kid_birthday");
  // This key and download_limit_level are in neither list: a log-out does not remove them but sets
  // them to fixed values, here from 7 to 0 and from vip to nologin.
  ud().setString("7", "kid_id");
  ud().setString("vip", "download_limit_level");
  QFile icon(Paths::documentPath("userBabyIcon.png"));
  ASSERT_TRUE(icon.open(QIODevice::WriteOnly));
  icon.write("png");
  icon.close();

  QObject owner;
  int reloads = 0;
  NotificationCenter::defaultCenter().addObserver(&owner, Notifications::ReloadBabyInfo,
                                                  [&](const Notification& n) {
                                                    // Counted and not just noted, because one log-out
                                                    // must post the notice exactly once, and without a
                                                    // sender.
                                                    ++reloads;
                                                    EXPECT_EQ(n.object, nullptr);
                                                  });
  // Empties the queue just before the log-out, so the record found below can only come from it.
  Analytics::reset();
  C::logout();

  for (const QString& k : gone) EXPECT_FALSE(ud().contains(k)) << k.toStdString();
  for (const QString& k : kept) EXPECT_TRUE(ud().contains(k)) << k.toStdString();
  EXPECT_TRUE(C::isNotLogin());
  EXPECT_EQ(ud().stringForKey("kid_birthday"), "2015-01-01");
  EXPECT_EQ(ud().stringForKey("kid_id"), "0");
  EXPECT_EQ(ud().stringForKey("download_limit_level"), "nologin");
  // The count and label have to follow the level at once: nologin without any level tables gives
  // 30, the same as the first case of the day limit test below.
  EXPECT_EQ(ud().stringForKey("download_limit_day_count"), "30");
  EXPECT_EQ(ud().stringForKey("download_limit_level_label"), "未登录");
  EXPECT_EQ(C::getDefaultImageNameForBaby(), "boyIcon");
  EXPECT_FALSE(QFile::exists(icon.fileName()));
  EXPECT_EQ(reloads, 1);
  bool reported = false;
  for (const QVariantMap& r : Analytics::pendingRecords())
    reported |= r.values().contains(QVariant("user_logout"));
  EXPECT_TRUE(reported);
  // clearUserInfo and clearBabyInfo flush the file: a fresh read sees the state.
  UserDefaults::resetStandard();
  EXPECT_TRUE(C::isNotLogin());
  EXPECT_EQ(ud().stringForKey("kid_id"), "0");
}

TEST_F(ConfigAccountTest, DayLimitFollowsTheLevelTablesOrTheLogInState) {
  struct Case {
    bool signedIn;
    QString level;
    QVariantMap limits, labels;
    QString count, label;
  };
  const QVariantMap limits{{"vip", "100"}, {"nologin", "5"}};
  const QVariantMap labels{{"vip", "会员"}};
  // Count and label are looked up separately. For nologin the limits table gives 5 while the
  // labels table has no entry, so the label falls back to the signed-out text. The level gold is
  // in neither table and gets the signed-in defaults, 50 and its label, although tables exist.
  const std::vector<Case> cases = {
      {false, "nologin", {}, {}, "30", "未登录"},
      {true, "plain", {}, {}, "50", "已登录"},
      {true, "vip", limits, labels, "100", "会员"},
      {false, "nologin", limits, labels, "5", "未登录"},
      {true, "gold", limits, labels, "50", "已登录"},
  };
  for (const Case& c : cases) {
    C::setToken(c.signedIn ? "t" : "");
    ud().setString(c.level, "download_limit_level");
    // An empty map in a case stands for a missing table, so an invalid value is passed and not an
    // empty map.
    ud().setObject(c.limits.isEmpty() ? QVariant() : QVariant(c.limits), "user_control_level_dict");
    ud().setObject(c.labels.isEmpty() ? QVariant() : QVariant(c.labels), "user_control_level_label_dict");
    C::updateDownloadLimitDayCount();
    EXPECT_EQ(ud().stringForKey("download_limit_day_count"), c.count) << c.level.toStdString();
    EXPECT_EQ(ud().stringForKey("download_limit_level_label"), c.label) << c.level.toStdString();
  }
  // Reads back as a number what the last case stored as text, so a case added at the end changes
  // the value expected here.
  EXPECT_EQ(C::getDownloadLimitDayCount(), 50);
}

TEST_F(ConfigAccountTest, SaveLoginTypeReachesTheHubAndTheStore) {
  C::saveLoginType(4);
  // The login type is kept twice, in the shared delegate and in the store, and both have to agree
  // after one call.
  EXPECT_EQ(AppDelegate::shared()->userLoginChanelType, 4u);
  EXPECT_EQ(ud().integerForKey("user_login_type"), 4);
  EXPECT_EQ(C::getLoginType(), 4u);
}

TEST_F(ConfigAccountTest, AgeParameterAndLabelTable) {
  Clock::setNow(QDateTime(QDate(2016, 6, 30), QTime(10, 0)));
  struct Case {
    const char* birthday;
    const char* age;
    const char* label;
  };
  // The figure after the point is a count of months and not a decimal: 2015-07-01 is one day short
  // of a year and gives 0.11, eleven months. Dates ahead count only months that are passed in
  // full, so 2016-11-30, exactly five months ahead, gives -0.4 and 2016-12-10 gives -0.5. Ten
  // years and three months still has a label, eleven years is an error. Text that is no date
  // counts as age zero.
  const Case cases[] = {
      {"2015-06-30", "1.0", "1岁"},
      {"2015-07-01", "0.11", "11个月"},
      {"2012-11-30", "3.7", "3岁7个月"},
      {"2006-03-30", "10.3", "10岁3个月"},
      {"2005-06-30", "11.0", "年龄出错（超过10岁）"},
      {"2016-06-30", "0.0", "未满月"},
      {"2016-06-01", "0.0", "未满月"},
      {"2016-05-30", "0.1", "1个月"},
      {"2016-11-30", "-0.4", "胎宝宝"},
      {"2016-12-10", "-0.5", "胎宝宝"},
      {"2017-05-10", "-0.10", "年龄错误（超出预产期）"},
      {"2017-06-10", "-0.11", "年龄出错（超出预产期）"},
      // More than a year ahead: one minus, never "-1.-2".
      {"2017-09-10", "-1.2", "年龄错误（超出预产期）"},
      {"2018-06-30", "-1.11", "年龄错误（超出预产期）"},
      {"not a date", "0.0", "未满月"},
      {"", "0.0", "未满月"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(C::getBabyAgeFromBirthDay(c.birthday), c.age) << c.birthday;
    ud().setString(c.birthday, "kid_birthday");
    EXPECT_EQ(C::getBabyAge(), c.age) << c.birthday;
    EXPECT_EQ(C::getAgeLabelStringFromBirthDay(), QString::fromUtf8(c.label)) << c.birthday;
    // The stored text comes back as it is, even when it is no date. An empty birthday stays empty
    // here, whereas a missing one gives the default of four years ago.
    EXPECT_EQ(C::getBabyBirthday(), c.birthday);
  }
}

TEST_F(ConfigAccountTest, SwitchTextsOnlyZeroTurnsASwitchOff) {
  const std::vector<std::pair<QVariant, bool>> cases = {
      {QVariant(), true}, {"1", true}, {"yes", true}, {"", true}, {"00", true}, {"0", false}, {0, false}};
  // The value is judged by its text: the number 0 reads as "0" and turns the switch off, while
  // "00" and an empty text leave it on. A missing key counts as on too.
  for (const auto& [value, on] : cases) {
    ud().setObject(value, "change_sureparents");
    ud().setObject(value, "change_brevinmusic");
    EXPECT_EQ(C::getChangeSureParents(), on) << value.toString().toStdString();
    EXPECT_EQ(C::getChangeBrevinMusic(), on) << value.toString().toStdString();
  }
  C::updateChangeSureParents(false);
  C::updateChangeBrevinMusic(true);
  UserDefaults::resetStandard();  // both are flushed at once
  // The switches are stored as the texts "0" and "1", not as booleans, and the file has to keep
  // that form.
  EXPECT_EQ(ud().objectForKey("change_sureparents"), QVariant("0"));
  EXPECT_EQ(ud().objectForKey("change_brevinmusic"), QVariant("1"));
  C::setSettingMoreSwitch(true);
  EXPECT_TRUE(C::getSettingMoreSwitch());
}

TEST_F(ConfigAccountTest, CatalogueAgeFilter) {
  // Values below zero are stored as -1, so -3 and -1 mean the same filter. At the other end 10
  // reads back as "all", the answer also given for an empty or a missing value.
  C::updateLocalCacheAge(-3);
  EXPECT_EQ(ud().stringForKey("app_new_age"), "-1");
  EXPECT_EQ(C::getLocalCacheAge(), "-1");
  C::updateLocalCacheAge(3);
  EXPECT_EQ(C::getLocalCacheAge(), "3");
  C::updateLocalCacheAge(10);
  EXPECT_EQ(C::getLocalCacheAge(), "all");
  ud().setString("", "app_new_age");
  EXPECT_EQ(C::getLocalCacheAge(), "all");
}

TEST_F(ConfigAccountTest, DefaultAvatarAndGenderRepair) {
  const std::vector<std::pair<QVariant, QString>> avatars = {
      {QVariant(), "boyIcon"}, {"1", "boyIcon"}, {"2", "girlIcon"}, {2, "girlIcon"}, {"3", ""}};
  // A missing gender counts as a boy, and 2 works as text or as a number. An unknown code gives an
  // empty name and no default picture.
  for (const auto& [gender, name] : avatars) {
    ud().setObject(gender, "kid_gender");
    EXPECT_EQ(C::getDefaultImageNameForBaby(), name) << gender.toString().toStdString();
  }
  // Only a database of version "2" had the codes the other way round.
  const std::vector<std::tuple<QString, QVariant, QString>> repairs = {
      {"2", "1", "2"}, {"2", "2", "1"}, {"2", QVariant(), "1"}, {"5", "1", "1"}, {"", "2", "2"}};
  // With version 2 the codes 1 and 2 change places and a missing gender becomes 1. With version 5,
  // or no version at all, the code stays as it was. Both keys are set anew for every case, so that
  // no case works on the result of the one before.
  for (const auto& [version, before, after] : repairs) {
    ud().setObject(version.isEmpty() ? QVariant() : QVariant(version), "WLDBVersion");
    ud().setObject(before, "kid_gender");
    C::fixKidGenderBeforeVersion1_2();
    EXPECT_EQ(ud().stringForKey("kid_gender"), after) << version.toStdString();
  }
}

TEST_F(ConfigAccountTest, DamagedUserDefaultsFileGivesTheDefaultsAndALoggedError) {
  // The path is taken first and the store dropped next, so that the damaged file written below is
  // what the next read loads.
  const QString file = ud().filePath();
  UserDefaults::resetStandard();
  QDir().mkpath(QFileInfo(file).absolutePath());
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[General\napp_token=\"unterminated\n\x01\x02\xff\xfe garbage = = =\n[\n");
  f.close();
  // Has to exist before the first read, because the error is logged while the file is being
  // loaded.
  ConfigLogCapture log;
  // The damaged text does contain an app_token line, yet nothing of it may be taken over as a
  // log-in.
  EXPECT_TRUE(C::isNotLogin());
  EXPECT_TRUE(C::getChangeSureParents());
  EXPECT_EQ(C::getLocalCacheAge(), "all");
  EXPECT_TRUE(log.contains("damaged")) << log.lines().join("\n").toStdString();
  // The store works again afterwards.
  C::setToken("t");
  // This update writes the file out at once, and the token set just before goes with it; the reset
  // then forces a read from disk.
  C::updateChangeSureParents(false);
  UserDefaults::resetStandard();
  EXPECT_EQ(C::getToken(), "t");
}
}  // namespace
