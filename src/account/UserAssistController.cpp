/*
 * Carries one social log-in through a chain of asynchronous replies: authorisation by the share
 * client, the platform profile, the log-in request, then the member request, each started by the
 * success of the one before. The waiting overlay goes up after authorisation and stays through the
 * remaining steps, so an exit from any of them has to take it down. pendingChannel_ bridges the
 * chain: set when authorisation replies, it is saved as the login type only together with a token.
 * The outcome reaches the log-in screen through delegateAssist or by a notification.
 */
#include "account/UserAssistController.h"

#include "api/ApiBaseHelper.h"
#include "api/ApiQivGetMemberBasicInfoHelper.h"
#include "api/ApiQivSnsLoginHelper.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/services/ShareClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Toast.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "store/QivConfigUtil.h"
#include "views/BlockAlertView.h"
#include "views/StoshelIndicator.h"

// Loading the view here runs viewDidLoad before a log-in can be started on this object, so the
// hook is in place when an authorisation page opens.
UserAssistController::UserAssistController(quint64 openMode, QObject* parent)
    : ViewController(parent), controllerBackType(openMode) {
  view();  // installs the client's bar hook now
}

ProgressHUD* UserAssistController::waitingOverlay() const { return hud_; }

void UserAssistController::loadView() {
  auto* v = new View(QRectF(0, 0, 1024, 768));
  v->setBackgroundColor(UIColor::clear());
  setView(v);
}

void UserAssistController::viewDidLoad() {
  QPointer<UserAssistController> self(this);
  // The hook is handed to the share client and does not belong to this object, so it may run after
  // the assistant has gone; its buttons then still get built, but their taps do nothing.
  ShareClient::setNavigationItemHook([self](NavigationItem& item) {
    auto* back = new Button(QRectF(0, 0, 44, 44));
    back->setObjectName(QStringLiteral("authBackButton"));
    back->setImage(UIImage::named(QStringLiteral("navigationBar_btn_back.png")));
    back->addTarget(back, [self](Button*) {
      if (self) self->backAction();
    });
    auto* close = new Button(QRectF(0, 0, 44, 44));
    close->setObjectName(QStringLiteral("authCloseButton"));
    close->setImage(UIImage::named(QStringLiteral("navigationBar_btn_close.png")));
    close->addTarget(close, [self](Button*) {
      if (self) self->closeAction();
    });
    auto* title = new Label(QRectF(0, 0, 80, 30));
    title->setBackgroundColor(UIColor::clear());
    title->setTextColor(UIColor::gray());
    title->setFont(UIFont::boldSystemFont(20));
    title->setTextAlignment(Qt::AlignHCenter);
    title->setText(QStringLiteral("授权"));
    item.leftBarButtonItem = back;
    item.rightBarButtonItem = close;
    item.titleView = title;
    item.hidesBackButton = true;
  });
}

void UserAssistController::viewWillAppear(bool) {
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(true, false);
  Analytics::beginLogPageView(QStringLiteral("UserAssistController"));
}

void UserAssistController::viewDidAppear(bool) {}

void UserAssistController::viewWillDisappear(bool) { Analytics::endLogPageView(QStringLiteral("UserAssistController")); }

void UserAssistController::weiboLoginAction() { loginWith(QStringLiteral("sina"), 3, QStringLiteral("sina")); }

void UserAssistController::tencentLoginAction() { loginWith(QStringLiteral("tencent"), 2, QStringLiteral("qq")); }

