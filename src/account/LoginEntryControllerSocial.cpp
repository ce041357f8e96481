// The social log-ins of the log-in dialog: QQ through the share client,
// WeChat through the WeChat client and its token exchange, and the Weibo
// pair through the assist screen.
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QEventLoop>

#include "account/LoginEntryController.h"
#include "api/ApiQivSnsLoginHelper.h"
#include "app/AppServiceKeys.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Analytics.h"
#include "platform/services/ShareClient.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Toast.h"
#include "views/BlockAlertView.h"

namespace {
// The WeChat alerts are answered after the screen may have gone.
BlockAlertView& weixinAlert() {
  // One alert object serves both WeChat notices and lives until the program ends. The callbacks
  // handed to it capture nothing, so a tap is harmless once the controller has been deleted.
  static BlockAlertView alert;
  return alert;
}
}  // namespace

// Runs in two steps: the authorisation, then the user's details, which requestSnsLoginWithType
// sends to the server. Either answer can come after the dialog is gone, so both callbacks hold a
// QPointer and test it first.
void LoginEntryController::qqLoginActionAssist() {
  getUserInfoFromZaza = false;
  QPointer<LoginEntryController> self(this);
  ShareClient::loginWithPlatform(
      QStringLiteral("qq"), this, nullptr, [self](const ShareClient::SocialResponse& response) {
        if (!self) return;
        Analytics::event(QStringLiteral("other_login"), QStringLiteral("success"));
        if (response.responseCode == 501) {
          // Told as the two Weibos tell it.
          UserAssistController::showUnavailable(QStringLiteral("qq"));
          return;
        }
        // Either response type counts as an authorisation, but only together with code 200. Any
        // other answer ends here without a message; no overlay has been put up yet, so there is
        // nothing to take down.
        const bool authorised = response.responseType == ShareClient::Authorize ||
                                response.responseType == ShareClient::Oauth;
        if (!authorised || response.responseCode != 200) return;
        self->showScreenWaiting();
        ShareClient::requestUserInfo(QStringLiteral("qq"), [self](const ShareClient::SocialResponse& info) {
          if (!self) return;
          if (info.responseCode == 200 && info.responseType == ShareClient::UserInfo) {
            Analytics::event(QStringLiteral("other_get_oauthinfo"), QStringLiteral("success"));
            // Set before the request goes out, so that the channel is in place when the server's
            // answer arrives. QQ is 1 here and WeChat is 4 in getAccess_token. The overlay stays
            // up on this path and is only taken down below when the details are missing.
            self->pendingChannel_ = 1;
            self->requestSnsLoginWithType(QStringLiteral("qq"), info.data);
            return;
          }
          self->hideScreenWaiting(true);
          Toast::showToast(info.responseCode != 200 ? QStringLiteral("授权失败") : QStringLiteral("获取用户信息失败"),
                           self->view(), true, 1.5);
        });
      });
}

// Both checks come before getUserInfoFromZaza is changed, so a refused attempt leaves the flag as
// it was.
void LoginEntryController::weixinLoginAction() {
  if (!WeChatClient::isWXAppInstalled()) {
    weixinAlert().showAlertWithTitle(
        QStringLiteral("提醒"), QStringLiteral("你还没有安装微信，可去App Store下载。"),
        [](qint64 index) {
          if (index == 0) Analytics::event(QStringLiteral("audio_share"), QStringLiteral("NotWXAppInstalled"));
        },
        QStringLiteral("确定"), {});
    return;
  }
  if (!WeChatClient::isWXAppSupportApi()) {
    weixinAlert().showAlertWithTitle(
        QStringLiteral("提醒"), QStringLiteral("你当前安装的微信不支持微信登录，可去App Store更新至最新版。"),
        [](qint64 index) {
          if (index == 0) Analytics::event(QStringLiteral("audio_share"), QStringLiteral("NotWXAppSupportApi"));
        },
        QStringLiteral("确定"), {});
    return;
  }
  getUserInfoFromZaza = false;
  sendAuthRequest();
}

// The state is a random 64-bit number in base 36, at most 13 characters. A second request
// overwrites the first one's state, so a late answer to the first is then ignored.
void LoginEntryController::sendAuthRequest() {
  WeChatClient::registerApp(AppServiceKeys::kWeChatAppId);
  // A fresh state for each request: an answer with another one is not ours.
  weixinState_ = QString::number(QRandomGenerator::global()->generate64(), 36);
  WeChatClient::sendAuthRequest(QStringLiteral("snsapi_userinfo"), weixinState_);
}

void LoginEntryController::getWeixinAccessToken(const Notification& n) {
  const QVariantMap answer = n.userInfo;
  const QString state = answer.value(QStringLiteral("state")).toString();
  // The empty test matters: with no request pending weixinState_ is empty, and an answer without a
  // state would otherwise compare equal to it.
  if (weixinState_.isEmpty() || state != weixinState_) return;
  weixinState_.clear();  // answered once
  Analytics::event(QStringLiteral("other_login"), QStringLiteral("success"));
  getAccess_token(answer.value(QStringLiteral("code")).toString());
}

