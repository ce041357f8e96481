// The activity page in a real web view against the stand-in server's pages:
// the query the page receives, the log-in and share hooks, the token refresh
// and the error page.
#include <gtest/gtest.h>

#include "WebFixture.h"
#include "account/LoginEntryController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/services/SharePanel.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Toast.h"
#include "platform/ui/Window.h"
#include "platform/ui/WebView.h"
#include "store/QivConfigUtil.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "views/ErrorPageView.h"
#include "views/VKPushedView.h"
#include "web/EasyWebViewController.h"
#include "web/TopAtvViewController.h"
#include "web/WebPageContract.h"
#include "web/WebPageShare.h"

namespace {
// Holds the stack in a QPointer, because some tests delete it themselves to open a second pane.
// The pointer is then null, and deleting null in TearDown does nothing.
class ActivityPageTest : public WebTest {
 protected:
  // Shows the stack before the pane is pushed, so the pane arrives in a stack that already has its
  // size of 1024 by 709. A null title and an empty one are different: the first lets the pane use
  // its default title. A second call replaces the stack pointer, so the old stack has to be
  // deleted before it.
  TopAtvViewController* open(const QString& base, qint64 style = 1, const QString& title = QString()) {
    stack = new StackedViewController(new ViewController());
    show(stack, 1024, 709);
    auto* pane = new TopAtvViewController(base, style, title);
    stack->pushViewController(pane, false);
    return pane;
  }
  // Gives a script, not the text itself. evaluate() or waitForPage() runs it in the page.
  static QString text(const char* id) { return QStringLiteral("document.getElementById('%1').textContent").arg(id); }
  static void click(WebView* view, const char* id) {
    // The closing true gives the script a plain value to return, as click() itself returns
    // undefined.
    evaluate(view, QStringLiteral("document.getElementById('%1').click(); true").arg(id));
  }
  void TearDown() override {
    // The pane and its web view go while the rest of the fixture is still up.
    delete stack.data();
    WebTest::TearDown();
  }
  QPointer<StackedViewController> stack;
};
}  // namespace

