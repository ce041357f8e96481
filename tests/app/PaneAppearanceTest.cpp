// Appearance calls through the app's own containers: the head bar's tabs, the
// personal centre's stack and the square's stack, reached as a person does.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include "RunningAppFixture.h"
#include "account/SettingViewController.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "catalog/MoreStoriesViewController.h"
#include "messages/PublicMessageViewController.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/WebView.h"
#include "store/QivConfigUtil.h"
#include "study/ChildrenBookViewController.h"
#include "study/MyStudyViewController.h"
#include "web/SquareViewController.h"
#include "web/TopAtvViewController.h"
#include "TestSettings.h"

namespace {

bool isTime(const QString& text) {
  return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid();
}

class PaneAppearanceTest : public RunningAppTest {};

}  // namespace

// Only the chosen tab's pane is shown; the one it replaces hears that it
// disappears, the chosen one that it appears.
TEST_F(PaneAppearanceTest, TabsShowOnePaneAndHideTheOthersWithTheirAppearanceCalls) {
  AppDelegate* hub = runApp();
  HeadViewController* bar = hub->headVC;
  // A normal start opens on the store front.
  ASSERT_TRUE(bar->moreStoriesViewController);
  EXPECT_EQ(shownTabPanes(), QList<ViewController*>{bar->moreStoriesViewController.data()});
  EXPECT_TRUE(bar->moreStoriesViewController->isVisible());
  EXPECT_FALSE(hub->bodyVC->isVisible());

  SquareViewController* square = openSquare();
  ASSERT_TRUE(square);
  EXPECT_EQ(shownTabPanes(), QList<ViewController*>{square});
  EXPECT_TRUE(square->isVisible());
  EXPECT_FALSE(bar->moreStoriesViewController->isAppearing());

  bar->mineBtn->sendActionsForEvent();
  EXPECT_EQ(shownTabPanes(), QList<ViewController*>{hub->psstackedVC.data()});
  EXPECT_TRUE(hub->bodyVC->isVisible());
  EXPECT_FALSE(square->isAppearing());

  // A screen pushed over the root screen takes the shown tab off screen.
  SettingViewController* centre = openCentre();
  ASSERT_TRUE(centre);
  EXPECT_FALSE(hub->bodyVC->isAppearing());
  centre->closeBtnClick();
  EXPECT_TRUE(waitUntil([&] { return hub->bodyVC->isVisible(); }, 5000));
  EXPECT_FALSE(square->isAppearing());
}

