// The push message presenter: each kind's alert buttons and the action
// "打开" reaches, and the system pushes that act at once.
#include <gtest/gtest.h>

#include "UserInput.h"
#include "WebFixture.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "catalog/MoreStoriesViewController.h"
#include "catalog/SongInfoViewController.h"
#include "catalog/SongListViewController.h"
#include "messages/AlertPushMsg.h"
#include "platform/services/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/WebBrowserViewController.h"
#include "platform/ui/Window.h"
#include "player/SongViewController.h"
#include "web/TopAtvViewController.h"

namespace {
class PushPresenterTest : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    Analytics::reset();
    buildRootScreen();
    hub = AppDelegate::shared();
    // A fatal failure in SetUp keeps the test body from running, so the tests and storeStack() may
    // follow these two pointers unchecked.
    ASSERT_TRUE(hub->headVC && hub->headVC->moreStoriesViewController);
  }
  StackedViewController* storeStack() { return hub->headVC->moreStoriesViewController->psstackedVC; }
  // A record matches under either key but is added once, and a record without a label adds an
  // empty string. Comparing the result with a whole list therefore checks the number and order of
  // the records as well as their labels.
  QStringList labels(const QString& eventId) {
    QStringList out;
    for (const QVariantMap& r : Analytics::pendingRecords())
      if (r.value("event").toString() == eventId || r.value("id").toString() == eventId)
        out << r.value("label").toString();
    return out;
  }
  // Searches the whole list of received calls, not just those since the last push, so a check
  // needs a value that nothing earlier has sent. The comparison is of exact text.
  bool called(const QString& method, const QString& key, const QString& value) {
    for (const SandboxCall& c : server.receivedCalls())
      if (c.method == method && c.param(key) == value) return true;
    return false;
  }
  AppDelegate* hub = nullptr;
};
}  // namespace