// platform names the service to the share client, snstype names it to the log-in request, and the
// two differ for Tencent: "tencent" with channel 2 is sent on as "qq".
void UserAssistController::loginWith(const QString& platform, quint64 channel, const QString& snstype) {
  QPointer<UserAssistController> self(this);
  ShareClient::loginWithPlatform(
      platform, this, navigationController(),
      [self, platform, channel, snstype](const ShareClient::SocialResponse& response) {
        if (!self) return;
        // The channel is saved only once the log-in has succeeded.
        self->pendingChannel_ = channel;
        Analytics::event(QStringLiteral("other_login"), QStringLiteral("success"));
        const bool authorised = response.responseType == ShareClient::Authorize ||
                                response.responseType == ShareClient::Oauth;
        // Needs both code 200 and an authorisation reply. Code 501 adds the alert; other refusals
        // go back to the log-in screen with no message from here.
        if (response.responseCode != 200 || !authorised) {
          if (response.responseCode == 501) showUnavailable(platform);
          self->giveBack();
          return;
        }
        self->showHud();
        ShareClient::requestUserInfo(platform, [self, snstype](const ShareClient::SocialResponse& info) {
          if (!self) return;
          // On success the overlay stays up, because requestSnsLoginWithType goes on waiting;
          // otherwise giveBack takes it down.
          if (info.responseType == ShareClient::UserInfo && info.responseCode == 200) {
            Analytics::event(QStringLiteral("other_get_oauthinfo"), QStringLiteral("success"));
            self->requestSnsLoginWithType(snstype, info.data);
            return;
          }
          AlertCenter::postAlertWithMessage(QStringLiteral("获取用户信息失败"));
          self->giveBack();
        });
      });
}

void UserAssistController::showUnavailable(const QString& platform) {
  // Like WeChat without its app: an alert says that the platform cannot be
  // used here; it is answered after the assistant may have gone.
  static BlockAlertView alert;
  const QString name = platform == QLatin1String("sina") ? QStringLiteral("新浪微博")
                       : platform == QLatin1String("qq") ? QStringLiteral("QQ")
                                                          : QStringLiteral("腾讯微博");
  alert.showAlertWithTitle(QStringLiteral("提醒"), QStringLiteral("这里暂时不能用%1登录，请换一种方式登录。").arg(name),
                           [](qint64) {}, QStringLiteral("确定"), {});
}

// Returns a list and not a map, so the parameters are added in the order written here. For "sina"
// the uid serves twice: a uid of 42 gives openid 42 and conuid 42. Other types take openid from
// its own field. A key absent from the profile yields an empty string; the parameter is still
// sent.
QList<std::pair<QString, QString>> UserAssistController::snsLoginParams(const QString& type, const QVariantMap& data) {
  auto text = [&](const char* key) { return data.value(QLatin1String(key)).toString(); };
  return {{QStringLiteral("snstype"), type},
          {QStringLiteral("nickname"), text("screen_name")},
          {QStringLiteral("openid"), type == QLatin1String("sina") ? text("uid") : text("openid")},
          {QStringLiteral("conuid"), text("uid")},
          {QStringLiteral("access_token"), text("access_token")},
          {QStringLiteral("header_url"), text("profile_image_url")}};
}

void UserAssistController::requestSnsLoginWithType(const QString& type, const QVariantMap& data) {
  ApiQivSnsLoginHelper request(QStringLiteral("request"));
  // addParam takes the value first and the key second, the reverse of the pair.
  for (const auto& [key, value] : snsLoginParams(type, data)) request.addParam(value, key);
  request.sendRequestWithXMLDelegate(this);
  showHud();
}

void UserAssistController::showHud() {
  // After loginWith the overlay is already up when requestSnsLoginWithType asks for it again; this
  // keeps it to one.
  if (hud_) return;
  hud_ = ProgressHUD::showHUDAddedTo(view(), true);
  hud_->setCustomView(new StoshelIndicator());
  hud_->setMode(ProgressHUD::Mode::CustomView);
  hud_->setBoxColor(UIColor::clear());
}

// Forgetting the overlay as well as hiding it lets showHud make a new one for the next attempt; a
// second call finds null and does nothing.
void UserAssistController::hideHudBall() {
  if (hud_) hud_->hide(false);
  hud_ = nullptr;
}

void UserAssistController::giveBack() {
  hideHudBall();
  if (delegateAssist) delegateAssist->makeItVisible(false);
}