// 我的 → the child's picture → 消息中心 → 公共消息, then away: the announcements
// count is cleared and the read time stored, by a tap on the dimmed area as
// well as by closing the centre over the list.
TEST_F(PaneAppearanceTest, LeavingTheAnnouncementsInTheCentreMarksThemRead) {
  runApp();
  for (bool byClosingTheCentre : {false, true}) {
    SCOPED_TRACE(byClosingTheCentre);
    defaults().setString(QStringLiteral("2"), k(QivConfigUtil::kNotifitionCountForPublic));
    defaults().removeObjectForKey(k(QivConfigUtil::kReadTimeForPublic));
    SettingViewController* centre = openCentre();
    ASSERT_TRUE(centre);
    tapMessageRow(centre, 0);
    auto* list = qobject_cast<PublicMessageViewController*>(centre->psstackedVC->topViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(waitUntil([&] { return list->isVisible(); }, 5000));
    EXPECT_EQ(defaults().stringForKey(k(QivConfigUtil::kNotifitionCountForPublic)), QStringLiteral("2"));
    if (byClosingTheCentre) {
      centre->closeBtnClick();
      ASSERT_TRUE(waitUntil([&] { return app()->mainController->topViewController() == app()->homeVC; }, 5000));
    } else {
      ASSERT_TRUE(tapDimmingLayer(centre->psstackedVC));
      centre->closeBtnClick();
    }
    EXPECT_EQ(defaults().stringForKey(k(QivConfigUtil::kNotifitionCountForPublic)), QStringLiteral("0"));
    EXPECT_TRUE(isTime(defaults().stringForKey(k(QivConfigUtil::kReadTimeForPublic))));
    waitUntil([&] { return app()->homeVC->isVisible(); }, 5000);
  }
}

// 我的 → the child's picture → 消息中心 → 系统通知: the notices page clears their count.
TEST_F(PaneAppearanceTest, OpeningTheSystemNoticesInTheCentreClearsTheirCount) {
  QivConfigUtil::setSettingMoreSwitch(true);
  defaults().setString(QStringLiteral("3"), k(QivConfigUtil::kNotifitionCountForSystem));
  runApp();
  SettingViewController* centre = openCentre();
  ASSERT_TRUE(centre);
  tapMessageRow(centre, 1);
  auto* notices = qobject_cast<TopAtvViewController*>(centre->psstackedVC->topViewController());
  ASSERT_NE(notices, nullptr);
  EXPECT_EQ(notices->titleStr, QStringLiteral("系统通知"));
  EXPECT_EQ(defaults().stringForKey(k(QivConfigUtil::kNotifitionCountForSystem)), QStringLiteral("0"));
  EXPECT_TRUE(isTime(defaults().stringForKey(k(QivConfigUtil::kReadTimeForSystem))));
}

// 广场 → an activity tile; the user goes to 我的, logs in there, and comes
// back: the page shows again and loads with the token.
TEST_F(PaneAppearanceTest, AnActivityPageOnTheSquareTakesTheTokenWhenItShowsAgain) {
  QivConfigUtil::setSettingMoreSwitch(true);
  AppDelegate* hub = runApp();
  SquareViewController* square = openSquare();
  ASSERT_TRUE(square);
  tapTile(square, 6);
  auto* page = qobject_cast<TopAtvViewController*>(square->psstackedVC->topViewController());
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(waitUntil([&] { return page->isLoad; }, 20000));
  EXPECT_TRUE(page->isVisible());
  EXPECT_TRUE(page->loginOKUrlStr.contains(QStringLiteral("&token=&")));

  hub->headVC->mineBtn->sendActionsForEvent();
  EXPECT_FALSE(page->isAppearing());
  signIn();
  hub->headVC->squareBtn->sendActionsForEvent();
  EXPECT_TRUE(page->isVisible());
  EXPECT_TRUE(page->loginOKUrlStr.contains(QStringLiteral("&token=sandbox-demo-token&")));
}

// 广场 → Pagoro → 我的书房: leaving the own room archives it, and offline the
// room shows the archived books.
TEST_F(PaneAppearanceTest, TheOwnStudyRoomIsArchivedWhenLeftAndShownOffline) {
  signIn();
  runApp();
  SquareViewController* square = openSquare();
  ASSERT_TRUE(square);
  tapTile(square, int(square->listArray.size()) - 1);
  auto* entry = qobject_cast<ChildrenBookViewController*>(square->psstackedVC->topViewController());
  ASSERT_NE(entry, nullptr);
  auto* myRoom = entry->view()->findChild<Button*>(QStringLiteral("myRoomBtn"));
  ASSERT_NE(myRoom, nullptr);
  myRoom->sendActionsForEvent();
  auto* room = qobject_cast<MyStudyViewController*>(square->psstackedVC->topViewController());
  ASSERT_NE(room, nullptr);
  ASSERT_TRUE(waitUntil([&] { return !room->isLoading && !room->bookListArray.isEmpty(); }, 10000));
  const QVariantList shown = room->bookListArray;
  ASSERT_TRUE(tapDimmingLayer(square->psstackedVC));
  ASSERT_TRUE(waitUntil([] { return QFile::exists(MyStudyViewController::archivePath()); }, 5000));

  Reachability::setStatusOverride(Reachability::Status::NotReachable);
  myRoom->sendActionsForEvent();
  auto* offline = qobject_cast<MyStudyViewController*>(square->psstackedVC->topViewController());
  ASSERT_NE(offline, nullptr);
  EXPECT_FALSE(offline->isNet);
  EXPECT_EQ(offline->bookListArray, shown);
}