TEST_F(PushPresenterTest, EachServerMessageKindAlertsAndOpensItsAction) {
  const QString page = server.baseUrl() + "/pages/activity.html?";
  struct Case {
    QString type;
    QVariantMap message;
    // Run after "打开" is pressed. An ASSERT in it leaves only the lambda, so the loop still goes on
    // to the next kind.
    std::function<void()> check;
  };
  const QList<Case> cases{
      {"atvwebopen", {{"msg_title", "冬日故事节"}, {"target_url", page}},
       [&] {
         auto* pane = qobject_cast<TopAtvViewController*>(storeStack()->topViewController());
         ASSERT_NE(pane, nullptr);
         EXPECT_EQ(pane->baseUrl, page);
         EXPECT_EQ(pane->style, 1);
         EXPECT_EQ(pane->titleStr, QStringLiteral("冬日故事节"));
       }},
      {"webopen", {{"msg_title", "小贴士"}, {"target_url", server.baseUrl() + "/pages/bridge.html"}},
       [&] {
         // Unlike "atvwebopen", which lands on the store stack, this kind is presented over the
         // home controller inside a navigation controller.
         auto* nav = qobject_cast<NavigationController*>(hub->homeVC->presentedViewController());
         ASSERT_NE(nav, nullptr);
         auto* browser = qobject_cast<WebBrowserViewController*>(nav->topViewController());
         ASSERT_NE(browser, nullptr);
         EXPECT_EQ(browser->url, QUrl(server.baseUrl() + "/pages/bridge.html"));
         EXPECT_FALSE(browser->showUrlInActionSheet);
         auto* titleView = qobject_cast<Label*>(browser->navigationItem().titleView);
         ASSERT_NE(titleView, nullptr);
         EXPECT_EQ(titleView->text(), QStringLiteral("小贴士"));
         ASSERT_TRUE(browser->dismissButton);
         browser->dismissButton->sendActionsForEvent();
         // The dismissal may finish later, hence the wait; the browser has to be gone before the
         // next kind is tried.
         EXPECT_TRUE(waitUntil([&] { return !hub->homeVC->presentedViewController(); }, 3000));
       }},
      {"download", {{"target_url", "http://example.com/app"}},
       [&] { EXPECT_EQ(openedUrls.value(0), QStringLiteral("http://example.com/app")); }},
      {"song", {{"target_url", "1009abc"}},
       [&] {
         // Only the leading digits of the target count: "1009abc" asks for audio 1009.
         EXPECT_TRUE(waitUntil([&] { return called("wenlo.getAudioInfo", "audio_id", "1009"); }, 5000));
         EXPECT_TRUE(waitUntil([&] { return called("qiv.eventLog", "event", "click_play"); }, 5000));
       }},
      {"catlist", {{"msg_title", "睡前故事"}, {"target_url", "6702"}},
       [&] {
         auto* list = qobject_cast<SongListViewController*>(storeStack()->topViewController());
         ASSERT_NE(list, nullptr);
         EXPECT_EQ(list->category, QStringLiteral("6702"));
         EXPECT_EQ(list->catTitel, QStringLiteral("睡前故事"));
       }},
      {"songinfo", {{"msg_title", ""}, {"target_url", "1045"}},
       [&] {
         auto* popup = qobject_cast<SongInfoViewController*>(hub->bodyVC->presentedViewController());
         ASSERT_NE(popup, nullptr);
         popup->dismissViewControllerAnimated(false);
       }},
      {"appstore", {{"msg_title", "123456"}, {"msg_title_appstore", "新应用"}, {"target_url", "http://store.example/1"}},
       [&] { EXPECT_EQ(openedUrls.value(0), QStringLiteral("http://store.example/1")); }},
  };
  // Raised before each use, so the seven kinds carry 101 to 107 and the cancelled message 108; no
  // message repeats an earlier id.
  qint64 id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type.toStdString());
    // The checks read the first entry. Without this, "appstore" would find the address that
    // "download" left there.
    openedUrls.clear();
    Analytics::reset();
    // The cases are const, so the fields common to all kinds are added to a copy.
    QVariantMap m = c.message;
    m.insert("msg_id", ++id);
    m.insert("msg_type", c.type);
    m.insert("msg", QStringLiteral("消息正文"));
    hub->alertPushMsgWithArray({m});
    const QList<AlertView*> alerts = AlertView::visibleAlerts();
    // Exactly one also means that the alert of the kind before has gone.
    ASSERT_EQ(alerts.size(), 1);
    AlertView* alert = alerts.first();
    EXPECT_EQ(alert->message(), QStringLiteral("消息正文"));
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), QStringLiteral("关闭"));
    EXPECT_EQ(alert->buttonTitleAtIndex(1), QStringLiteral("打开"));
    // The title comes from msg_title_appstore; msg_title holds "123456" here and must not be shown
    // as the title.
    if (c.type == "appstore") EXPECT_EQ(alert->title(), QStringLiteral("新应用"));
    // Index 1 is "打开". The record is read straight afterwards with no wait, so it has to be
    // written during this call.
    alert->dismissWithClickedButtonIndex(1, false);
    EXPECT_EQ(labels("self_pushmsg"), QStringList{"open"});
    c.check();
  }

  // "关闭" only records the cancel.
  Analytics::reset();
  hub->alertPushMsgWithArray({QVariantMap{{"msg_id", ++id}, {"msg_type", "catlist"}, {"target_url", "1"}}});
  // Taken as a baseline because the kinds above have already pushed panes on this stack. An opened
  // "catlist" would raise the count.
  const int panes = storeStack()->viewControllers().size();
  AlertView::visibleAlerts().first()->dismissWithClickedButtonIndex(0, false);
  EXPECT_EQ(labels("self_pushmsg"), QStringList{"cancel"});
  EXPECT_EQ(storeStack()->viewControllers().size(), panes);
}

TEST_F(PushPresenterTest, TextMessageHasOnlyOkAndSystemPushesActAtOnce) {
  hub->alertPushMsgWithArray({QVariantMap{{"msg_id", 1}, {"msg_type", "msg"}, {"msg", "只是通知"}}});
  ASSERT_EQ(AlertView::visibleAlerts().size(), 1);
  AlertView* alert = AlertView::visibleAlerts().first();
  ASSERT_EQ(alert->numberOfButtons(), 1);
  EXPECT_EQ(alert->buttonTitleAtIndex(0), QStringLiteral("确定"));
  alert->dismissWithClickedButtonIndex(0, false);
  EXPECT_EQ(labels("self_pushmsg"), QStringList{"readmsg"});

  // A system push: no alert, the action at once, recorded under "apple_pushmsg".
  Analytics::reset();
  // A system push carries its fields in a map under "custom", and names them objtype, objid and
  // url instead of msg_type and target_url.
  hub->receiveRemoteNotification({{"custom", QVariantMap{{"objtype", "web"}, {"url", server.baseUrl() + "/pages/bridge.html"},
                                                        {"title", "网页"}}}});
  EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
  auto* nav = qobject_cast<NavigationController*>(hub->homeVC->presentedViewController());
  ASSERT_NE(nav, nullptr);
  EXPECT_NE(qobject_cast<WebBrowserViewController*>(nav->topViewController()), nullptr);
  nav->dismissViewControllerAnimated(false);
  hub->receiveRemoteNotification({{"custom", QVariantMap{{"objtype", "songplay"}, {"objid", "1012"}}}});
  EXPECT_TRUE(waitUntil([&] { return called("wenlo.getAudioInfo", "audio_id", "1012"); }, 5000));
  // The address opened is the url; the objid "x" plays no part in it.
  hub->receiveRemoteNotification({{"custom", QVariantMap{{"objtype", "appstore"}, {"objid", "x"}, {"url", "http://s/2"}}}});
  // The list is not cleared in this test, so comparing all of it also shows that the web and song
  // pushes opened nothing outside the app.
  EXPECT_EQ(openedUrls, QStringList{"http://s/2"});
  // One "open" for each of the three system pushes since the reset. The extra parentheses stop the
  // preprocessor from splitting the macro's arguments at the commas inside the braces.
  EXPECT_EQ(labels("apple_pushmsg"), (QStringList{"open", "open", "open"}));
  EXPECT_EQ(AlertPushMsg::integerOf("42abc"), 42);
  EXPECT_EQ(AlertPushMsg::integerOf("abc"), 0);
}

