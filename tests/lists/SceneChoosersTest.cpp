// The two scene choosers of the scene shelf: the add-scene chooser and the
// more-scenes chooser, against the stand-in server's scenes and the real store.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QTest>

#include "SandboxServer.h"
#include "TestHome.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "lists/MoreSceneViewController.h"
#include "lists/addSceneViewController.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "store/QivDBUtil.h"
#include "views/ScrollViewDelay.h"
#include "views/TapSeriesGuard.h"

namespace {

// Turns the event loop for at least ms milliseconds, so timers, replies and animations can go on
// while the test waits. It returns on time alone and checks no condition; waitUntil() is the
// choice where there is one to wait for.
void settle(int ms = 300) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents() called outside a running event loop leaves deleteLater() objects pending, so
    // their delete events are sent by hand. Without this, widgets dropped during a test would stay
    // around and could still be found by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

ScenePtr stored(const QString& id, const QString& name) {
  auto s = std::make_shared<Scene>();
  s->sceneId = id;
  s->sceneName = name;
  return s;
}

}  // namespace

// Runs the choosers inside the app's real controller tree, talking to a server of the test's own.
// Googletest makes a new fixture object for each test, so the server member and what it recorded
// do not carry over, while the static overrides do and have to be undone in TearDown().
class SceneChoosersTest : public HomeTest {
 protected:
  void SetUp() override {
    AppDelegate::resetShared();
    ImageLoader::resetShared();
    Analytics::reset();
    Animator::setSpeedFactor(0.1);
    // The server has to be running before its address is handed to the hub below.
    ASSERT_TRUE(server.start());
    AppDelegate* hub = AppDelegate::shared();
    hub->selectedAPIURL = server.apiUrl();
    // Both overrides keep the outcome independent of the network state of the machine that runs
    // the test.
    HttpClient::setReachableOverride(true);
    Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
    hub->window = new Window();
    hub->buildRootControllers();
    hub->window->setRootViewController(hub->homeVC);
    hub->window->makeKeyAndVisible();
    // The returned view is dropped; the call is there so that the pane's view exists before a test
    // posts to it or appends scenes.
    hub->bodyVC->view();
  }
  void TearDown() override {
    // Taken before resetShared(), as the pointer is read through the hub. QPointer turns null if
    // the window dies on the way, and the delete below then does nothing.
    QPointer<Window> window = AppDelegate::shared()->window;
    HttpClient::managerForCurrentThread()->clearConnectionCache();
    HttpClient::setReachableOverride(std::nullopt);
    Reachability::setStatusOverride(std::nullopt);
    server.stop();
    // Background jobs may still use the hub, so they are waited for before it is reset.
    Dispatch::waitForGlobal();
    AppDelegate::resetShared();
    delete window.data();
    Animator::setSpeedFactor(1.0);
    Analytics::reset();
  }
  // The more-scenes chooser pushed on the mine stack, its scenes arrived.
  MoreSceneViewController* chooser() {
    // Opens the chooser by the notification the add-scene chooser posts, so the push goes through
    // the app's own handler. The result is null when something else is on top, hence the callers'
    // ASSERT_NE.
    NotificationCenter::defaultCenter().post(Notifications::addNomalScene);
    auto* c = qobject_cast<MoreSceneViewController*>(AppDelegate::shared()->psstackedVC->topViewController());
    if (!c) return nullptr;
    // A timeout is not reported here: the caller gets a chooser with an empty sceneArray.
    waitUntil([c] { return !c->sceneArray.isEmpty(); }, 8000);
    settle(100);
    return c;
  }
  QList<QVariantMap> statEvents(const QString& event) {
    QList<QVariantMap> out;
    for (const QVariantMap& e : server.events())
      if (e.value(QStringLiteral("event")).toString() == event) out << e;
    return out;
  }
  SandboxServer server;
};

// --- the add-scene chooser ----------------------------------------------------------------------------

