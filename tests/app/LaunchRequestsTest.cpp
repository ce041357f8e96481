#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <limits>

#include "ShellFixture.h"
#include "app/AppDelegate.h"
#include "Utils/UIDeviceIdentifierAddition.h"
#include "app/StatusPollThread.h"
#include "messages/AlertPushMsg.h"
#include "platform/AppLifecycle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/XmlRpcConnectionManager.h"
#include "platform/ui/AlertView.h"
#include "store/QivConfigUtil.h"
#ifdef WENLO_HAVE_SANDBOX_SERVER
#include "SandboxServer.h"
#include "app/AppServiceKeys.h"
#include "TestSettings.h"
#endif

namespace {


QVariantMap preload(const QVariantMap& setting, const QVariantMap& product = {}, const QVariant& upgrade = {},
                    const QVariant& banners = {}, const QVariantList& pushes = {}) {
  QVariantMap r{{"setting", setting}, {"product_info", product}, {"push_msg", pushes}};
  if (upgrade.isValid()) r.insert("product_upgrade", upgrade);
  if (banners.isValid()) r.insert("ad", QVariantMap{{"home", banners}});
  return r;
}

AlertView* upgradeAlert() {
  for (AlertView* a : AlertView::visibleAlerts())
    if (a->title() == QStringLiteral("新版升级了")) return a;
  return nullptr;
}

class LaunchRequestsTest : public ShellTest {
 protected:
  int notices(const QString& name) { return counts.value(name); }
  void observe() {
    for (NotificationName n : {Notifications::RefreshAd, Notifications::HomeRemoteSwitch, Notifications::PlayRemoteSwitch})
      NotificationCenter::defaultCenter().addObserver(&owner, n, [this](const Notification& x) { ++counts[x.name]; });
  }
  QObject owner;
  QHash<QString, int> counts;
};

namespace {
// How many status requests the server has received so far.
int statusCalls(SandboxServer& server) {
  int n = 0;
  for (const SandboxCall& c : server.receivedCalls()) n += c.method == "qiv.checkNewCount";
  return n;
}
}  // namespace

TEST_F(LaunchRequestsTest, BannersAreAppendedAndAnnounced) {
  observe();
  app()->handlePreloadResult(preload({}, {}, {}, QVariantList{QVariantMap{{"aid", 1}, {"title", "a"}},
                                                               QVariantMap{{"aid", 2}, {"title", "b"}}}));
  ASSERT_EQ(app()->adArray.size(), 2);
  EXPECT_EQ(app()->adArray[1]->adId, 2);
  EXPECT_EQ(notices("RefreshAd"), 1);
  app()->handlePreloadResult(preload({}, {}, {}, QVariant::fromValue(nullptr)));
  EXPECT_EQ(app()->adArray.size(), 2);
  EXPECT_EQ(notices("RefreshAd"), 1);
  EXPECT_EQ(notices("HomeRemoteSwitch"), 2);
  EXPECT_EQ(notices("PlayRemoteSwitch"), 2);
}

TEST_F(LaunchRequestsTest, ANewIntervalRestartsTheOnePoll) {
  app()->setUpdateVIPStateTimer();
  QPointer<StatusPollThread> first = app()->updateVIPStatusTimer;
  app()->handlePreloadResult(preload({{"interval_time_msgupdate", 600000}}));  // 10 minutes already
  EXPECT_EQ(app()->updateVIPStatusTimer, first);
  for (const QVariant& v : {QVariant(0), QVariant(-5), QVariant()}) {
    app()->handlePreloadResult(preload({{"interval_time_msgupdate", v}}));
    EXPECT_EQ(app()->updateVIPStatusTimer, first);
  }
  app()->handlePreloadResult(preload({{"interval_time_msgupdate", 300000}}));
  EXPECT_EQ(app()->intervalForMessageUpdate, 5);
  ASSERT_TRUE(app()->updateVIPStatusTimer);
  EXPECT_NE(app()->updateVIPStatusTimer, first);
  EXPECT_EQ(app()->updateVIPStatusTimer->intervalMs(), 300000);
  EXPECT_TRUE(waitUntil([&] { return first.isNull(); }, 3000));
  EXPECT_TRUE(waitUntil([] { return StatusPollThread::runningCount() == 1; }, 3000));
}

TEST_F(LaunchRequestsTest, OnlyAFiniteIntervalIsTakenAndNeverBelowTenSeconds) {
  struct Case {
    QVariant value;
    double minutes;  // what the poll runs at afterwards
  };
  app()->intervalForMessageUpdate = 10;
  for (const Case& c : {Case{"inf", 10}, Case{"-inf", 10}, Case{"nan", 10}, Case{"1e400", 10},
                        Case{"abc", 10}, Case{1, 10000 / 60000.0}, Case{"9999.5", 10000 / 60000.0},
                        Case{120000, 2}, Case{"60000", 1}}) {
    app()->handlePreloadResult(preload({{"interval_time_msgupdate", c.value}}));
    EXPECT_DOUBLE_EQ(app()->intervalForMessageUpdate, c.minutes) << c.value.toString().toStdString();
    if (app()->updateVIPStatusTimer)
      EXPECT_EQ(app()->updateVIPStatusTimer->intervalMs(), qint64(c.minutes * 60000.0 + 0.5))
          << c.value.toString().toStdString();
  }
  // A value set in the hub that is not a number still gives a sane poll.
  app()->intervalForMessageUpdate = std::numeric_limits<double>::infinity();
  app()->setUpdateVIPStateTimer();
  ASSERT_TRUE(app()->updateVIPStatusTimer);
  EXPECT_EQ(app()->updateVIPStatusTimer->intervalMs(), 10 * 60000);
  app()->stopUpdateVIPStateTimer();
}

TEST_F(LaunchRequestsTest, APreloadAnswerInTheBackgroundStartsNoPoll) {
  struct BackToForeground {
    ~BackToForeground() { AppLifecycle::shared()->enterForeground(); }
  } restore;
  AppLifecycle::shared()->enterBackground();
  app()->applicationDidEnterBackground();
  ASSERT_TRUE(waitUntil([] { return StatusPollThread::runningCount() == 0; }, 3000));
  app()->handlePreloadResult(preload({{"interval_time_msgupdate", 300000}}));
  EXPECT_EQ(app()->intervalForMessageUpdate, 5);  // taken for the return
  QThread::msleep(100);
  QCoreApplication::processEvents();
  EXPECT_FALSE(app()->updateVIPStatusTimer);
  EXPECT_EQ(StatusPollThread::runningCount(), 0);
  AppLifecycle::shared()->enterForeground();
  app()->applicationWillEnterForeground();
  ASSERT_TRUE(app()->updateVIPStatusTimer);
  EXPECT_EQ(app()->updateVIPStatusTimer->intervalMs(), 300000);
  app()->stopUpdateVIPStateTimer();
}

TEST_F(LaunchRequestsTest, TheFeatureSwitchDrivesTheParentalGate) {
  struct Case {
    QVariant isOpen;
    bool more;
    QString gate;
  };
  defaults().setString("1", k(QivConfigUtil::kChangeSureParents));
  for (const Case& c : {Case{0, true, "0"}, Case{1, false, "1"}, Case{"0", true, "0"}, Case{-1, false, "1"},
                        Case{2, false, "1"}, Case{QVariant(), false, "1"}}) {
    app()->handlePreloadResult(preload({{"moreSwitch", QVariantMap{{"isOpen", c.isOpen}}}}));
    EXPECT_EQ(QivConfigUtil::getSettingMoreSwitch(), c.more) << c.isOpen.toString().toStdString();
    EXPECT_EQ(defaults().stringForKey(k(QivConfigUtil::kChangeSureParents)), c.gate) << c.isOpen.toString().toStdString();
  }
}

TEST_F(LaunchRequestsTest, NewerVersionsAreOfferedByNumber) {
  // The build is 1.0.0: "1.0.10" is newer (a text comparison would say no).
  app()->handlePreloadResult(preload({}, {{"prd_version", "1.0.10"}, {"prd_download_url", "http://dl/"},
                                          {"new_feature", "更快了"}}, "recommend"));
  AlertView* offer = upgradeAlert();
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->message(), QStringLiteral("更快了"));
  EXPECT_EQ(offer->numberOfButtons(), 2);
  offer->dismissWithClickedButtonIndex(1, false);
  EXPECT_EQ(openedUrls, QStringList{"http://dl/"});
  EXPECT_FALSE(app()->alertWebView);

