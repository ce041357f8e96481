/*
 * Binds a mobile number in two steps on one pane: a number is checked and a code requested for it,
 * then the code is sent together with that number. The same text field serves both steps, so the
 * number is kept in telephoneNumber before switchToCodeMode() empties the field. The switch
 * happens only when the server reports the code as sent. A countdown then locks the resend button
 * until it finishes, and a successful bind posts a notification and closes the pane.
 */
#include "account/BindMobileViewController.h"
#include "account/AccountLook.h"

#include <QRegularExpression>

#include "account/VKRoundCornerButton.h"
#include "account/ResendCountdown.h"
#include "api/ApiBaseHelper.h"
#include "api/ApiQivGeneralHelper.h"
#include "api/ApiQivSendMobileVerifyCodeHelper.h"
#include "app/AppDelegate.h"
#include "platform/NotificationCenter.h"
#include "platform/net/NetworkError.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toast.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "views/VKPushedView.h"

bool QivVerifyUtil::checkIfStringIsTelphoneNumber(const QString& text) {
  // Three digits of prefix and eight more make 11: 138 and 147 are accepted as a start, 149 is
  // not. The separate length test is needed because "$" also matches before a final line break.
  static const QRegularExpression rule(QStringLiteral("^(13[0-9]|15[0-9]|18[0-9]|145|147|17[0-9])\\d{8}$"));
  return text.size() == 11 && rule.match(text).hasMatch();
}

BindMobileViewController::BindMobileViewController(QObject* parent) : ViewController(parent) {
  setTitle(QStringLiteral("绑定手机"));
}

BindMobileViewController::~BindMobileViewController() = default;

// The countdown is created in loadView(); before that the answer is 0.
qint64 BindMobileViewController::timeout() const { return countdown ? countdown->remaining() : 0; }

void BindMobileViewController::loadView() {
  mainView = new VKPushedView(QRectF(0, 0, 820, 709), QStringLiteral("绑定手机"));
  mainView->setObjectName(QStringLiteral("bindMobilePane"));
  telephoneNumberField = new TextField(QRectF(170, 99, 480, 30), mainView);
  telephoneNumberField->setObjectName(QStringLiteral("telephoneNumberField"));
  telephoneNumberField->setBorderStyle(TextField::BorderStyle::None);
  telephoneNumberField->setBackgroundColor(UIColor::clear());
  telephoneNumberField->setTextColor(UIColor::grey(0.52));
  telephoneNumberField->setFont(UIFont::systemFont(20));
  telephoneNumberField->setAlignment(Qt::AlignCenter);
  telephoneNumberField->setPlaceholderText(QStringLiteral("输入手机号"));
  auto* line = new View(QRectF(170, 148.5, 480, 1), mainView);
  line->setBackgroundColor(UIColor::rgb255(24, 201, 214));

  nextSetupButton = roundButton(QRectF(310, 199.5, 200, 60), 0, QStringLiteral("下一步"), mainView);
  nextSetupButton->setObjectName(QStringLiteral("nextSetupButton"));
  nextSetupButton->addTarget(this, [this](Button*) { nextStep(); });
  // Shares the row with the two others: 170 to 370 here, 450 to 650 for OKButton, and 310 to 510
  // for nextSetupButton, which overlaps both. Hence either the one or the pair is visible, never
  // all three.
  sendVerifyCodeButton = roundButton(QRectF(170, 199.5, 200, 60), 1, QStringLiteral("重新发送 60s"), mainView);
  sendVerifyCodeButton->setObjectName(QStringLiteral("sendVerifyCodeButton"));
  sendVerifyCodeButton->hide();
  if (sendVerifyCodeButton) sendVerifyCodeButton->setUserInteractionEnabled(false);
  sendVerifyCodeButton->addTarget(this, [this](Button*) { requestVerifyCode(); });
  OKButton = roundButton(QRectF(450, 199.5, 200, 60), 0, QStringLiteral("确定"), mainView);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->hide();
  OKButton->addTarget(this, [this](Button*) { bindMobile(); });

  countdown = new ResendCountdown(this);
  QPointer<BindMobileViewController> self(this);
  // Each step writes the seconds left into the title and keeps the button locked; only onFinished
  // unlocks it. Both callbacks hold the controller weakly, as a tick may find the button gone.
  countdown->onStep = [self](const QString& seconds) {
    if (!self || !self->sendVerifyCodeButton) return;
    self->sendVerifyCodeButton->setTitle(QStringLiteral("重新发送 %1秒").arg(seconds));
    self->setResendActive(false);
  };
  countdown->onFinished = [self] {
    if (!self || !self->sendVerifyCodeButton) return;
    self->sendVerifyCodeButton->setTitle(QStringLiteral("重新发送"));
    self->setResendActive(true);
  };
  setView(mainView);
}