TEST_F(SceneChoosersTest, EachButtonPostsItsChoiceOnceAndAnOutsideTouchNothing) {
  QStringList posted;
  QObject observer;
  for (NotificationName name : {Notifications::addNomalScene, Notifications::addCustomScene})
    NotificationCenter::defaultCenter().addObserver(&observer, name,
                                                    [&posted](const Notification& n) { posted << n.name; });
  // The pane's own handlers would open screens; only the posts matter here.
  AppDelegate::shared()->bodyVC->removeObservers();

  addSceneViewController chooser;
  chooser.view();
  EXPECT_EQ(chooser.view()->size(), QSize(1024, 768));
  EXPECT_EQ(chooser.showView->frame(), QRect(299, 223, 426, 322));
  chooser.touchBeganAt(QPointF(400, 240));  // on the panel, above the buttons
  // QRect(299, 223, 426, 322) spans x 299 to 724 and y 223 to 544, so this is its bottom right
  // corner.
  chooser.touchBeganAt(QPointF(724, 544));  // inside the panel's last point
  EXPECT_TRUE(posted.isEmpty());
  chooser.nomalSceneBtn->sendActionsForEvent();
  EXPECT_EQ(posted, QStringList{QStringLiteral("addNomalScene")});
  chooser.customSceneBtn->sendActionsForEvent();
  EXPECT_EQ(posted, (QStringList{QStringLiteral("addNomalScene"), QStringLiteral("addCustomScene")}));

  addSceneViewController outside;
  outside.view();
  outside.touchBeganAt(QPointF(299, 300));  // on the panel's left edge: outside
  outside.touchBeganAt(QPointF(100, 100));
  EXPECT_EQ(posted.size(), 2);
}

// --- the more-scenes chooser ------------------------------------------------------------------------

TEST(MoreSceneAgeLabel, FromAndToAges) {
  // A lower age of -1 is written as a word in place of the number, and 12 to 16 becomes the
  // open-ended 12岁+ with the upper age dropped.
  EXPECT_EQ(MoreSceneViewController::ageLabelText(QStringLiteral("3"), QStringLiteral("6")), QStringLiteral("3-6岁"));
  EXPECT_EQ(MoreSceneViewController::ageLabelText(QStringLiteral("-1"), QStringLiteral("3")), QStringLiteral("胎宝宝-3岁"));
  EXPECT_EQ(MoreSceneViewController::ageLabelText(QStringLiteral("12"), QStringLiteral("16")), QStringLiteral("12岁+"));
}