  for (const char* older : {"0.9.9", "1.0.0", "1.0"}) {
    app()->handlePreloadResult(preload({}, {{"prd_version", older}}, "force"));
    EXPECT_EQ(upgradeAlert(), nullptr) << older;
  }
  // Forced, without an address: the alert shows and its button opens nothing.
  app()->handlePreloadResult(preload({}, {{"prd_version", "2.0"}, {"prd_download_url", ""}}, "force"));
  offer = upgradeAlert();
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->numberOfButtons(), 1);
  offer->dismissWithClickedButtonIndex(0, false);
  EXPECT_EQ(openedUrls.size(), 1);
  // Another kind of upgrade shows nothing.
  app()->handlePreloadResult(preload({}, {{"prd_version", "2.0"}}, "maybe"));
  EXPECT_EQ(upgradeAlert(), nullptr);
}

TEST_F(LaunchRequestsTest, ServerMessagesWaitForTheFirstStartToEnd) {
  const QVariantList pushes{QVariantMap{{"msg_id", 1}, {"msg_type", "msg"}, {"msg", "hi"}}};
  defaults().setBool(true, k(QivConfigUtil::kFirstLaunch));
  app()->handlePreloadResult(preload({}, {}, {}, {}, pushes));
  EXPECT_TRUE(AlertPushMsg::presenters().isEmpty());
  defaults().setBool(false, k(QivConfigUtil::kFirstLaunch));
  app()->handlePreloadResult(preload({}, {}, {}, {}, pushes));
  EXPECT_EQ(AlertPushMsg::presenters().size(), 1);
}

