// The social log-ins against the stand-in server's provider pages: QQ and
// WeChat from the log-in screen, the two Weibos through the assistant, the
// channel saved only after success, WeChat's state and error checks.
#include <QTest>

#include "AccountFixture.h"
#include "account/LoginEntryController.h"
#include "account/UserAssistController.h"
#include "account/VKWXApiManager.h"
#include "app/AppDelegate.h"
#include "app/AppServiceKeys.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/services/ShareClient.h"
#include "platform/services/SocialAuthController.h"
#include "platform/services/SingleInstance.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toast.h"
#include "platform/ui/WebView.h"
#include "store/QivConfigUtil.h"

namespace {
class SocialLoginTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    QivConfigUtil::setSettingMoreSwitch(true);
    WeChatClient::setCallbackOpener([](const QUrl& url) { AppDelegate::shared()->openURL(url, "com.tencent.xin"); });
  }
  void TearDown() override {
    WeChatClient::setCallbackOpener({});
    AccountTest::TearDown();
  }
  // Waits for the consent page in the web view and taps its button.
  static bool tap(WebView* web, const char* id) {
    if (!web) return false;
    bool clicked = false;
    const bool loaded = waitUntil(
        [&] {
          if (clicked) return true;
          if (web->isLoading()) return false;
          bool ready = false, done = false;
          web->evaluateJavaScript(QStringLiteral("document.getElementById('%1') !== null").arg(id),
                                  [&](const QVariant& v) { ready = v.toBool(), done = true; });
          waitUntil([&] { return done; }, 2000);
          if (ready) {
            web->evaluateJavaScript(QStringLiteral("document.getElementById('%1').click()").arg(id), [](const QVariant&) {});
            clicked = true;
          }
          return clicked;
        },
        30000);
    return loaded;
  }
  static SocialAuthController* authPage(ViewController* host) {
    auto* nav = qobject_cast<NavigationController*>(host->presentedViewController());
    return nav ? qobject_cast<SocialAuthController*>(nav->topViewController()) : nullptr;
  }
  QString snsParam(const char* key) const { return lastParams("qiv.snsLogin").value(QLatin1String(key)).toString(); }
};
}  // namespace

TEST_F(SocialLoginTest, QQLogsInThroughTheConsentPageAndSavesItsChannelAfterSuccess) {
  QivConfigUtil::saveLoginType(3);
  // The first attempt's server answer cannot be read: nothing is saved.
  Misbehaviour broken;
  broken.brokenBody = true;
  broken.times = 1;
  server.setMisbehaviour("qiv.snsLogin", broken);
  LoginEntryController* login = openLogin();
  login->qqButton->sendActionsForEvent();
  SocialAuthController* page = authPage(login);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->platform(), "qq");
  ASSERT_TRUE(tap(page->webView, "agree"));
  ASSERT_TRUE(waitUntil([&] { return callsOf("qiv.snsLogin") == 1 && login->screenWaitingOverlay() == nullptr; }, 20000));
  QTest::qWait(100);
  EXPECT_EQ(QivConfigUtil::getLoginType(), 3u) << "a failed log-in saves no channel";
  EXPECT_FALSE(UserDefaults::standard().contains("app_token"));
  EXPECT_FALSE(login->getUserInfoFromZaza);

  // Again, now answered: logged in as the QQ user, channel 1.
  login->qqLoginActionAssist();
  page = authPage(login);
  ASSERT_TRUE(tap(page->webView, "agree"));
  ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }, 20000));
  EXPECT_EQ(snsParam("snstype"), "qq");
  EXPECT_EQ(snsParam("nickname"), QStringLiteral("QQ小熊妈妈"));
  EXPECT_EQ(snsParam("openid"), "qq-openid-0001");
  EXPECT_FALSE(snsParam("access_token").isEmpty());
  EXPECT_TRUE(snsParam("header_url").endsWith("/files/avatars/sns-qq.png"));
  EXPECT_EQ(QivConfigUtil::getLoginType(), 1u);
  EXPECT_TRUE(UserDefaults::standard().contains("app_token"));
  EXPECT_EQ(UserDefaults::standard().stringForKey("nickname"), QStringLiteral("QQ小熊妈妈"));
  EXPECT_EQ(analyticsLabels("other_login_get_userinfo"), QStringList{"success"});
}

TEST_F(SocialLoginTest, DecliningTheQQPageEndsQuietly) {
  LoginEntryController* login = openLogin();
  login->qqLoginActionAssist();
  ASSERT_TRUE(tap(authPage(login)->webView, "deny"));
  ASSERT_TRUE(waitUntil([&] { return login->presentedViewController() == nullptr; }, 20000));
  QTest::qWait(100);
  EXPECT_EQ(callsOf("qiv.snsLogin"), 0);
  EXPECT_EQ(login->screenWaitingOverlay(), nullptr);
  EXPECT_EQ(root->presentedViewController(), dialog());
}