QUrl LoginEntryController::weixinTokenUrl(const QString& code) {
  QUrl url = WeChatClient::oauthEndpoint();
  url.setPath(QStringLiteral("/sns/oauth2/access_token"));
  auto enc = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
  // The three values go in through one arg() call, which does not search inserted text again.
  // Encoded values hold percent signs: a "/" becomes "%2F", and with chained arg() calls its "%2"
  // could be taken for a placeholder.
  url.setQuery(QStringLiteral("appid=%1&secret=%2&code=%3&grant_type=authorization_code")
                   .arg(enc(AppServiceKeys::kWeChatAppId), enc(AppServiceKeys::kWeChatAppSecret), enc(code)),
               QUrl::StrictMode);
  return url;
}

void LoginEntryController::getAccess_token(const QString& code) {
  showScreenWaiting();
  const QUrl url = weixinTokenUrl(code);
  QPointer<LoginEntryController> self(this);
  // The worker uses only url. self is merely carried through and is first looked at back on the
  // main thread, where the widgets may be touched.
  Dispatch::global([url, self] {
    // The whole answer, read at once on this worker.
    QByteArray data;
    {
      // The local loop turns the asynchronous send into a wait. The handler writes to data and
      // loop by reference, which holds because this scope is not left before loop.quit().
      QEventLoop loop;
      HttpRequest request;
      request.url = url;
      HttpClient::send(request, [&](const HttpResult& r) {
        // On an error or a status other than 200 data stays empty, and that is how the main thread
        // learns of the failure. The round trip through QString replaces malformed bytes, so the
        // JSON parser is given valid UTF-8.
        if (!r.error && r.status == 200) data = QString::fromUtf8(r.body).toUtf8();
        loop.quit();
      });
      loop.exec();
    }
    Dispatch::main([self, data] {
      if (!self) return;
      self->hideScreenWaiting(true);
      // Malformed JSON, or JSON that is not an object, becomes an empty map and is caught by the
      // test below.
      const QVariantMap answer = QJsonDocument::fromJson(data).toVariant().toMap();
      // No answer, or WeChat's error object: nothing goes to the server.
      if (data.isEmpty() || answer.isEmpty() || answer.contains(QStringLiteral("errcode")) ||
          answer.value(QStringLiteral("access_token")).toString().isEmpty()) {
        Toast::showToast(QStringLiteral("获取用户信息失败"), self->view(), true, 1.5);
        return;
      }
      self->pendingChannel_ = 4;
      Analytics::event(QStringLiteral("other_login"), QStringLiteral("success"));
      self->requestSnsLoginWithType(QStringLiteral("weixin"), answer);
    });
  });
}

// Gives the same five pairs in the same order for whatever type. The id comes from "uid" for sina
// and from "openid" for the other three: sina data with uid 123 yields openid=123. An unknown type
// gets an empty openid and access_token, and a key missing from data gives an empty string.
QList<std::pair<QString, QString>> LoginEntryController::snsLoginParams(const QString& type, const QVariantMap& data) {
  auto text = [&](const char* key) { return data.value(QLatin1String(key)).toString(); };
  QString openid;
  if (type == QLatin1String("qq") || type == QLatin1String("tencent") || type == QLatin1String("weixin"))
    openid = text("openid");
  else if (type == QLatin1String("sina"))
    openid = text("uid");
  const bool known = type == QLatin1String("qq") || type == QLatin1String("tencent") ||
                     type == QLatin1String("weixin") || type == QLatin1String("sina");
  return {{QStringLiteral("snstype"), type},
          {QStringLiteral("nickname"), text("screen_name")},
          {QStringLiteral("openid"), openid},
          {QStringLiteral("access_token"), known ? text("access_token") : QString()},
          {QStringLiteral("header_url"), text("profile_image_url")}};
}

void LoginEntryController::requestSnsLoginWithType(const QString& type, const QVariantMap& data) {
  ApiQivSnsLoginHelper request(QStringLiteral("request"));
  // addParam takes the value first and the key second, the reverse of the pairs.
  for (const auto& [key, value] : snsLoginParams(type, data)) request.addParam(value, key);
  request.sendRequestWithXMLDelegate(this);
}

// The assistant is shown first: a log-in that ends at once (the platform is
// not available here) gives the dialog back before anything else shows.
void LoginEntryController::tencentLoginActionAssist() {
  if (!userAssistController) return;
  makeUserAssistVisible(true);
  userAssistController->tencentLoginAction();
}

// Keeps the order of tencentLoginActionAssist, for the same reason.
void LoginEntryController::weiboLoginActionAssist() {
  if (!userAssistController) return;
  makeUserAssistVisible(true);
  userAssistController->weiboLoginAction();
}

// Swaps the assistant's screen in or out and does nothing unless both the controller and its
// navigation controller exist. Repeating a call with the same value leaves the same end state.
void LoginEntryController::makeUserAssistVisible(bool visible) {
  if (!userNavigationController || !userAssistController) return;
  QWidget* navView = userNavigationController->view();
  userAssistController->hideHudBall();
  if (visible) {
    navView->show();
    userNavigationController->setNavigationBarHidden(false);
    navView->raise();
  } else {
    // The dialog's own view is shown before the assistant is hidden, so there is no moment with
    // neither on screen.
    if (showView) showView->show();
    navView->hide();
    userNavigationController->setNavigationBarHidden(true);
    navView->lower();
  }
}