#ifdef WENLO_HAVE_SANDBOX_SERVER
TEST_F(LaunchRequestsTest, TheLaunchRequestsReachTheServerAndTheirAnswersLand) {
  SandboxServer server;
  ASSERT_TRUE(server.start());
  app()->selectedAPIURL = server.apiUrl();
  app()->didFinishLaunchingWithOptions();
  const QStringList expected{"qiv.getHotKeywords", "wenlo.preload",      "wenlo.getCatList",
                             "qiv.getMemberBasicInfo", "qiv.checkNewCount", "qiv.getAds"};
  QStringList received;
  ASSERT_TRUE(waitUntil([&] {
    received.clear();
    for (const SandboxCall& c : server.receivedCalls())
      if (expected.contains(c.method)) received.append(c.method);
    return received.size() >= expected.size();
  }, 10000)) << received.join(",").toStdString();
  QStringList sorted = received, want = expected;
  sorted.sort();
  want.sort();
  EXPECT_EQ(sorted, want);
  // The categories answer replaces the list and is archived.
  EXPECT_TRUE(waitUntil([&] { return !app()->catListArray.isEmpty(); }, 5000));
  EXPECT_TRUE(waitUntil([] { return AppDelegate::readObjectsFromFileNamed("catlist.tmp").has_value(); }, 5000));
  // The hot keywords answer keeps the general list too, in the server's
  // order, so that the scene editor does not ask for it again and again.
  EXPECT_TRUE(waitUntil([] { return !AppDelegate::isUpdatehotkeywords(); }, 5000));
  const QStringList general = AppDelegate::hotKeywordsArrayWords();
  EXPECT_EQ(general.size(), 14) << general.join(' ').toStdString();
  EXPECT_EQ(general.value(0), QStringLiteral("小王子"));
  EXPECT_EQ(general.value(13), QStringLiteral("胎教"));
  // The push token was registered and the server took it.
  EXPECT_TRUE(waitUntil([] { return defaults().stringForKey(k(QivConfigUtil::kDeviceTokenStoreOk)) == "1"; }, 5000));
  EXPECT_FALSE(defaults().stringForKey(k(QivConfigUtil::kDeviceToken)).isEmpty());
  server.stop();
}

TEST_F(LaunchRequestsTest, TheInstallPingGoesToTheHostOfTheApiInUse) {
  SandboxServer server;
  ASSERT_TRUE(server.start());
  app()->selectedAPIURL = server.apiUrl();
  app()->didFinishLaunchingWithOptions();
  ASSERT_TRUE(waitUntil([&] { return server.lastCall("ping").has_value(); }, 10000));
  const SandboxCall ping = *server.lastCall("ping");
  EXPECT_EQ(ping.param("app_key"), AppServiceKeys::kAnalyticsAppKey);
  EXPECT_FALSE(ping.param("devicename").isEmpty());
  for (const char* name : {"mac", "idfa", "idfv"}) EXPECT_FALSE(ping.param(name).isEmpty()) << name;
  server.stop();
}

