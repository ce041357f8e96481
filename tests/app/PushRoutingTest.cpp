/*
 * Checks where messages from outside the app lead: push payloads, lists of server messages,
 * callback addresses and messages handed over to the running app. Most tests call AppDelegate
 * directly and then look at what it changed: the top controller of psstackedVC, a presented popup,
 * the AlertPushMsg presenters or the addresses given to the opener. These results pile up within a
 * test, so the expected counts depend on the order of the calls. The last test stands apart from
 * the fixture and installs its own opener to check which addresses may leave the app.
 */
#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "account/VKWXApiManager.h"
#include "app/AppDelegate.h"
#include "app/AppServiceKeys.h"
#include "app/BodyViewController.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "catalog/SongInfoViewController.h"
#include "catalog/SongListViewController.h"
#include "messages/AlertPushMsg.h"
#include "messages/FeedbackController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/StackedViewController.h"
#include "store/QivConfigUtil.h"
#include "web/TopAtvViewController.h"
#include "TestSettings.h"

namespace {


class PushRoutingTest : public ShellTest {};

// The payloads go to one hub in turn, each putting its screen on top of psstackedVC, so a check
// has to follow its own payload before the next one is sent.
TEST_F(PushRoutingTest, EachKindOfPayloadOpensItsScreen) {
  AppDelegate* hub = appWithRootScreen();
  // The store front is in front, as after a normal start.
  ASSERT_EQ(hub->headVC->selectedTab(), "moreStories");

  // The catalogue payload also switches the bar from the store front to "mine", the tab whose
  // stack takes the new screen. The numeric objid 12 arrives as the text "12".
  hub->pushWithNotification({{"objtype", "catlist"}, {"objid", 12}, {"objname", QStringLiteral("睡前故事")}});
  EXPECT_EQ(hub->headVC->selectedTab(), "mine");
  auto* list = qobject_cast<SongListViewController*>(hub->psstackedVC->topViewController());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->category, "12");
  EXPECT_EQ(list->catTitel, QStringLiteral("睡前故事"));

  hub->pushWithNotification({{"objtype", "atvweb"}, {"url", "http://a.example/x?"}, {"objname", "act"}});
  auto* activity = qobject_cast<TopAtvViewController*>(hub->psstackedVC->topViewController());
  ASSERT_NE(activity, nullptr);
  // An address that already ends in "?" stays as it is, ready for the first key.
  EXPECT_EQ(activity->baseUrl, "http://a.example/x?");
  EXPECT_EQ(activity->style, 1);
  // The page's query keys follow with "?" or "&", as the address needs.
  hub->pushWithNotification({{"objtype", "atvweb"}, {"url", "http://a.example/y"}});
  EXPECT_EQ(qobject_cast<TopAtvViewController*>(hub->psstackedVC->topViewController())->baseUrl, "http://a.example/y?");
  hub->pushWithNotification({{"objtype", "atvweb"}, {"url", "http://a.example/y?id=3"}});
  EXPECT_EQ(qobject_cast<TopAtvViewController*>(hub->psstackedVC->topViewController())->baseUrl,
            "http://a.example/y?id=3&");

  hub->pushWithNotification({{"objtype", "showFeedback"}});
  EXPECT_NE(qobject_cast<FeedbackController*>(hub->psstackedVC->topViewController()), nullptr);

  hub->pushWithNotification({{"objtype", "web"}, {"url", "http://www.example.com/"}});
  EXPECT_EQ(openedUrls, QStringList{"http://www.example.com/"});
  // Only web pages reach the desktop's opener: local files, shares, other
  // handlers and addresses without a host are dropped.
  for (const char* other : {"file:///etc/passwd", "smb://host/share", "x-handler:run", "https:///nohost",
                            "javascript:alert(1)", "/home/user/file.txt"}) {
    hub->pushWithNotification({{"objtype", "web"}, {"url", other}});
    // The one entry is the page opened just before the loop, so a dropped address leaves the count
    // at 1.
    EXPECT_EQ(openedUrls.size(), 1) << other;
  }
  // QUrl turns a scheme to lower case when it parses, so the capitals do not keep a web page from
  // opening.
  hub->pushWithNotification({{"objtype", "web"}, {"url", "HTTPS://www.example.com/a"}});
  EXPECT_EQ(openedUrls.size(), 2);
  // Takes the second page out again, so that the last check of this test can count from 1.
  openedUrls.removeLast();