// WeChat: the stand-in app's page answers through the URL callback; the
// exchange sends no nickname or picture; channel 4.
TEST_F(SocialLoginTest, WeChatLogsInThroughTheUrlCallback) {
  LoginEntryController* login = openLogin();
  login->weixinButton->sendActionsForEvent();
  ASSERT_FALSE(login->weixinState().isEmpty());
  ASSERT_TRUE(tap(WeChatClient::consentWindow(), "agree"));
  ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }, 20000));
  const auto token = server.lastCall("qiv.snsLogin");
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(snsParam("snstype"), "weixin");
  EXPECT_EQ(snsParam("nickname"), "");
  EXPECT_EQ(snsParam("header_url"), "");
  EXPECT_EQ(snsParam("openid"), "wechat-openid-0001");
  EXPECT_EQ(QivConfigUtil::getLoginType(), 4u);
}

// The stand-in WeChat app hands its answer (the authorisation code and state)
// to the app over the app's own socket, as a second start would: it is on no
// command line, and the log-in completes.
TEST_F(SocialLoginTest, WeChatsAnswerComesOverTheAppsOwnSocket) {
  WeChatClient::setCallbackOpener({});
  SingleInstance instance;
  ASSERT_EQ(instance.start(), SingleInstance::Start::Listening);
  QList<QByteArray> handedOver;
  QObject::connect(&instance, &SingleInstance::messageReceived, &instance, [&](const QByteArray& message) {
    handedOver << message;
    AppDelegate::shared()->handOverMessageReceived(message);
  });
  LoginEntryController* login = openLogin();
  login->weixinButton->sendActionsForEvent();
  ASSERT_TRUE(tap(WeChatClient::consentWindow(), "agree"));
  ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }, 20000));
  ASSERT_EQ(handedOver.size(), 1);
  EXPECT_TRUE(handedOver[0].contains("oauth?code=")) << handedOver[0].toStdString();
  EXPECT_EQ(snsParam("openid"), "wechat-openid-0001");
  EXPECT_EQ(QivConfigUtil::getLoginType(), 4u);
}

// An answer with another state than the one sent is not ours; an error
// object from WeChat stops before the server; no WeChat, the alert.
TEST_F(SocialLoginTest, WeChatStateAndErrorChecks) {
  LoginEntryController* login = openLogin();
  login->sendAuthRequest();
  const QString sent = login->weixinState();
  if (WeChatClient::consentWindow()) WeChatClient::consentWindow()->close();
  NotificationCenter::defaultCenter().post(Notifications::GetWeixinAccessToken, nullptr,
                                           QVariantMap{{"code", "c0de"}, {"state", "someone-else"}});
  EXPECT_EQ(login->screenWaitingOverlay(), nullptr) << "no exchange for a foreign state";
  EXPECT_EQ(login->weixinState(), sent);
  // The same state twice: handled once.
  NotificationCenter::defaultCenter().post(Notifications::GetWeixinAccessToken, nullptr, QVariantMap{{"code", "bogus"}, {"state", sent}});
  NotificationCenter::defaultCenter().post(Notifications::GetWeixinAccessToken, nullptr, QVariantMap{{"code", "bogus"}, {"state", sent}});
  ASSERT_TRUE(waitUntil([&] { return Toast::currentText(login->view()) == QStringLiteral("获取用户信息失败"); }, 10000));
  EXPECT_EQ(callsOf("qiv.snsLogin"), 0) << "WeChat's error object stops the log-in";

  // The exchange percent-encodes its values.
  const QUrl url = LoginEntryController::weixinTokenUrl("a&b=c d");
  EXPECT_TRUE(url.toString(QUrl::FullyEncoded).contains("code=a%26b%3Dc%20d"));
  EXPECT_TRUE(url.toString(QUrl::FullyEncoded).contains("grant_type=authorization_code"));

  // A refusal from WeChat (error code) posts nothing.
  int posts = 0;
  NotificationCenter::defaultCenter().addObserver(observer, Notifications::GetWeixinAccessToken, [&](const Notification&) { ++posts; });
  WXBaseResp refused;
  refused.errCode = -4;
  VKWXApiManager::sharedManager()->onResp(refused);
  EXPECT_EQ(posts, 0);

  // Without a provider WeChat is not here: the alert, and its event.
  ShareClient::setLoginProvider(QUrl());
  login->weixinLoginAction();
  const QList<AlertView*> alerts = AlertView::visibleAlerts();
  ASSERT_FALSE(alerts.isEmpty());
  EXPECT_EQ(alerts.last()->message(), QStringLiteral("你还没有安装微信，可去App Store下载。"));
  alerts.last()->dismissWithClickedButtonIndex(0, false);
  EXPECT_EQ(analyticsLabels("audio_share"), QStringList{"NotWXAppInstalled"});
}

