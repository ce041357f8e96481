#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "account/AgeFilterController.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "app/HomeViewController.h"
#include "app/NewFeatureViewController.h"
#include "app/StatusPollThread.h"
#include "catalog/SongListViewController.h"
#include "platform/Archiver.h"
#include "platform/UserDefaults.h"
#include "platform/sql/SqlDatabase.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/WebEngineLibrary.h"
#include "player/PlayViewController.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"

namespace {

const QStringList kSteps = {
    "poll interval and channel", "session analytics", "switches", "rating prompt",
    "child's sex code of older versions", "WeChat client", "share client platforms", "usage analytics",
    "install-tracking ping", "window", "first-launch mark", "download tasks", "categories list", "database",
    "controllers", "wenlo.preload", "saved categories", "wenlo.getCatList", "qiv.getMemberBasicInfo",
    "qiv.checkNewCount", "window shown", "push client", "remote notifications", "launching push",
    "request error observer", "rating prompt launch", "keyboard", "crash reporter", "status poll"};

UserDefaults& defaults() { return UserDefaults::standard(); }
QString k(const char* name) { return QString::fromLatin1(name); }

class StartupTest : public ShellTest {};

TEST_F(StartupTest, FirstStartRunsEveryStepInOrderAndOpensOnTheAgeScreen) {
  ASSERT_TRUE(app()->didFinishLaunchingWithOptions());
  EXPECT_EQ(startupSteps(), kSteps);
  EXPECT_TRUE(defaults().boolForKey(k(QivConfigUtil::kEverLaunched)));
  EXPECT_TRUE(defaults().boolForKey(k(QivConfigUtil::kFirstLaunch)));
  EXPECT_EQ(defaults().stringForKey(k(QivConfigUtil::kChangeSureParents)), "1");
  EXPECT_EQ(defaults().stringForKey(k(QivConfigUtil::kChangeBrevinMusic)), "1");
  EXPECT_NE(qobject_cast<NewFeatureViewController*>(app()->window->rootViewController()), nullptr);
  ASSERT_TRUE(app()->mainController);
  EXPECT_NE(qobject_cast<AgeFilterController*>(app()->mainController->viewControllers().value(0)), nullptr);
  EXPECT_EQ(app()->psstackedVC->rootViewController(), static_cast<ViewController*>(app()->bodyVC.data()));
  EXPECT_EQ(app()->intervalForMessageUpdate, 10);
  EXPECT_EQ(app()->channelNum, "App Store");
  EXPECT_TRUE(waitUntil([] { return StatusPollThread::runningCount() == 1; }, 3000));
  EXPECT_FALSE(app()->isOpenFromPush);
}

TEST_F(StartupTest, LaterStartsOpenOnTheRootScreenAndKeepTheSwitches) {
  defaults().setBool(true, k(QivConfigUtil::kEverLaunched));
  defaults().setBool(false, k(QivConfigUtil::kFirstLaunch));
  defaults().setString("0", k(QivConfigUtil::kChangeSureParents));
  ASSERT_TRUE(app()->didFinishLaunchingWithOptions());
  EXPECT_EQ(startupSteps(), kSteps);
  EXPECT_FALSE(defaults().boolForKey(k(QivConfigUtil::kFirstLaunch)));
  EXPECT_EQ(defaults().stringForKey(k(QivConfigUtil::kChangeSureParents)), "0");
  EXPECT_EQ(app()->mainController->viewControllers().value(0), static_cast<ViewController*>(app()->homeVC.data()));
}

// The launch screen's first frame comes before the root screen is made; the
// root screen is made during the launch screen's wait, without the screens it
// does not show (the now-playing view) and without the web engine.
TEST_F(StartupTest, TheRootScreenIsMadeDuringTheLaunchScreensWaitWithoutScreensItDoesNotShow) {
  defaults().setBool(true, k(QivConfigUtil::kEverLaunched));
  defaults().setBool(false, k(QivConfigUtil::kFirstLaunch));
  defaults().setString("0", k(QivConfigUtil::kChangeBrevinMusic));  // no jingle: the wait is 3.6 s
  ASSERT_TRUE(app()->didFinishLaunchingWithOptions());
  EXPECT_FALSE(app()->homeVC->isViewLoaded());
  ASSERT_TRUE(waitUntil([&] { return app()->homeVC->isViewLoaded(); }, 3000));
  EXPECT_EQ(app()->window->rootViewController(), static_cast<ViewController*>(app()->launchScreen.data()));
  ASSERT_TRUE(app()->playVC);
  EXPECT_FALSE(app()->playVC->isViewLoaded());
  EXPECT_EQ(WebEngineLibrary::pageCount(), 0);
  // The hand-over puts the prepared screen in place.
  ASSERT_TRUE(waitUntil([&] { return app()->window->rootViewController() == app()->mainController; }, 8000));
  EXPECT_TRUE(app()->homeVC->view()->isVisible());
}

TEST_F(StartupTest, AnUnfinishedFirstStartShowsTheAgeScreenAgain) {
  defaults().setBool(true, k(QivConfigUtil::kEverLaunched));
  defaults().setBool(true, k(QivConfigUtil::kFirstLaunch));
  app()->didFinishLaunchingWithOptions();
  auto* age = qobject_cast<AgeFilterController*>(app()->mainController->viewControllers().value(0));
  ASSERT_NE(age, nullptr);
  // Finishing it puts the root screen in its place.
  age->startUse();
  EXPECT_FALSE(defaults().boolForKey(k(QivConfigUtil::kFirstLaunch)));
  EXPECT_TRUE(waitUntil([&] { return app()->mainController->topViewController() == app()->homeVC; }, 3000));
}

TEST_F(StartupTest, SavedCategoriesAndTheChildsPictureComeBack) {
  const QVariantList cats{QVariantMap{{"cat_code", "12"}, {"cat_name", QStringLiteral("睡前故事")}},
                          QVariantMap{{"cat_code", "13"}, {"cat_name", QStringLiteral("儿歌")}}};
  ASSERT_TRUE(Archiver::archiveRootObject(QVariantMap{{"playlist", cats}},
                                          QivFileUtil::documentDirectory() + "/catlist.tmp"));
  defaults().setString("2", k(QivConfigUtil::kKidGender));
  app()->didFinishLaunchingWithOptions();
  EXPECT_EQ(app()->catListArray, cats);
  EXPECT_EQ(app()->babyIcon, UIImage::named("girlIcon").toImage());
}

TEST_F(StartupTest, ALaunchingPushIsRoutedOnlyAfterTheFirstStart) {
  const QVariantMap payload{{"objtype", "catlist"}, {"objid", "12"}, {"objname", QStringLiteral("睡前故事")}};
  const QVariantMap options{{QString::fromLatin1(AppDelegate::kRemoteNotificationKey), payload}};
  app()->didFinishLaunchingWithOptions(options);
  EXPECT_FALSE(app()->isOpenFromPush);
  EXPECT_TRUE(app()->psstackedVC->viewControllers().isEmpty());

  TearDown();
  SetUp();
  defaults().setBool(true, k(QivConfigUtil::kEverLaunched));
  defaults().setBool(false, k(QivConfigUtil::kFirstLaunch));
  app()->didFinishLaunchingWithOptions(options);
  EXPECT_TRUE(app()->isOpenFromPush);
  auto* pane = qobject_cast<SongListViewController*>(app()->psstackedVC->topViewController());
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->category, "12");
}