// Two scenes are stored before the chooser opens. The server lists them first, so tiles 0 and 1
// are the marked ones and have no check box.
TEST_F(SceneChoosersTest, GridMarksStoredScenesAndChecksTheOthers) {
  QivDBUtil::addSceneList({stored("101", QStringLiteral("起床啦")), stored("102", QStringLiteral("吃饭时间"))});
  MoreSceneViewController* c = chooser();
  ASSERT_NE(c, nullptr);
  const int n = c->sceneArray.size();
  ASSERT_GE(n, 11);
  EXPECT_EQ(server.lastCall(QStringLiteral("wenlo.getAudioScenes"))->param("age"), QStringLiteral("all"));
  // Five tiles a row, 200 high; adding 4 before the integer division rounds up. With 11 scenes, 15
  // / 5 gives 3 rows and a height of 600.
  EXPECT_EQ(c->moreSceneView->contentSize().height(), ((n + 4) / 5) * 200.0);
  // sceneCount holds the scenes that can still be checked, and select-all compares against it
  // rather than against n.
  EXPECT_EQ(c->sceneCount, n - 2);
  EXPECT_EQ(c->checkBoxAt(0), nullptr);
  EXPECT_EQ(c->checkBoxAt(1), nullptr);
  QWidget* grid = c->moreSceneView->contentView();
  EXPECT_NE(grid->findChild<QWidget*>(QStringLiteral("selectedBefore_0")), nullptr);
  EXPECT_FALSE(grid->findChild<Button*>(QStringLiteral("scenePicture_0"))->isUserInteractionEnabled());
  // Index 7 is column 2 of the second row: x = 35 + 310 = 345, and y = 240 is one row of 200 below
  // the first row's 40.
  EXPECT_EQ(grid->findChild<Button*>(QStringLiteral("scenePicture_7"))->frame(), QRect(35 + 155 * 2, 240, 120, 120));
  EXPECT_EQ(grid->findChild<Label*>(QStringLiteral("sceneAge_5"))->text(),
            MoreSceneViewController::ageLabelText(c->sceneArray[5]->ageFrom, c->sceneArray[5]->ageTo));
  EXPECT_TRUE(c->selectAllBtn->isEnabled());

  c->selectAllScene(c->selectAllBtn);
  EXPECT_TRUE(c->selectAllBtn->isSelected());
  EXPECT_EQ(c->sceneIndexSet.size(), n - 2);
  c->checkBoxAction(c->checkBoxAt(4));
  EXPECT_FALSE(c->selectAllBtn->isSelected());
  EXPECT_FALSE(c->sceneIndexSet.contains(4));
  // Scene 4 was the only one missing, so checking it fills the set again and select-all comes back
  // by itself.
  c->selectTheScene(grid->findChild<Button*>(QStringLiteral("scenePicture_4")));  // the picture checks too
  EXPECT_TRUE(c->checkBoxAt(4)->isSelected());
  EXPECT_TRUE(c->selectAllBtn->isSelected());
  // Pressed while selected, the button clears every check instead of setting them.
  c->selectAllScene(c->selectAllBtn);
  EXPECT_TRUE(c->sceneIndexSet.isEmpty());
  EXPECT_FALSE(c->checkBoxAt(4)->isSelected());
}

TEST_F(SceneChoosersTest, ConfirmingAppendsStoresAndRecordsTheCheckedScenes) {
  BodyViewController* body = AppDelegate::shared()->bodyVC;
  body->appendScene(stored("07ab", QStringLiteral("我的场景")));
  MoreSceneViewController* c = chooser();
  ASSERT_NE(c, nullptr);
  // Checked out of order on purpose: the scenes must be added in grid order 2, 3, 5, not in the
  // order of the taps.
  for (int i : {5, 2, 3}) c->checkBoxAction(c->checkBoxAt(i));
  const QList<ScenePtr> expected{c->sceneArray[2], c->sceneArray[3], c->sceneArray[5]};
  c->addAllBtnClick(c->addAllBtn);
  settle(300);
  EXPECT_EQ(AppDelegate::shared()->psstackedVC->topViewController(), static_cast<ViewController*>(body));
  // One scene was in the pane before, so the three new ones sit at positions 1 to 3; mid(1) skips
  // the old one.
  ASSERT_EQ(body->sceneArray.size(), 4);
  EXPECT_EQ(body->sceneArray.mid(1), expected);
  EXPECT_EQ(body->sceneNameArray.size(), 4);
  EXPECT_EQ(body->sceneNameArray[3]->text(), expected[2]->sceneName);
  for (const ScenePtr& s : expected) EXPECT_TRUE(QivDBUtil::isScene(s));
  // The statistics are sent asynchronously, so the store can be checked at once but these have to
  // be waited for.
  ASSERT_TRUE(waitUntil([&] { return statEvents("create_scene").size() == 3; }));
  // One record per scene; they travel as separate requests, so in any order.
  QMap<QString, QString> referById;
  for (const auto& e : statEvents("create_scene")) referById.insert(e.value("obj_id").toString(), e.value("refer").toString());
  for (const ScenePtr& s : expected)
    EXPECT_EQ(referById.value(s->sceneId), QStringLiteral("standard_%1").arg(s->sceneId)) << s->sceneId.toStdString();
}