TEST_F(ActivityPageTest, PageReceivesTheQueryAndTakesTheTokenAfterLogInAndLogOut) {
  // Set before the pane opens, because the address the page is loaded with carries the birthday.
  UserDefaults::standard().setString(QStringLiteral("2021-05-06"), QString::fromLatin1(QivConfigUtil::kKidBirthday));
  TopAtvViewController* pane = open(server.baseUrl() + "/pages/activity.html?");
  ASSERT_TRUE(pane->myWebView);
  ASSERT_TRUE(waitForPage(pane->myWebView, QStringLiteral("document.title"), QStringLiteral("冬日故事节")));
  EXPECT_EQ(evaluate(pane->myWebView, text("q_token")).toString(), QString());
  EXPECT_EQ(evaluate(pane->myWebView, text("q_device_id")).toString(), QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"));
  EXPECT_EQ(evaluate(pane->myWebView, text("q_brithday")).toString(), QStringLiteral("2021-05-06"));
  EXPECT_TRUE(pane->isLoad);
  EXPECT_FALSE(pane->backBtn->isVisible());

  // The page's log-in link opens the log-in screen over it, and the page stays.
  const QString before = pane->loginOKUrlStr;
  click(pane->myWebView, "login");
  // The click is handled by the page and reaches the pane as a navigation, so the screen doesn't
  // open within the call.
  ASSERT_TRUE(waitUntil([&] { return pane->presentedViewController() != nullptr; }, 10000));
  auto* nav = qobject_cast<NavigationController*>(pane->presentedViewController());
  ASSERT_NE(nav, nullptr);
  auto* login = qobject_cast<LoginEntryController*>(nav->topViewController());
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->controllerBackType, 1u);
  EXPECT_TRUE(nav->isNavigationBarHidden());
  EXPECT_EQ(pane->loginOKUrlStr, before);

  // A log-in (as the log-in screen finishes one): the page loads with the token.
  nav->dismissViewControllerAnimated(false);
  // The token is stored before the notification is posted, since the pane reads it when told to
  // refresh. The address is checked right after the post without waiting; only the page itself
  // takes time to load.
  UserDefaults::standard().setString(QStringLiteral("sandbox-demo-token"), QStringLiteral("app_token"));
  NotificationCenter::defaultCenter().post(Notifications::refreshWebForLogin);
  EXPECT_EQ(pane->loginOKUrlStr, WebPageContract::addressWithToken(before, QStringLiteral("sandbox-demo-token")));
  EXPECT_TRUE(waitForPage(pane->myWebView, text("q_token"), QStringLiteral("sandbox-demo-token")));
  EXPECT_TRUE(waitForPage(pane->myWebView, text("hello"), QStringLiteral("小文妈妈，欢迎回来！")));

  // Another account: replaced, not kept.
  UserDefaults::standard().setString(QStringLiteral("other-token"), QStringLiteral("app_token"));
  NotificationCenter::defaultCenter().post(Notifications::refreshWebForLogin);
  EXPECT_TRUE(waitForPage(pane->myWebView, text("q_token"), QStringLiteral("other-token")));

  // Logged out: the token goes when the pane next comes into view.
  UserDefaults::standard().removeObjectForKey(QStringLiteral("app_token"));
  pane->beginAppearanceTransition(false, false);
  pane->endAppearanceTransition();
  EXPECT_TRUE(pane->loginOKUrlStr.contains(QStringLiteral("&token=other-token&")));
  pane->beginAppearanceTransition(true, false);
  pane->endAppearanceTransition();
  EXPECT_TRUE(waitForPage(pane->myWebView, text("q_token"), QString()));
  // The parameter stays with an empty value instead of being cut out, so the page still finds it.
  EXPECT_TRUE(pane->loginOKUrlStr.contains(QStringLiteral("&token=&gender=1&")));
}

TEST_F(ActivityPageTest, ShareLinksOpenTheSharePanelAndPickingAPlatformCompletesItsContent) {
  TopAtvViewController* pane = open(server.baseUrl() + "/mobile.php?etr=touch&mod=task&hidden=1&", 1, QStringLiteral("做任务有赏"));
  ASSERT_TRUE(waitForPage(pane->myWebView, QStringLiteral("document.title"), QStringLiteral("做任务有赏")));
  click(pane->myWebView, "share");
  ASSERT_TRUE(waitUntil([&] { return pane->share()->sharePanel != nullptr; }, 10000));
  EXPECT_EQ(pane->shareDict.value("title").toString(), QStringLiteral("做任务有赏"));
  // The link comes from the page's share data and lacks the query with which the page was opened.
  EXPECT_EQ(pane->shareDict.value("linkUrl").toString(), server.baseUrl() + "/mobile.php");
  SharePanel* panel = pane->share()->sharePanel;
  EXPECT_EQ(panel->platforms(), (QStringList{"qq", "qzone", "wxtimeline", "wxsession", "tencent", "sina", "email"}));
  EXPECT_EQ(panel->parentWidget(), stack->view());  // no root screen here: over the stack that holds the pane

  // Each platform's content, with the picture fetched from iconUrl.
  const QVariantMap content = pane->shareDict;
  const QPixmap picture(8, 8);
  ShareData sina;
  WebPageShare::completeShareData("sina", content, picture, sina);
  // For this platform the link is appended straight to the description, with nothing between them.
  EXPECT_EQ(sina.text, content.value("description").toString() + content.value("linkUrl").toString());
  EXPECT_EQ(sina.image.size(), QSize(8, 8));
  ShareData qq;
  WebPageShare::completeShareData("qq", content, picture, qq);
  EXPECT_EQ(qq.title, QStringLiteral("做任务有赏"));
  EXPECT_EQ(qq.url, content.value("linkUrl").toString());
  ShareData mail;
  // A null picture stands for one that could not be fetched. Mail goes without an image then,
  // while "tencent" below falls back to a picture of the app.
  WebPageShare::completeShareData("email", content, QPixmap(), mail);
  EXPECT_TRUE(mail.image.isNull());
  EXPECT_EQ(mail.title, QStringLiteral("做任务有赏"));
  ShareData noPicture;
  WebPageShare::completeShareData("tencent", content, QPixmap(), noPicture);
  EXPECT_FALSE(noPicture.image.isNull());  // the app's own picture

  // Picking a platform waits for the picture, then sends and closes.
  QPointer<SharePanel> guard(panel);
  panel->selectPlatform("wxsession");
  EXPECT_TRUE(waitUntil([&] { return guard.isNull() || guard->isClosed(); }, 10000));

  // A broken share link still opens the panel, with nothing decoded.
  click(pane->myWebView, "badshare");
  ASSERT_TRUE(waitUntil([&] { return pane->share()->sharePanel != nullptr; }, 10000));
  // The content of the earlier share must be cleared, or the panel would offer the wrong page.
  EXPECT_TRUE(pane->shareDict.isEmpty());
  pane->share()->sharePanel->close();
}