// A story's details asked for by a push show over whatever tab is in front
// (here the store front, the mine pane never shown): the server message's
// "打开", pressed in the window, and the system push that opens them.
TEST_F(PushPresenterTest, StoryDetailsFromAPushShowOverTheTabInFront) {
  // These two lines secure the starting point: with the mine pane already in front, the test would
  // prove nothing about showing over another tab.
  ASSERT_TRUE(hub->headVC->moreStoriesViewController->view()->isVisible());
  ASSERT_FALSE(hub->bodyVC->isViewLoaded() && hub->bodyVC->view()->isVisible());
  struct Case {
    const char* what;
    std::function<void()> push;
  };
  qint64 id = 500;
  const QList<Case> cases{
      {"server message, 打开 pressed",
       [&] {
         hub->alertPushMsgWithArray({QVariantMap{{"msg_id", ++id}, {"msg_type", "songinfo"}, {"msg", "新故事"},
                                                 {"msg_title", "推荐"}, {"target_url", "1045"}}});
         // A failure here returns from the lambda only; the test then goes on to wait for a popup
         // and fails there.
         ASSERT_EQ(AlertView::visibleAlerts().size(), 1);
         Button* open = nullptr;
         for (Button* b : AlertView::visibleAlerts().first()->findChildren<Button*>())
           if (b->currentTitle() == QStringLiteral("打开")) open = b;
         ASSERT_NE(open, nullptr);
         ASSERT_EQ(UserInput::windowOf(open), UserInput::windowOf(hub->homeVC->view()));
         UserInput::click(open);
       }},
      {"system push",
       [&] { hub->pushWithNotification({{"objtype", "showsonginfo"}, {"objid", "1045"}}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.push();
    // Turns null by itself if the popup is destroyed, which the last wait of the loop relies on.
    QPointer<SongInfoViewController> popup;
    ASSERT_TRUE(waitUntil([&] {
      // Searches everything below the hub, so the test does not depend on which controller
      // presents the popup. A popup counts only once its view is loaded and it has a presenter.
      for (SongInfoViewController* p : hub->findChildren<SongInfoViewController*>())
        if (p->isViewLoaded() && p->presentingViewController()) popup = p;
      return popup != nullptr;
    }, 5000));
    // In the app's window, shown, and on top where it lies.
    EXPECT_EQ(UserInput::windowOf(popup->view()), UserInput::windowOf(hub->homeVC->view()));
    EXPECT_TRUE(waitUntil([&] { return popup->view()->isVisible(); }, 3000));
    QWidget* root = hub->window->rootView();
    const QPoint centre = popup->view()->mapTo(root, popup->view()->rect().center());
    // childAt gives the deepest visible widget at the point, so a hit may be the popup's view or
    // something inside it. A pane covering the popup would be returned instead and fail the check.
    QWidget* under = root->childAt(centre);
    EXPECT_TRUE(under && (under == popup->view() || popup->view()->isAncestorOf(under)));
    popup->dismissViewControllerAnimated(false);
    // Must hold before the next case, whose search could otherwise find this popup and pass
    // without opening one.
    ASSERT_TRUE(waitUntil([&] { return popup == nullptr || !popup->presentingViewController(); }, 3000));
  }
}