TEST_F(StartupTest, TheOldestStoresFeedbackIsCopiedOnce) {
  {
    SqlDatabase old(QivFileUtil::documentDirectory() + "/Feedback.db");
    ASSERT_TRUE(old.open());
    // The oldest versions kept it with a rollback journal.
    ASSERT_TRUE(old.executeStatements(
        "PRAGMA journal_mode=DELETE;"
        "CREATE TABLE Messages (inorout INTEGER, replyid TEXT, context TEXT, create_ts TEXT);"
        "INSERT INTO Messages VALUES (1, '', 'hello', '2013-05-01 10:00:00');"
        "INSERT INTO Messages VALUES (0, 'r1', 'welcome', '2013-05-01 10:05:00');"));
  }
  const QString legacy = QivFileUtil::documentDirectory() + "/Feedback.db";
  QFile legacyFile(legacy);
  ASSERT_TRUE(legacyFile.open(QIODevice::ReadOnly));
  const QByteArray legacyBytes = legacyFile.readAll();
  legacyFile.close();
  defaults().setString("1", k(QivConfigUtil::kWLDBVersion));
  app()->initDB();
  EXPECT_EQ(app()->preversion, "1");
  const auto messages = QivDBUtil::getMessageArray();
  ASSERT_EQ(messages.size(), 2);
  EXPECT_TRUE(appLog().contains("copy feedback success"));
  // The old file is only read: not a byte of it changes, and no log or index
  // file is left beside it.
  ASSERT_TRUE(legacyFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(legacyFile.readAll(), legacyBytes);
  EXPECT_FALSE(QFile::exists(legacy + "-wal"));
  EXPECT_FALSE(QFile::exists(legacy + "-shm"));

  // Any other stored version skips the copy.
  clearLog();
  app()->initDB();
  EXPECT_EQ(QivDBUtil::getMessageArray().size(), 2);
  EXPECT_FALSE(appLog().contains("copy feedback success"));
}

}  // namespace