TEST_F(ActivityPageTest, FirstLoadErrorsShowTheErrorPageLaterOnesAMessage) {
  // The two paths give two sorts of failure with codes 404 and 10010. Both must lead to the same
  // LoadError page, and isLoad must stay false.
  for (const char* path : {"/pages/error/404.html?", "/pages/error/10010.html?"}) {
    TopAtvViewController* pane = open(server.baseUrl() + QString::fromLatin1(path));
    // The pointer is tested first because the error page may not exist yet while the load is under
    // way.
    ASSERT_TRUE(waitUntil([&] { return pane->errorPage && pane->errorPage->isVisible(); }, 15000)) << path;
    EXPECT_EQ(pane->errorPage->errorType, ErrorPageView::LoadError);
    EXPECT_EQ(pane->myWebView->lastErrorCode(), QString::fromLatin1(path).contains("404") ? 404 : 10010);
    EXPECT_FALSE(pane->isLoad);
    // Ends the pane of this round before open() makes a new stack.
    delete stack.data();
  }
  // After a page has loaded, a missing page keeps the page and says so (in
  // the message box of the window).
  Window window;
  window.makeKeyAndVisible();
  Animator::setSpeedFactor(1);
  TopAtvViewController* pane = open(server.baseUrl() + "/pages/activity.html?");
  // This first successful load is what makes the next failure a later one, which gets a message
  // instead of the error page.
  ASSERT_TRUE(waitForPage(pane->myWebView, QStringLiteral("document.title"), QStringLiteral("冬日故事节")));
  click(pane->myWebView, "missing");
  EXPECT_TRUE(waitUntil([] { return AlertCenter::pendingMessages().contains(QStringLiteral("加载失败，请重试")); }, 15000));
  EXPECT_FALSE(pane->errorPage->isVisible());
  // The activity page stays, and so does the address a refresh would load.
  EXPECT_TRUE(waitForPage(pane->myWebView, QStringLiteral("document.title"), QStringLiteral("冬日故事节")));
  // If the failed address had been stored, a refresh after log-in would load the missing page
  // again.
  EXPECT_TRUE(pane->loginOKUrlStr.contains(QStringLiteral("/pages/activity.html?caller=2007&"))) << pane->loginOKUrlStr.toStdString();
}