void UserAssistController::backAction() {
  if (NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
  if (delegateAssist) delegateAssist->makeItVisible(false);
}

void UserAssistController::closeAction() {
  quitView();
  if (delegateAssist) delegateAssist->makeItVisible(false);
}

// Mode 1 goes back to the root of the stack and mode 0 by one screen; other values, or no
// navigation controller, leave the stack as it is.
void UserAssistController::quitView() {
  NavigationController* nav = navigationController();
  if (!nav) return;
  if (controllerBackType == 1) nav->popToRootViewControllerAnimated(true);
  else if (controllerBackType == 0) nav->popViewControllerAnimated(true);
}

void UserAssistController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  NotificationCenter& c = NotificationCenter::defaultCenter();
  if (request.method() == ApiQivSnsLoginHelper::methodName()) {
    ApiQivSnsLoginHelper answer(QStringLiteral("response"));
    answer.setResponse(response);
    if (response.isFault() || answer.checkHttpResponse() != 0) {
      giveBack();
      return;
    }
    const QVariantMap result = answer.resultMap();
    qCInfo(lcAccount) << "checktencentresponseresult" << result;
    // Both keys must be present and user_id must read as a positive number: "17" passes, while
    // "0", or text that toLongLong turns into 0, counts as a refusal and ends with the server's
    // message below.
    if (result.contains(QStringLiteral("token")) && result.contains(QStringLiteral("user_id")) &&
        result.value(QStringLiteral("user_id")).toString().toLongLong() > 0) {
      QivConfigUtil::signInWithToken(result.value(QStringLiteral("token")).toString());
      QivConfigUtil::saveLoginType(pendingChannel_);
      ApiQivGetMemberBasicInfoHelper member(QStringLiteral("request"));
      member.addParam(QStringLiteral("baby,new_notification_num,extcredit,uc"), QStringLiteral("need"));
      member.sendRequestWithXMLDelegate(this);
      Analytics::event(QStringLiteral("tavik_other_login"), QStringLiteral("success"));
      return;
    }
    hideHudBall();
    c.post(Notifications::QuitViewToSettingView);
    AlertCenter::postAlertWithMessage(result.value(QStringLiteral("message")).toString());
    return;
  }
  if (request.method() == ApiQivGetMemberBasicInfoHelper::methodName()) {
    ApiQivGetMemberBasicInfoHelper answer(QStringLiteral("response"));
    answer.setResponse(response);
    const bool decoded = !response.isFault() && answer.checkHttpResponse() == 0;
    // Taken down before the result is judged, so the success branch, which does not call giveBack,
    // leaves no overlay behind.
    hideHudBall();
    if (!decoded) {
      giveBack();
      return;
    }
    Analytics::event(QStringLiteral("other_login_get_userinfo"), QStringLiteral("success"));
    UserDefaults& d = UserDefaults::standard();
    // Read from the stored defaults, not from the answer object. A kid_id that is stored but reads
    // as 0 leads to completing the details; contains keeps a missing key out of this case and
    // sends it to the ordinary success branch.
    if (d.contains(QStringLiteral("kid_id")) && d.stringForKey(QStringLiteral("kid_id")).toLongLong() == 0) {
      c.post(Notifications::ShowCompleteInfo);
      giveBack();
    } else {
      c.post(Notifications::ReloadBabyInfo);
      c.post(Notifications::UpdateBabyInfoPerLoginState);
      // As after the dialog's own log-ins: open pages take the new account.
      c.post(Notifications::refreshWebForLogin);
      AlertCenter::postAlertWithMessage(QStringLiteral("登录成功"));
      c.post(Notifications::QuitViewToSettingView);
    }
  }
}

// Either request can end here. The general network message belongs to the log-in request alone,
// the no-network and time-out messages to both, so a log-in that times out posts two alerts and a
// member request that times out posts one.
void UserAssistController::requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) {
  qCInfo(lcAccount) << "DidFailover";
  hideHudBall();
  NotificationCenter::defaultCenter().post(Notifications::QuitViewToSettingView);
  if (request.method() == ApiQivSnsLoginHelper::methodName())
    AlertCenter::postAlertWithMessage(QStringLiteral("网络连接错误"));
  if (error.isNoNetwork()) AlertCenter::postAlertWithMessage(QStringLiteral("暂无网络，请设置网络后重试"));
  else if (error.isTimedOut()) AlertCenter::postAlertWithMessage(QStringLiteral("连接超时，请重试"));
  ApiBaseHelper::reportRequestFailure(error);
}

// With no answer and no error to react to, this is what ends the wait: the overlay goes and the
// log-in screen gets control back.
void UserAssistController::requestDidFinishWithoutAnswer(const XmlRpcRequest&) { giveBack(); }