// The ping carries the device's name and identifiers: like the API calls it
// follows a redirect on its own origin only, and a server elsewhere hears none.
TEST_F(LaunchRequestsTest, TheInstallPingFollowsNoRedirectToAnotherOrigin) {
  SandboxServer server, elsewhere;
  ASSERT_TRUE(server.start());
  ASSERT_TRUE(elsewhere.start());
  auto pings = [](const SandboxServer& s) {
    int n = 0;
    for (const SandboxCall& c : s.receivedCalls()) n += c.method == "ping";
    return n;
  };
  Misbehaviour away;
  away.httpStatus = 302;
  away.location = (elsewhere.baseUrl() + "/ping/stolen/?from=redirect").toUtf8();
  away.times = 1;
  server.setMisbehaviour("ping", away);
  app()->selectedAPIURL = server.apiUrl();
  app()->didFinishLaunchingWithOptions();
  ASSERT_TRUE(waitUntil([&] { return pings(server) == 1; }, 10000));
  // Everything the start sent has ended, the ping with its redirect.
  ASSERT_TRUE(waitUntil([] { return HttpClient::activeCount() == 0; }, 15000));
  EXPECT_EQ(pings(elsewhere), 0);
  EXPECT_EQ(elsewhere.receivedCalls().size(), 0);
  server.stop();
  elsewhere.stop();
}

TEST_F(LaunchRequestsTest, TheDeviceTokenIsKeptAndRegisteredUntilTheServerTakesIt) {
  SandboxServer server;
  ASSERT_TRUE(server.start());
  app()->selectedAPIURL = server.apiUrl();
  app()->didRegisterForRemoteNotificationsWithDeviceToken(QByteArray::fromHex("0a1b2c3d"));
  EXPECT_EQ(defaults().stringForKey(k(QivConfigUtil::kDeviceToken)), "0a1b2c3d");
  ASSERT_TRUE(waitUntil([&] { return server.lastCall("qiv.regDevice").has_value(); }, 5000));
  const SandboxCall call = *server.lastCall("qiv.regDevice");
  EXPECT_EQ(call.param("device_token"), "0a1b2c3d");
  EXPECT_EQ(call.param("sdk_version"), "");
  EXPECT_FALSE(call.param("width_px").isEmpty());
  // The web engine's User-Agent, not the one the app's own calls carry.
  EXPECT_EQ(call.param("http_agent"), UIDeviceIdentifierAddition::userAgentString());
  EXPECT_NE(call.param("http_agent"), QivConfigUtil::getUserAgent());
  EXPECT_TRUE(call.param("http_agent").contains(QStringLiteral("Mozilla/"))) << call.param("http_agent").toStdString();
  // Once the server took a token, later starts send none; the first token stays.
  server.clearReceivedCalls();
  defaults().setString("1", k(QivConfigUtil::kDeviceTokenStoreOk));
  app()->didRegisterForRemoteNotificationsWithDeviceToken(QByteArray::fromHex("ffff"));
  QThread::msleep(100);
  QCoreApplication::processEvents();
  EXPECT_FALSE(server.lastCall("qiv.regDevice").has_value());
  EXPECT_EQ(defaults().stringForKey(k(QivConfigUtil::kDeviceToken)), "0a1b2c3d");
  server.stop();
}

TEST_F(LaunchRequestsTest, ThePollAsksFromItsOwnThread) {
  SandboxServer server;
  ASSERT_TRUE(server.start());
  app()->selectedAPIURL = server.apiUrl();
  app()->intervalForMessageUpdate = 0.001;  // 60 ms
  app()->setUpdateVIPStateTimer();
  EXPECT_TRUE(waitUntil([&] {
    return statusCalls(server) >= 2;
  }, 10000));
  const SandboxCall call = *server.lastCall("qiv.checkNewCount");
  EXPECT_EQ(call.param("need"), "checkvip_announcement_notification_feedback");
  // The answers are read on the poll thread and the counts kept.
  EXPECT_TRUE(waitUntil([] { return defaults().contains(k(QivConfigUtil::kNotifitionCountForPublic)); }, 5000));
  EXPECT_EQ(defaults().integerForKey(k(QivConfigUtil::kNotifitionCountForPublic)), 2);
  app()->applicationDidEnterBackground();
  EXPECT_TRUE(waitUntil([] { return StatusPollThread::runningCount() == 0; }, 5000));
  server.stop();
}
TEST_F(LaunchRequestsTest, StatusCallsEndedWithoutAnAnswerDoNotHoldThePollsStop) {
  SandboxServer server;
  ASSERT_TRUE(server.start());
  server.setMisbehaviour("qiv.checkNewCount", {.emptyBody = true});
  app()->selectedAPIURL = server.apiUrl();
  app()->intervalForMessageUpdate = 0.001;  // 60 ms
  app()->setUpdateVIPStateTimer();
  EXPECT_TRUE(waitUntil([&] {
    return statusCalls(server) >= 2;
  }, 10000));
  // Every open call has ended (with an empty body), so the poll stops at once
  // instead of waiting for answers that never come.
  QThread::msleep(200);
  app()->stopUpdateVIPStateTimer();
  EXPECT_TRUE(waitUntil([] { return StatusPollThread::runningCount() == 0; }, 3000));
  server.stop();
}