void BindMobileViewController::setResendActive(bool active) {
  if (sendVerifyCodeButton) sendVerifyCodeButton->setUserInteractionEnabled(active);
}

void BindMobileViewController::showMessage(const QString& text, double seconds, bool raised) {
  // Recorded even when there is no view to show it on.
  lastMessage = text;
  if (!isViewLoaded()) return;
  // The previous message is removed without animation, so that two do not lie over each other.
  ProgressHUD::hideHUDForView(view(), false);
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(view(), true);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setLabelText(text);
  if (raised) hud->setYOffset(-108);
  hud->hide(true, seconds);
}

void BindMobileViewController::nextStep() {
  const QString text = telephoneNumberField ? telephoneNumberField->text() : QString();
  if (text.isEmpty()) {
    showMessage(QStringLiteral("请填写手机号"));
    return;
  }
  if (!QivVerifyUtil::checkIfStringIsTelphoneNumber(text)) {
    showMessage(QStringLiteral("无效的手机号码"));
    return;
  }
  // Lets requestVerifyCode() show its "please wait" text for this request. The flag is used up
  // there, so a tap on the resend button sends without that text.
  resendVerifyCodeFlag = true;
  telephoneNumber = text;
  requestVerifyCode();
}

void BindMobileViewController::requestVerifyCode() {
  ApiQivSendMobileVerifyCodeHelper call(ApiBaseHelper::kRequestType);
  // Takes the stored number, not the field, which holds the code by the time of a resend.
  call.addParam(telephoneNumber, QStringLiteral("mobile_number"));
  call.addParam(QStringLiteral("bind-mobile"), QStringLiteral("codeType"));
  call.sendRequestWithXMLDelegate(this);
  if (resendVerifyCodeFlag) showMessage(QStringLiteral("正在发送验证码中,请稍等..."), 0.8, false);
  resendVerifyCodeFlag = false;
  Analytics::event(QStringLiteral("click_register"), QStringLiteral("mobile"));
}

// Returns the first problem found, or an empty text when the code can be sent. White space is
// tested before the length, so "12 456", six characters long, is reported for its space. Digits
// are not required: six letters pass.
QString BindMobileViewController::verifyCodeProblem(const QString& code) {
  if (code.isEmpty()) return QStringLiteral("请填写验证码");
  for (const QChar c : code)
    if (c.isSpace()) return QStringLiteral("验证码中不能包含空格");
  if (code.size() < 6) return QStringLiteral("验证码长度不能小于6位");
  if (code.size() > 6) return QStringLiteral("验证码长度不能大于6位");
  return {};
}

void BindMobileViewController::bindMobile() {
  const QString text = telephoneNumberField ? telephoneNumberField->text() : QString();
  const QString problem = verifyCodeProblem(text);
  if (!problem.isEmpty()) {
    showMessage(problem);
    verifyCode.clear();
    return;
  }
  // Set only for a code that passed the checks; a rejected entry clears it above.
  verifyCode = text;
  ApiQivGeneralHelper call(ApiBaseHelper::kRequestType, QStringLiteral("qiv.resetMobile"));
  call.addParam(telephoneNumber, QStringLiteral("mobile"));
  call.addParam(verifyCode, QStringLiteral("verify_code"));
  call.sendRequestWithXMLDelegate(this);
}