// The two Weibos through the assistant: Sina sends "sina" with the uid as
// openid and conuid; Tencent sends "qq" with its openid; channels 3 and 2.
TEST_F(SocialLoginTest, WeiboPairThroughTheAssistant) {
  struct Case {
    bool sina;
    QString snstype, openid;
    quint64 channel;
  };
  for (const Case& c : QList<Case>{{true, "sina", "sina-openid-0001", 3}, {false, "qq", "tencent-openid-0001", 2}}) {
    SCOPED_TRACE(c.snstype.toStdString());
    QivConfigUtil::saveLoginType(0);
    LoginEntryController* login = openLogin();
    if (c.sina) login->sinaButton->sendActionsForEvent();
    else login->tencentButton->sendActionsForEvent();
    EXPECT_TRUE(login->userNavigationController->view()->isVisible());
    auto* page = qobject_cast<SocialAuthController*>(login->userNavigationController->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->navigationItem().leftBarButtonItem);
    ASSERT_TRUE(tap(page->webView, "agree"));
    ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }, 20000));
    EXPECT_EQ(snsParam("snstype"), c.snstype);
    EXPECT_EQ(snsParam("openid"), c.openid);
    EXPECT_EQ(snsParam("conuid"), c.openid);
    EXPECT_EQ(QivConfigUtil::getLoginType(), c.channel);
    EXPECT_EQ(AppDelegate::shared()->userLoginChanelType, c.channel);
    UserDefaults::standard().removeObjectForKey("app_token");
  }
}

// The back item of the client's page hides the assistant again, and nothing is saved.
TEST_F(SocialLoginTest, LeavingTheWeiboPageGivesTheDialogBack) {
  QivConfigUtil::saveLoginType(1);
  LoginEntryController* login = openLogin();
  login->weiboLoginActionAssist();
  login->userAssistController->backAction();
  EXPECT_FALSE(login->userNavigationController->view()->isVisible());
  EXPECT_TRUE(login->showView->isVisible());
  EXPECT_EQ(QivConfigUtil::getLoginType(), 1u);
  // The parameters of the request for each type.
  const QVariantMap profile{{"screen_name", "n"}, {"uid", "U"}, {"openid", "O"}, {"access_token", "T"},
                            {"profile_image_url", "P"}};
  EXPECT_EQ(LoginEntryController::snsLoginParams("sina", profile)[2].second, "U");
  EXPECT_EQ(LoginEntryController::snsLoginParams("weixin", profile)[2].second, "O");
  EXPECT_EQ(LoginEntryController::snsLoginParams("other", profile)[3].second, "");
}

// WeChat's other answers: a share that went through says "分享成功"; a
// message WeChat asks us to show is shown with its parts.
TEST_F(SocialLoginTest, WeChatShareAnswersAndMessages) {
  WeChatClient::registerApp(AppServiceKeys::kWeChatAppId);
  const int before = AlertView::visibleAlerts().size();
  EXPECT_TRUE(AppDelegate::shared()->openURL(QUrl(AppServiceKeys::kWeChatAppId + "://platformId=wechat?ret=0"), "wx"));
  ASSERT_EQ(AlertView::visibleAlerts().size(), before + 1);
  EXPECT_EQ(AlertView::visibleAlerts().last()->message(), QStringLiteral("分享成功"));
  AlertView::visibleAlerts().last()->dismissWithClickedButtonIndex(0, false);
  AppDelegate::shared()->openURL(QUrl(AppServiceKeys::kWeChatAppId + "://platformId=wechat?ret=-2"), "wx");
  EXPECT_EQ(AlertView::visibleAlerts().size(), before) << "a share that failed is only logged";

  AppDelegate::shared()->openURL(
      QUrl(AppServiceKeys::kWeChatAppId + "://showmessage?title=%E6%95%85%E4%BA%8B&description=d&extinfo=x&thumb=AAAA"),
      "wx");
  ASSERT_EQ(AlertView::visibleAlerts().size(), before + 1);
  EXPECT_EQ(AlertView::visibleAlerts().last()->title(), QStringLiteral("消息来自微信"));
  EXPECT_EQ(AlertView::visibleAlerts().last()->message(),
            QStringLiteral("标题：故事 \n内容：d \n附带信息：x \n缩略图:3 bytes\n\n"));
  AlertView::visibleAlerts().last()->dismissWithClickedButtonIndex(0, false);
}