TEST_F(SceneChoosersTest, NothingCheckedOrCancelledAddsNothing) {
  MoreSceneViewController* c = chooser();
  ASSERT_NE(c, nullptr);
  // With no box checked, confirming shows the hint and keeps the chooser on the stack.
  c->addAllBtnClick(c->addAllBtn);
  ProgressHUD* hud = ProgressHUD::HUDForView(c->view());
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(hud->labelText(), QStringLiteral("没有可添加的场景"));
  EXPECT_EQ(AppDelegate::shared()->psstackedVC->topViewController(), static_cast<ViewController*>(c));
  // No scene is stored in this test, so tile 0 does have a box. Cancelling has to drop the check
  // both in the pane and in the store.
  c->checkBoxAction(c->checkBoxAt(0));
  c->cancelAllBtnClick(c->cancelAllBtn);
  settle(300);
  EXPECT_TRUE(AppDelegate::shared()->bodyVC->sceneArray.isEmpty());
  EXPECT_TRUE(QivDBUtil::getScenesArray().isEmpty());
}

TEST_F(SceneChoosersTest, NonZeroRetcodeLeavesAnEmptyGrid) {
  server.setMisbehaviour(QStringLiteral("wenlo.getAudioScenes"), {.retcode = 9});
  // Not opened through chooser(), which would wait its full 8 seconds for scenes that do not come.
  NotificationCenter::defaultCenter().post(Notifications::addNomalScene);
  auto* c = qobject_cast<MoreSceneViewController*>(AppDelegate::shared()->psstackedVC->topViewController());
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(waitUntil([&] { return server.lastCall(QStringLiteral("wenlo.getAudioScenes")).has_value(); }));
  // The wait above only proves that the request arrived. The pause lets the reply be handled,
  // since an empty grid checked earlier would prove nothing.
  settle(500);
  EXPECT_TRUE(c->sceneArray.isEmpty());
  EXPECT_TRUE(c->moreSceneView->contentView()->findChildren<Button*>().isEmpty());
  EXPECT_FALSE(c->selectAllBtn->isEnabled());
}

// A child's double tap on a box, or on the scene's picture, is one tap: the
// scene is checked once, not checked and unchecked. A tap after a pause
// unchecks it again.
TEST_F(SceneChoosersTest, ADoubleTapChecksASceneOnce) {
  AppDelegate::shared()->headVC->mineBtn->sendActionsForEvent();  // 我的: the mine stack on screen
  MoreSceneViewController* c = chooser();
  ASSERT_NE(c, nullptr);
  Window* window = AppDelegate::shared()->window;
  // The clicks below go through the window like real ones, so the stack's view must no longer be
  // guarded when they arrive.
  ASSERT_TRUE(waitUntil([] { return !TapSeriesGuard::isGuarding(AppDelegate::shared()->psstackedVC->view()); }, 5000));
  QWidget* grid = c->moreSceneView->contentView();
  for (const QString& name : {QStringLiteral("checkBox_2"), QStringLiteral("scenePicture_3")}) {
    SCOPED_TRACE(name.toStdString());
    auto* tapped = grid->findChild<Button*>(name);
    ASSERT_NE(tapped, nullptr);
    // The part after the underscore is the tile index: checkBox_2 gives 2. The two names use
    // different scenes, so the second round also starts unchecked.
    const int index = name.section(QLatin1Char('_'), 1).toInt();
    ASSERT_TRUE(window->isAncestorOf(tapped));
    const QPoint at = tapped->mapTo(window, tapped->rect().center());
    // Makes sure that nothing covers the button at this point; otherwise the click would land
    // elsewhere.
    ASSERT_EQ(window->childAt(at), tapped);
    // A double click brings a full first click before its second press. A box that toggled on both
    // would end up unchecked.
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(c->checkBoxAt(index)->isSelected());
    EXPECT_TRUE(c->sceneIndexSet.contains(index));
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_FALSE(c->checkBoxAt(index)->isSelected());
    EXPECT_FALSE(c->sceneIndexSet.contains(index));
  }
}
