// Screens of the web side: the activity page (with the demo account's token,
// its share panel and its error page), the embedded bridged pane, the
// full-screen page with its back bar, the activity square with the extra
// features switch on and off, the in-app browser and the push alerts. Pages
// come from the stand-in server.

#include "RootScreen.h"
#include "ScreenRegistry.h"
#include "SandboxServer.h"
#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "catalog/MoreStoriesViewController.h"
#include "messages/AlertPushMsg.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/services/SharePanel.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/View.h"
#include "platform/ui/WebBrowserViewController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "web/FullScreenWebViewController.h"
#include "web/SquareViewController.h"
#include "web/TopAtvViewController.h"
#include "web/VKEasyWebViewController.h"
#include "web/WebPageShare.h"

namespace {

SandboxServer& webServer() {
  static std::unique_ptr<SandboxServer> s;
  if (!s) {
    s = std::make_unique<SandboxServer>();
    s->start();
  }
  AppDelegate::shared()->selectedAPIURL = s->apiUrl();
  HttpClient::setReachableOverride(true);
  return *s;
}

// The app's root screen against this server, the parents' question off, on
// the square tab when asked (else on the store front, as after a start).
AppDelegate* rootScreen(ScreenContext& ctx, bool onSquare) {
  AppDelegate::resetShared();
  webServer();
  QivConfigUtil::updateChangeSureParents(false);
  AppDelegate* app = RootScreen::show(ctx);
  if (onSquare) app->headVC->squareBtnClick(app->headVC->squareBtn);
  return app;
}

// The square's stack, where its tiles (shown with the extra features on)
// open their activity pages.
StackedViewController* squareStack(ScreenContext& ctx) {
  QivConfigUtil::setSettingMoreSwitch(true);
  return rootScreen(ctx, true)->headVC->squareController->psstackedVC;
}

TopAtvViewController* activityPage(ScreenContext& ctx, bool signedIn) {
  webServer();
  if (signedIn)
    UserDefaults::standard().setString(QStringLiteral("sandbox-demo-token"), QStringLiteral("app_token"));
  else
    UserDefaults::standard().removeObjectForKey(QStringLiteral("app_token"));
  UserDefaults::standard().setString(QStringLiteral("2021-05-06"), QString::fromLatin1(QivConfigUtil::kKidBirthday));
  StackedViewController* stack = squareStack(ctx);
  auto* pane = new TopAtvViewController(webServer().baseUrl() + QStringLiteral("/pages/activity.html?"), 1,
                                        QStringLiteral("冬日故事节"));
  stack->pushViewController(pane, nullptr, false);
  ctx.settleUntilPageTitle(pane->myWebView, QStringLiteral("冬日故事节"));
  return pane;
}

QWidget* square(ScreenContext& ctx, bool on) {
  QivConfigUtil::setSettingMoreSwitch(on);
  rootScreen(ctx, true);
  ctx.settle(300);
  return nullptr;
}

QWidget* pushAlert(ScreenContext& ctx, AlertPushMsg* message) {
  rootScreen(ctx, false);
  message->alertAtvWebView();  // every kind shows the same way
  ctx.settle(400);
  return nullptr;
}

}  // namespace

SCREEN(web_activity_page, "web-activity-page", "an activity page signed in: the query it received, its log-in and share links") {
  activityPage(ctx, true);
  return nullptr;
}

SCREEN(web_activity_page_signed_out, "web-activity-page-signed-out", "an activity page signed out (empty token)") {
  activityPage(ctx, false);
  return nullptr;
}

SCREEN(web_activity_share, "web-activity-share", "the share panel an activity page's share link opens") {
  TopAtvViewController* pane = activityPage(ctx, true);
  pane->myWebView->evaluateJavaScript(QStringLiteral("document.getElementById('share').click()"), {});
  for (int i = 0; i < 50 && !pane->share()->sharePanel; ++i) ctx.settle(50);
  ctx.settle(400);
  return nullptr;
}

SCREEN(web_activity_error, "web-activity-error", "an activity page whose first load fails (404): the error page") {
  StackedViewController* stack = squareStack(ctx);
  auto* pane = new TopAtvViewController(webServer().baseUrl() + QStringLiteral("/pages/error/10010.html?"), 1,
                                        QStringLiteral("已下线的活动"));
  stack->pushViewController(pane, nullptr, false);
  for (int i = 0; i < 100 && !(pane->errorPage && pane->errorPage->isVisible()); ++i) ctx.settle(50);
  ctx.settle(300);
  return nullptr;
}

SCREEN(web_bridged_pane, "web-bridged-pane", "the embedded web pane of a \"webopen\" banner: the page used the bridge") {
  // A banner's "webopen" pane goes on the store front's stack.
  MoreStoriesViewController* front = rootScreen(ctx, false)->headVC->moreStoriesViewController;
  auto* pane = new VKEasyWebViewController(webServer().baseUrl() + QStringLiteral("/pages/bridge.html"),
                                           QStringLiteral("亲子共读小贴士"));
  front->PSSViewController(pane);
  ctx.settleUntilPageTitle(pane->myWebView, QStringLiteral("亲子共读小贴士"));
  ctx.settle(800);
  return nullptr;
}

SCREEN(web_full_screen, "web-full-screen", "the full-screen page opened through \"open_window\", its back bar shown") {
  webServer();
  auto* page = new FullScreenWebViewController();
  page->stringUrl = webServer().baseUrl() + QStringLiteral("/video/play/1.html");
  ctx.showRoot(page);
  ctx.settleUntilPageTitle(page->webView, QStringLiteral("正在播放"));
  page->timer.stop();  // the bar would hide after 3 s
  return nullptr;
}

SCREEN(web_square_on, "web-square-on", "the activity square with the extra features on: eight tiles") { return square(ctx, true); }

SCREEN(web_square_off, "web-square-off", "the activity square with the extra features off: the study room only") {
  return square(ctx, false);
}

SCREEN(web_browser, "web-browser", "the small in-app browser of a \"webopen\" push message") {
  AppDelegate* app = rootScreen(ctx, false);
  // The message's 打开 opens the browser over the root screen.
  AlertPushMsg::initWithWebView(0, QStringLiteral("亲子共读小贴士"), webServer().baseUrl() + QStringLiteral("/pages/bridge.html"),
                                QStringLiteral("小贴士"))
      ->webViewMode();
  auto* nav = qobject_cast<NavigationController*>(app->homeVC->presentedViewController());
  auto* browser = nav ? qobject_cast<WebBrowserViewController*>(nav->topViewController()) : nullptr;
  if (browser) ctx.settleUntilPageTitle(browser->webView, QStringLiteral("亲子共读小贴士"));
  return nullptr;
}

SCREEN(web_push_alert, "web-push-alert", "a server push message's alert: 关闭 and 打开") {
  return pushAlert(ctx, AlertPushMsg::initWithAtvWebView(0, QStringLiteral("冬日故事节开始啦，每天一个暖暖的故事！"), QString(),
                                                         QStringLiteral("冬日故事节")));
}

SCREEN(web_push_alert_text, "web-push-alert-text", "a text-only push message's alert: 确定") {
  rootScreen(ctx, false);
  AlertPushMsg::initWithReadMsg(0, QStringLiteral("明天上午九点到十点系统维护，届时暂停下载。"), QStringLiteral("通知"))->alertReadMsg();
  ctx.settle(400);
  return nullptr;
}