TEST_F(LaunchRequestsTest, AFailedStatusCallWithABodyEndsOnlyItself) {
  // An HTTP failure that carries a body is reported as a failure and as an
  // answer. While a second status call is still open, a stopped poll must
  // go on waiting for that one.
  SandboxServer server;
  ASSERT_TRUE(server.start());
  app()->selectedAPIURL = server.apiUrl();
  // The first call fails with a body, the second answers; both are held
  // until the test lets them go, one after the other.
  server.setMisbehaviour("qiv.checkNewCount",
                         {.hold = true, .httpStatus = 500, .httpBody = "<methodResponse/>", .times = 1});
  std::atomic<int> sent{0};
  QPointer<StatusPollThread> poll = new StatusPollThread(20, [&] {
    if (sent == 0) {
      ++sent;
      app()->requestUserStatus();
    } else if (sent == 1 && server.heldCount() == 1) {
      ++sent;
      server.setMisbehaviour("qiv.checkNewCount", {.hold = true, .times = 1});
      app()->requestUserStatus();
    }
  });
  const QStringList openBefore = XmlRpcConnectionManager::sharedManager().activeConnectionIdentifiers();
  auto statusCallsOpen = [&openBefore] {
    int n = 0;
    for (const QString& id : XmlRpcConnectionManager::sharedManager().activeConnectionIdentifiers())
      n += !openBefore.contains(id);
    return n;
  };
  poll->start();
  ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 2; }, 5000));
  ASSERT_EQ(statusCallsOpen(), 2);
  // The first call fails. Its report runs on the poll thread at once after
  // the call leaves the open ones, before anything posted there later.
  server.releaseOldestHeld();
  ASSERT_TRUE(waitUntil([&] { return statusCallsOpen() == 1; }, 10000));
  poll->stop();
  // The stop has been handled on the poll thread: either the loop ran a
  // call posted after it, or the loop ended.
  auto* onPollThread = new QObject();
  onPollThread->moveToThread(poll);
  QObject::connect(poll, &QThread::finished, onPollThread, &QObject::deleteLater);
  std::atomic<bool> ranAfterStop{false};
  QMetaObject::invokeMethod(onPollThread, [&ranAfterStop] { ranAfterStop = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(waitUntil([&] { return ranAfterStop || !poll || poll->isFinished(); }, 10000));
  EXPECT_TRUE(poll && !poll->isFinished()) << "the poll ended while a status call was open";
  EXPECT_EQ(server.heldCount(), 1);
  // Once the open call is answered, the poll ends.
  server.releaseHeld();
  EXPECT_TRUE(waitUntil([&] { return poll.isNull(); }, 8000));
  server.stop();
}

TEST_F(LaunchRequestsTest, AnExpiredLogInSeenByManyPollsGivesOneNotice) {
  SandboxServer server;
  ASSERT_TRUE(server.start());
  appWithRootScreen();
  app()->selectedAPIURL = server.apiUrl();
  defaults().setString("a-token-the-server-does-not-know", k(QivConfigUtil::kAppToken));
  defaults().setString("42", k(QivConfigUtil::kUserId));
  app()->intervalForMessageUpdate = 0.001;
  app()->setUpdateVIPStateTimer();
  EXPECT_TRUE(waitUntil([&] {
    return statusCalls(server) >= 3 && QivConfigUtil::isNotLogin();
  }, 10000));
  app()->stopUpdateVIPStateTimer();
  EXPECT_TRUE(waitUntil([] { return StatusPollThread::runningCount() == 0; }, 5000));
  int notices = 0;
  for (AlertView* a : AlertView::visibleAlerts())
    if (a->title() == QStringLiteral("登录提示")) ++notices;
  EXPECT_EQ(notices, 1);
  server.stop();
}
#endif

}  // namespace