  const int panes = hub->psstackedVC->viewControllers().size();
  // An unknown objtype and an empty payload must neither push a pane nor open an address; both
  // counts are compared with those from before.
  hub->pushWithNotification({{"objtype", "nothing-we-know"}});
  hub->pushWithNotification({});
  EXPECT_EQ(hub->psstackedVC->viewControllers().size(), panes);
  EXPECT_EQ(openedUrls.size(), 1);
}

TEST_F(PushRoutingTest, StoryDetailsArePresentedByTheRootPaneOrTheRootScreen) {
  AppDelegate* hub = appWithRootScreen();
  hub->pushWithNotification({{"objtype", "showsonginfo"}, {"objid", "345"}});
  // In the normal case the popup belongs to bodyVC; with isOpenFromPush set, homeVC presents it
  // instead.
  auto* popup = qobject_cast<SongInfoViewController*>(hub->bodyVC->presentedViewController());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->currentSong->songId, "345");
  EXPECT_EQ(popup->cellType, -11);
  // The cast gives the hub's address as its delegate base, the type that delegate() is compared
  // in.
  EXPECT_EQ(popup->delegate(), static_cast<SongInfoViewDelegate*>(hub));

  // Opened from a push: the root screen presents, and what was presented goes.
  hub->isOpenFromPush = true;
  hub->pushWithNotification({{"objtype", "showsonginfo"}, {"objid", "346"}});
  // The first popup may take a moment to go, so the test waits up to three seconds for it before
  // it looks at the second.
  EXPECT_TRUE(waitUntil([&] { return hub->bodyVC->presentedViewController() == nullptr; }, 3000));
  auto* second = qobject_cast<SongInfoViewController*>(hub->homeVC->presentedViewController());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->currentSong->songId, "346");
}

TEST_F(PushRoutingTest, ALaunchingPayloadsCustomPartActsAtOnce) {
  AppDelegate* hub = app();
  hub->receiveRemoteNotification({{"custom", QVariantMap{{"objtype", "web"}, {"url", "http://w/"}, {"title", "t"}}}});
  hub->receiveRemoteNotification({{"custom", QVariantMap{{"objtype", "songplay"}, {"objid", "9"}}}});
  hub->receiveRemoteNotification({{"custom", QVariantMap{{"objtype", "appstore"}, {"objid", "77"}, {"url", "u"}}}});
  hub->receiveRemoteNotification({{"custom", QVariantMap{{"objtype", "other"}}}});
  // Without a "custom" part the payload makes no presenter, even though "web" is a known kind.
  // With the unknown "other" above, five calls leave three presenters, in the order of the calls.
  hub->receiveRemoteNotification({{"objtype", "web"}});
  const auto made = AlertPushMsg::presenters();
  ASSERT_EQ(made.size(), 3);
  EXPECT_EQ(made[0]->kind, AlertPushMsg::Kind::WebView);
  EXPECT_EQ(made[1]->kind, AlertPushMsg::Kind::PlaySong);
  EXPECT_EQ(made[2]->kind, AlertPushMsg::Kind::AppStore);
  for (AlertPushMsg* p : made) {
    // 1 marks a presenter made from a push payload; those made from a server's list carry 0, as
    // the next test checks.
    EXPECT_EQ(p->pushTypes, 1);
    EXPECT_TRUE(p->opened);   // without an alert
    EXPECT_FALSE(p->alert);
  }
  EXPECT_EQ(made[2]->objid, "77");
}