TEST_F(ActivityPageTest, TitlesBackButtonAndNoticesBookkeeping) {
  TopAtvViewController* pane = open(server.baseUrl() + "/pages/activity.html?");
  // With style 1 the pane is 624 high, and with style 0, as for the notices below, it takes the
  // full 709 of the stack.
  EXPECT_EQ(pane->view()->height(), 624);
  EXPECT_EQ(qobject_cast<VKPushedView*>(pane->view())->titleLabel()->text(), QStringLiteral("最新活动"));
  ASSERT_TRUE(waitForPage(pane->myWebView, QStringLiteral("document.title"), QStringLiteral("冬日故事节")));
  click(pane->myWebView, "rules");
  ASSERT_TRUE(waitForPage(pane->myWebView, QStringLiteral("document.title"), QStringLiteral("活动规则")));
  // The button appears only once there is a page to go back to. It may lag behind the title, hence
  // the wait.
  EXPECT_TRUE(waitUntil([&] { return pane->backBtn->isVisible(); }, 3000));
  // Unlike a failed load, a successful one moves the stored address along.
  EXPECT_TRUE(pane->loginOKUrlStr.endsWith(QStringLiteral("/phone/event/rules.html")));
  delete stack.data();

  // A count other than zero is stored first, so that the "0" read later can only come from opening
  // the notices page. Opening it also records the time of reading.
  UserDefaults::standard().setString(QStringLiteral("5"), QString::fromLatin1(QivConfigUtil::kNotifitionCountForSystem));
  TopAtvViewController* notices = open(WebPageContract::noticesPageAddress(), 0, QStringLiteral(""));
  EXPECT_EQ(notices->view()->height(), 709);
  // An empty title was given, not a null one, so the default 最新活动 must not appear.
  EXPECT_EQ(qobject_cast<VKPushedView*>(notices->view())->titleLabel()->text(), QString());
  EXPECT_EQ(UserDefaults::standard().stringForKey(QString::fromLatin1(QivConfigUtil::kNotifitionCountForSystem)), "0");
  EXPECT_FALSE(UserDefaults::standard().stringForKey(QString::fromLatin1(QivConfigUtil::kReadTimeForSystem)).isEmpty());
}

// The about-page pane: the share hook only; no query, no log-in hook; every
// failed first load shows the error page.
TEST_F(ActivityPageTest, EasyWebPaneHasOnlyTheShareHook) {
  stack = new StackedViewController(new ViewController());
  show(stack, 1024, 709);
  auto* pane = new EasyWebViewController(server.baseUrl() + "/pages/activity.html", QStringLiteral("关于我们"),
                                         QRect(0, 0, 820, 709));
  stack->pushViewController(pane, false);
  EXPECT_EQ(qobject_cast<VKPushedView*>(pane->view())->titleLabel()->text(), QStringLiteral("关于我们"));
  ASSERT_TRUE(waitForPage(pane->myWebView, QStringLiteral("document.title"), QStringLiteral("冬日故事节")));
  // The same page reads its query here too. An empty field shows that this pane loads the address
  // as it was given.
  EXPECT_EQ(evaluate(pane->myWebView, text("q_caller")).toString(), QString());  // nothing appended
  click(pane->myWebView, "share");
  ASSERT_TRUE(waitUntil([&] { return pane->share()->sharePanel != nullptr; }, 10000));
  EXPECT_EQ(pane->shareDict.value("title").toString(), QStringLiteral("冬日故事节"));
  pane->share()->sharePanel->close();
  // The log-in address is an ordinary page here (the stand-in has none: a 404).
  click(pane->myWebView, "login");
  // webUrl follows the navigation even though the page is missing, which shows that the pane
  // didn't catch the link. With the log-in hook, a screen would have been presented instead.
  EXPECT_TRUE(waitUntil([&] { return pane->webUrl.endsWith(QStringLiteral("/loginInWebView")); }, 10000));
  EXPECT_EQ(pane->presentedViewController(), nullptr);
  delete stack.data();

  // Nothing is expected to answer on this port, so the load fails without any HTTP status, unlike
  // the 404 above.
  auto* failing = new EasyWebViewController(QStringLiteral("http://127.0.0.1:1/about.html"), QStringLiteral("关于"),
                                            QRect(0, 0, 820, 709));
  stack = new StackedViewController(new ViewController());
  show(stack, 1024, 709);
  stack->pushViewController(failing, false);
  EXPECT_TRUE(waitUntil([&] { return failing->errorPage && failing->errorPage->isVisible(); }, 15000));
}