// Also runs after a successful resend: a code being typed is then cleared and the 60 seconds start
// again.
void BindMobileViewController::switchToCodeMode() {
  if (telephoneNumberField) {
    telephoneNumberField->clear();
    telephoneNumberField->setPlaceholderText(QStringLiteral("输入验证码"));
  }
  if (nextSetupButton) nextSetupButton->hide();
  if (sendVerifyCodeButton) sendVerifyCodeButton->show();
  if (OKButton) OKButton->show();
  if (countdown) countdown->start(60);
}

void BindMobileViewController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  if (isViewLoaded()) ProgressHUD::hideHUDForView(view(), false);
  if (request.method() == ApiQivSendMobileVerifyCodeHelper::methodName()) {
    ApiQivSendMobileVerifyCodeHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    if (!decoded(answer)) {
      // When sending fails the pane keeps its current mode: after a first request the number is
      // still in the field and can be sent again.
      if (countdown) countdown->setRemaining(0);
      resendVerifyCodeFlag = false;
      showMessage(QStringLiteral("与服务器通讯失败"));
      return;
    }
    if (answer.retcode() == 0) {
      showMessage(QStringLiteral("发送验证码成功"));
      switchToCodeMode();
      Analytics::event(QStringLiteral("enter_validate_mobile"));
    } else {
      if (countdown) countdown->setRemaining(0);
      resendVerifyCodeFlag = false;
      // Set by hand because the alert does not go through showMessage().
      lastMessage = answer.resultMap().value(QStringLiteral("message")).toString();
      AlertCenter::postAlertWithMessage(lastMessage);
    }
    return;
  }
  if (request.method() == QLatin1String("qiv.resetMobile")) {
    ApiQivGeneralHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    if (!decoded(answer)) {
      showMessage(QStringLiteral("与服务器通讯失败"));
      return;
    }
    // The server's text is shown for a refusal as well as for success; only the return code below
    // decides whether the pane closes.
    showMessage(answer.resultMap().value(QStringLiteral("message")).toString());
    if (answer.retcode() != 0) return;
    if (countdown) countdown->stop();
    NotificationCenter::defaultCenter().post(Notifications::RequestBindTelphoneNumber);
    // The stack set on this controller comes first, and the app's own one is the fallback.
    StackedViewController* stack = psstackedVC;
    if (!stack) {
      AppDelegate* app = AppDelegate::shared();
      stack = app ? app->psstackedVC.data() : nullptr;
    }
    // The user may have opened or closed panes while the request ran; popping without this test
    // would take away a different one.
    if (stack && stack->topViewController() == this) stack->popViewControllerAnimated(true);
  }
}

void BindMobileViewController::requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) {
  if (isViewLoaded()) ProgressHUD::hideHUDForView(view(), true);
  // A failed bind request leaves the countdown alone, since the code already sent can be tried
  // again.
  if (request.method() == ApiQivSendMobileVerifyCodeHelper::methodName()) {
    if (countdown) countdown->setRemaining(0);
    resendVerifyCodeFlag = false;
  }
  // Only "no connection" (-1009) and "timed out" (-1001) get a text of their own here; every
  // error, these two included, also goes to the general report.
  if (error.domain() == NetworkError::kURLDomain) {
    if (error.code() == -1009) showMessage(QStringLiteral("暂无网络，请设置网络后重试"), 1.0);
    else if (error.code() == -1001) showMessage(QStringLiteral("连接超时，请重试"), 1.0);
  }
  ApiBaseHelper::reportRequestFailure(error);
}