TEST_F(PushRoutingTest, OneServerMessagePerAnswerInIdOrder) {
  AppDelegate* hub = app();
  // The stored id is that of the last message handled. With 4 stored, message 3 is passed over as
  // old, the first call takes 5, the second takes 7, and the third finds nothing newer.
  UserDefaults::standard().setInteger(4, k(QivConfigUtil::kPushMsgLasterId));
  const QVariantList list{
      QVariantMap{{"msg_id", 3}, {"msg_type", "msg"}, {"msg", "old"}},
      QVariantMap{{"msg_id", 5}, {"msg_type", "webopen"}, {"msg_title", "five"}, {"msg", "m5"}, {"target_url", "http://5/"}},
      QVariantMap{{"msg_id", 7}, {"msg_type", "song"}, {"msg", "m7"}, {"target_url", "700"}}};
  hub->alertPushMsgWithArray(list);
  ASSERT_EQ(AlertPushMsg::presenters().size(), 1);
  AlertPushMsg* five = AlertPushMsg::presenters().first();
  EXPECT_EQ(five->kind, AlertPushMsg::Kind::WebView);
  EXPECT_EQ(five->pushTypes, 0);
  EXPECT_EQ(five->title, "five");
  EXPECT_EQ(five->url, "http://5/");
  // Unlike a launching payload, a server message first shows an alert.
  ASSERT_TRUE(five->alert);
  EXPECT_TRUE(five->alert->isVisible());
  // The id moves on as soon as the alert is up, without waiting for the user's answer; otherwise
  // the next call would bring 5 again.
  EXPECT_EQ(UserDefaults::standard().stringForKey(k(QivConfigUtil::kPushMsgLasterId)), "5");

  // The next answer shows 7.
  hub->alertPushMsgWithArray(list);
  ASSERT_EQ(AlertPushMsg::presenters().size(), 2);
  EXPECT_EQ(AlertPushMsg::presenters().last()->kind, AlertPushMsg::Kind::PlaySong);
  EXPECT_EQ(AlertPushMsg::presenters().last()->objid, "700");
  // The same list once more: 7 is now the stored id, so no third presenter is made.
  hub->alertPushMsgWithArray(list);
  EXPECT_EQ(AlertPushMsg::presenters().size(), 2);
}

TEST_F(PushRoutingTest, ServerMessageKindsTable) {
  struct Case {
    QString type;
    AlertPushMsg::Kind kind;
  };
  const QList<Case> cases = {{"atvwebopen", AlertPushMsg::Kind::AtvWebView}, {"webopen", AlertPushMsg::Kind::WebView},
                             {"appstore", AlertPushMsg::Kind::AppStore},     {"download", AlertPushMsg::Kind::WebOpen},
                             {"msg", AlertPushMsg::Kind::ReadMsg},           {"song", AlertPushMsg::Kind::PlaySong},
                             {"catlist", AlertPushMsg::Kind::CatList},       {"songinfo", AlertPushMsg::Kind::Songinfo}};
  // The ids have to rise, since a message whose id is not above the stored one is skipped. The
  // loop sends 11 for the first kind up to 18 for the last.
  int id = 10;
  for (const Case& c : cases) {
    app()->alertPushMsgWithArray({QVariantMap{{"msg_id", ++id}, {"msg_type", c.type}, {"msg_title", "123"},
                                              {"msg", "text"}, {"target_url", "t"}}});
    // last() needs a list that is not empty, so the test has to stop here if no presenter was
    // made.
    ASSERT_FALSE(AlertPushMsg::presenters().isEmpty()) << c.type.toStdString();
    EXPECT_EQ(AlertPushMsg::presenters().last()->kind, c.kind) << c.type.toStdString();
  }
  // The store kind: the item id is the title field; the alert title its own field.
  const AlertPushMsg* store = AlertPushMsg::presenters().at(2);
  EXPECT_EQ(store->objid, "123");
  EXPECT_EQ(store->title, "");
  // An unknown kind shows nothing but still counts as handled.
  const int before = AlertPushMsg::presenters().size();
  app()->alertPushMsgWithArray({QVariantMap{{"msg_id", 99}, {"msg_type", "weird"}}});
  EXPECT_EQ(AlertPushMsg::presenters().size(), before);
  EXPECT_EQ(UserDefaults::standard().stringForKey(k(QivConfigUtil::kPushMsgLasterId)), "99");
}

TEST_F(PushRoutingTest, UrlCallbacksGoToTheirClients) {
  // The callback address below uses this same app id as its scheme.
  WeChatClient::registerApp(AppServiceKeys::kWeChatAppId);
  // WeChat's answers reach its delegate, which hands the code on.
  QObject owner;
  QList<QVariantMap> answers;
  NotificationCenter::defaultCenter().addObserver(&owner, Notifications::GetWeixinAccessToken,
                                                  [&](const Notification& n) { answers << n.userInfo; });
  const QUrl wechat(AppServiceKeys::kWeChatAppId + "://oauth?code=abc&state=s");
  EXPECT_TRUE(app()->openURL(wechat, "com.tencent.xin"));
  ASSERT_EQ(answers.size(), 1);
  EXPECT_EQ(answers[0].value("code").toString(), "abc");
  EXPECT_EQ(answers[0].value("state").toString(), "s");
  // The second entry point hands the same address on as well, so the code arrives once more and
  // the count becomes 2.
  app()->handleOpenURL(wechat);
  EXPECT_EQ(answers.size(), 2);
  // Other schemes reach the share client and never WeChat's delegate.
  app()->openURL(QUrl("tencent" + AppServiceKeys::kQQAppId + "://qzapp/mqzone/0?generalpastboard=1"), "qq");
  app()->handleOpenURL(QUrl("wb123://response?x=1"));
  EXPECT_EQ(answers.size(), 2);
}

TEST_F(PushRoutingTest, AHandedOverMessageOpensItsUrlAndRoutesItsPush) {
  AppDelegate* hub = appWithRootScreen();
  WeChatClient::registerApp(AppServiceKeys::kWeChatAppId);
  QObject owner;
  int answers = 0;
  NotificationCenter::defaultCenter().addObserver(&owner, Notifications::GetWeixinAccessToken, [&](const Notification&) { ++answers; });
  // The raw string is split around the app id and gives {"open":"<app
  // id>://oauth?code=1","push":{"objtype":"showFeedback"}}. Both parts of the one message have to
  // act: the address brings one WeChat answer, and the push puts the feedback screen on top.
  hub->handOverMessageReceived(
      R"({"open":")" + AppServiceKeys::kWeChatAppId.toUtf8() + R"(://oauth?code=1","push":{"objtype":"showFeedback"}})");
  EXPECT_EQ(answers, 1);
  EXPECT_NE(qobject_cast<FeedbackController*>(hub->psstackedVC->topViewController()), nullptr);
}

}  // namespace

// What leaves the app through the desktop's opener: web pages, and a bare
// phone number or e-mail address (the dialler, the mail program); nothing
// that reads files, runs a handler or carries more to a program.
TEST(ExternalAddressTest, OnlyPagesNumbersAndAddressesAreOpened) {
  QStringList opened;
  // The handler holds a reference to the local list, so it has to be taken out again at the end,
  // before the list is gone.
  AppDelegate::setOpenUrlHandler([&](const QUrl& u) { opened << u.toString(); });
  // A number may have a leading "+" and hyphens, but no letters, and an empty one is refused. A
  // mail address passes only without a query: "?subject=" is dropped just as "?attach=" is. Web
  // pages need a host.
  const std::pair<const char*, bool> cases[] = {
      {"http://a.cn/x", true},
      {"https://a.cn/x?y=1", true},
      {"tel:400-8008800", true},
      {"tel:+8613812345678", true},
      {"mailto:service@wenlo.example.com", true},
      {"mailto:a.b+c@d-e.cn", true},
      {"mailto:a@b.cn?attach=/etc/passwd", false},
      {"mailto:a@b.cn?subject=x&body=y", false},
      {"mailto:", false},
      {"tel:12a34", false},
      {"tel:", false},
      {"file:///etc/passwd", false},
      {"ftp://a.cn/x", false},
      {"javascript:alert(1)", false},
      {"http:///nohost", false},
  };
  for (const auto& [address, opens] : cases) {
    // Each address starts from an empty list, so the size is 1 if it was opened and 0 if it was
    // dropped.
    opened.clear();
    AppDelegate::openExternalUrl(QUrl(QString::fromUtf8(address)));
    EXPECT_EQ(opened.size(), opens ? 1 : 0) << address;
  }
  // The opener is set on the class and not on an object, so it would outlive this test and be
  // called by later ones.
  AppDelegate::setOpenUrlHandler({});
}
