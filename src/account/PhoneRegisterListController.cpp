/*
 * Runs a phone sign-up as a chain of server calls, each answer deciding the next step:
 * registerAction checks the first form and asks for a code, nextRegisterAction has that code
 * checked, and a good answer leads to requestRegister. Both panels stay alive under one view, so
 * later requests still read the phone number and password from the first panel's fields.
 * phoneRegisterState says which panel is in use, while isInSeccondStepFlag turns true only once a
 * code was sent with success, and so decides where a failure returns to. The countdown shares an
 * atomic counter with its timer block, and a failed send ends it by storing 0. The host is told of
 * the stages through an optional delegate.
 */
#include "account/PhoneRegisterListController.h"
#include "account/AccountLook.h"

#include <QEvent>

#include "account/RegisterForm.h"
#include "api/ApiBaseHelper.h"
#include "api/ApiQivIsValidPassportHelper.h"
#include "api/ApiQivRegisterHelper.h"
#include "api/ApiQivSendMobileVerifyCodeHelper.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "store/QivConfigUtil.h"
#include "Utils/StringHelper.h"

using RegisterRules::Moment;

PhoneRegisterListController::PhoneRegisterListController(QObject* parent) : ViewController(parent) {}

// Stops the ticking with the form. A tick already under way stays valid, as its block holds the
// counter by shared pointer and this object only through a QPointer.
PhoneRegisterListController::~PhoneRegisterListController() { countdown_.cancel(); }

void PhoneRegisterListController::loadView() {
  auto* v = new View(QRectF(0, 0, 440, 436));
  v->setBackgroundColor(UIColor::clear());
  setView(v);
}

// Both panels are built at once and stacked, with the second lowered and hidden.
// showPhoneRegisterStep later only swaps their visibility, so the typed values survive the change
// of step.
void PhoneRegisterListController::viewDidLoad() {
  firstStepBodayView = new View(QRectF(0, 0, 440, 500), view());
  firstStepBodayView->setObjectName(QStringLiteral("firstStepBodayView"));
  firstStepBodayView->setBackgroundColor(UIColor::clear());
  secondStepBodayView = new View(QRectF(0, 0, 440, 500), view());
  secondStepBodayView->setObjectName(QStringLiteral("secondStepBodayView"));
  secondStepBodayView->setBackgroundColor(UIColor::clear());
  buildFirstStep();
  buildSecondStep();
  secondStepBodayView->lower();
  secondStepBodayView->hide();
  firstStepBodayView->raise();
  // A tap anywhere on the form ends the editing.
  view()->installEventFilter(this);
}

void PhoneRegisterListController::buildFirstStep() {
  resultArray = {QStringLiteral("请输入手机号"), QStringLiteral("请设置6-12位密码"), QStringLiteral("再次确认密码")};
  // The callback runs for the fields the table makes: Return goes to textFieldShouldReturn, and
  // the event filter lets this class see the focus leave a field.
  table = RegisterForm::makeFieldTable(QRectF(40, 25, 360, 135), resultArray, firstStepBodayView, [this](TextField* f) {
    f->setShouldReturn([this](TextField* t) { return textFieldShouldReturn(t); });
    f->installEventFilter(this);
  });
  registerBtn = RegisterForm::wideButton(QRectF(40, 285, 360, 50), QStringLiteral("下一步：验证手机"), firstStepBodayView);
  registerBtn->setObjectName(QStringLiteral("registerBtn"));
  registerBtn->addTarget(this, [this](Button*) { registerAction(); });
  RegisterForm::addLoginLink(285 + 50, firstStepBodayView, this, [this] { loginInAction(); });

  displayCheckboxTitle = RegisterForm::makeShowPasswordBox(firstStepBodayView);
  displayCheckboxTitle->setBoxFill(UIColor::white(), UIColor::white());
  displayCheckboxTitle->setBoxCornerRadius(0);
  const QSize s = displayCheckboxTitle->sizeThatFits();
  // Right-aligned to x = 412 and placed one box height below the table, which ends at 25 + 135 =
  // 160. A box of 100 x 20 would get x = 312 and y = 180.
  displayCheckboxTitle->setFrame(QRectF(412 - s.width(), 25 + 135 + s.height(), s.width(), s.height()));
  displayCheckboxTitle->onValueChanged = [this](CheckBox*) { showPasswordChanged(); };
}

void PhoneRegisterListController::buildSecondStep() {
  sendToPhoneNumLable = new Label(QRectF(0, 65, 440, 30), secondStepBodayView);
  sendToPhoneNumLable->setObjectName(QStringLiteral("sendToPhoneNumLable"));
  sendToPhoneNumLable->setTextAlignment(Qt::AlignHCenter);
  sendToPhoneNumLable->setFont(UIFont::boldSystemFont(15));
  sendToPhoneNumLable->setTextColor(UIColor::rgb255(161, 170, 170));
  sendToPhoneNumLable->setBackgroundColor(UIColor::rgb255(218, 242, 244));
  auto* box = new View(QRectF(40, 125, 230, 45), secondStepBodayView);
  box->setBackgroundColor(UIColor::white());
  box->setBorder(1, kBorderGrey);
  box->setCornerRadius(5);
  // Starts 10 points inside the bordered box and ends at the same right edge, 270, so the text
  // keeps clear of the border. No event filter is installed here: the code is checked on Return
  // and on submit, not when the focus leaves.
  checkCodeField = RegisterForm::makeField(QRectF(50, 125, 220, 45), QStringLiteral("6位验证码"), secondStepBodayView);
  checkCodeField->setObjectName(QStringLiteral("checkCodeField"));
  View::setTagOf(checkCodeField, 43);
  checkCodeField->setShouldReturn([this](TextField* t) { return textFieldShouldReturn(t); });
  timeButton = new Button(QRectF(300, 125, 100, 45), secondStepBodayView);
  timeButton->setObjectName(QStringLiteral("timeButton"));
  timeButton->setTitleColor(kTeal, Button::Normal);
  timeButton->setTitleColor(kTeal, Button::Selected);
  timeButton->setTitleFont(UIFont::boldSystemFont(16));
  timeButton->setBackgroundColor(UIColor::clear());
  timeButton->setBorder(1, kTeal);
  timeButton->setCornerRadius(5);
  timeButton->addTarget(this, [this](Button*) { resendVerifyCode(); });
  nextRegisterBtn = RegisterForm::wideButton(QRectF(40, 195, 360, 50), QStringLiteral("下一步：校验验证码"), secondStepBodayView);
  nextRegisterBtn->setObjectName(QStringLiteral("nextRegisterBtn"));
  nextRegisterBtn->addTarget(this, [this](Button*) { nextRegisterAction(); });
}

void PhoneRegisterListController::viewWillAppear(bool) {
  Analytics::beginLogPageView(QStringLiteral("PhoneRegisterListController"));
}

void PhoneRegisterListController::viewWillDisappear(bool) {
  Analytics::endLogPageView(QStringLiteral("PhoneRegisterListController"));
}

// Searches the whole view, so it finds a first-step field even while that panel is hidden. Callers
// use the result unchecked, so the tags 33 to 35 must stay on the three rows.
TextField* PhoneRegisterListController::field(int tag) const {
  return RegisterForm::fieldWithTag(const_cast<PhoneRegisterListController*>(this)->view(), tag);
}

// --- what the host shows ---------------------------------------------------------------------------

void PhoneRegisterListController::changeDisplayToVerifyCode(bool sending) {
  // The buttons are made in viewDidLoad, so the view is asked for before they are touched; a host
  // may call this before the form was ever shown.
  view();
  registerBtn->setEnabled(!sending);
  registerBtn->setTitle(sending ? QStringLiteral("正在发送验证码中，请稍后") : QStringLiteral("下一步：验证手机"));
}

void PhoneRegisterListController::changeDisplayToRegistering(bool registering) {
  view();
  nextRegisterBtn->setEnabled(!registering);
  nextRegisterBtn->setTitle(registering ? QStringLiteral("注册中，请稍后") : QStringLiteral("下一步：校验验证码"));
}

// Besides swapping the panels, this sets the state that textFieldShouldReturn reads to choose its
// rules. A step other than 0 or 1 is stored but leaves both panels as they are.
void PhoneRegisterListController::showPhoneRegisterStep(quint64 step) {
  view();
  phoneRegisterState = step;
  if (step == 0) {
    secondStepBodayView->hide();
    firstStepBodayView->show();
    firstStepBodayView->raise();
  } else if (step == 1) {
    firstStepBodayView->hide();
    secondStepBodayView->show();
    secondStepBodayView->raise();
  }
}

// --- texts and rules --------------------------------------------------------------------------------------

void PhoneRegisterListController::showText(const QString& text, QWidget* over, double seconds) {
  QWidget* target = over ? over : view();
  ProgressHUD* hud = RegisterForm::showText(target, text, seconds);
  // Only a text over the form's own view is remembered. The answer handlers hide that one at their
  // end, while a text they put over the table or the second panel stays for its own time.
  if (target == view()) lastOverlay_ = hud;
}

// Returns true when there was a failure to show, so callers can write "if (report(...)) return".
// The focus moves only if the rule asks for it and a field was given.
bool PhoneRegisterListController::report(const std::optional<RegisterRules::Failure>& f, TextField* fieldToFocus) {
  if (!f) return false;
  showText(f->text);
  if (f->focus && fieldToFocus) fieldToFocus->becomeFirstResponder();
  return true;
}

// Picks by the success of the first send, not by the visible panel: until a code was sent, answers
// are shown over the table.
QWidget* PhoneRegisterListController::answerView() const {
  return isInSeccondStepFlag ? static_cast<QWidget*>(secondStepBodayView.data()) : static_cast<QWidget*>(table.data());
}

// --- submits --------------------------------------------------------------------------------------------

void PhoneRegisterListController::registerAction() {
  phoneRegisterState = 0;
  TextField* phone = field(33);
  TextField* pwd = field(34);
  TextField* again = field(35);
  if (report(RegisterRules::phone(phone->text(), Moment::Submit), phone)) return;
  if (report(RegisterRules::password(pwd->text(), Moment::Submit, false), pwd)) return;
  if (report(RegisterRules::password(again->text(), Moment::Submit, true), again)) return;
  if (pwd->text() != again->text()) {
    showText(RegisterRules::mismatch());
    return;
  }
  // Both flags are cleared before the request. The first keeps the resend text away; the second
  // makes a failed send report the first step, even if an earlier attempt had reached the second.
  resendVerifyCodeFlag = false;
  isInSeccondStepFlag = false;
  requestSendVerifyCode();
  sendToPhoneNumLable->setText(QStringLiteral("已发送验证码至%1").arg(phone->text()));
  // The panel changes without waiting for the server. If the send fails, the answer handlers
  // report phoneProcessFirstStep to the host.
  showPhoneRegisterStep(1);
  if (delegate) delegate->phoneProcessFirstSteping();
  startTime();
}

// Serves both the first send and a resend. The flag is used up here, so a resend shows its waiting
// text once and the next call starts without it.
void PhoneRegisterListController::requestSendVerifyCode() {
  ApiQivSendMobileVerifyCodeHelper request(QStringLiteral("request"));
  request.addParam(field(33)->text(), QStringLiteral("mobile_number"));
  request.sendRequestWithXMLDelegate(this);
  if (resendVerifyCodeFlag) showText(QStringLiteral("正在发送验证码中,请稍等..."));
  resendVerifyCodeFlag = false;
  Analytics::event(QStringLiteral("click_register"), QStringLiteral("mobile"));
}

// Restarts the countdown from 60. The ticks show 60, 59 and so on down to 01, and the tick that
// reads 0 offers the resend and ends the timer by returning false.
void PhoneRegisterListController::startTime() {
  // Cancelled before the counter is set, since an earlier timer would lower the same shared
  // counter and make the seconds run too fast.
  countdown_.cancel();
  *timeout_ = 60;
  QPointer<PhoneRegisterListController> self(this);
  std::shared_ptr<std::atomic<qint32>> counter = timeout_;
  countdown_.start(1000, true, [self, counter] {
    // On the timer's queue: read and lower the counter; views on the main thread.
    const qint32 left = counter->load();
    // Tests for 0 or less because a failed send may store 0 between a tick's load and its
    // fetch_sub, which leaves -1. The next tick then still ends the countdown.
    if (left <= 0) {
      Dispatch::main([self] {
        if (!self || !self->timeButton) return;
        self->timeButton->setTitle(QStringLiteral("重新发送"));
        self->timeButton->setUserInteractionEnabled(true);
      });
      return false;
    }
    // The value is captured, not read again, as the counter may have been lowered by the time the
    // main thread runs this. It is padded to two digits, so 5 shows as "05秒".
    Dispatch::main([self, left] {
      if (!self || !self->timeButton) return;
      self->timeButton->setTitle(QStringLiteral("%1秒").arg(left, 2, 10, QLatin1Char('0')));
      self->timeButton->setUserInteractionEnabled(false);
    });
    counter->fetch_sub(1);
    return true;
  });
}

void PhoneRegisterListController::resendVerifyCode() {
  // While the countdown runs the button has its interaction switched off, and this check also
  // holds back direct calls, so no second code is requested early.
  if (timeButton && !timeButton->isUserInteractionEnabled()) return;
  resendVerifyCodeFlag = true;
  requestSendVerifyCode();
  startTime();
}

// Sends the code together with the phone number for checking. The account is not created here:
// requestRegister follows from the answer in requestDidReceiveResponse.
void PhoneRegisterListController::nextRegisterAction() {
  phoneRegisterState = 1;
  if (report(RegisterRules::code(checkCodeField->text(), Moment::Submit), checkCodeField)) return;
  ApiQivIsValidPassportHelper request(QStringLiteral("request"));
  request.addParam(QStringLiteral("mobile"), QStringLiteral("passport_type"));
  request.addParam(field(33)->text(), QStringLiteral("passport"));
  request.addParam(checkCodeField->text(), QStringLiteral("verify_code"));
  request.sendRequestWithXMLDelegate(this);
  Analytics::event(QStringLiteral("click_validate_complete"));
}

// Takes the number and password from the hidden first panel. It is called once the server has
// accepted the code, and its own answer carries the token to store.
void PhoneRegisterListController::requestRegister() {
  ApiQivRegisterHelper request(QStringLiteral("request"));
  request.addParam(QStringLiteral("mobile"), QStringLiteral("master_info"));
  request.addParam(field(33)->text(), QStringLiteral("mobile"));
  request.addParam(field(34)->text(), QStringLiteral("password"));
  request.sendRequestWithXMLDelegate(this);
}

void PhoneRegisterListController::loginInAction() { NotificationCenter::defaultCenter().post(Notifications::GoToLoginPanel); }

// Both password fields follow the one box; without a box they stay hidden as if it were unticked.
void PhoneRegisterListController::showPasswordChanged() {
  const bool show = displayCheckboxTitle && displayCheckboxTitle->isChecked();
  field(34)->setSecureTextEntry(!show);
  field(35)->setSecureTextEntry(!show);
}

// --- keys and editing ---------------------------------------------------------------------------------------

bool PhoneRegisterListController::textFieldShouldReturn(TextField* f) {
  const int tag = View::tagOf(f);
  // In the second step a Return is taken as meant for the code field, whatever field sent it, and
  // passes through the same submit as the button.
  if (phoneRegisterState == 1) {
    if (report(RegisterRules::code(checkCodeField->text(), Moment::Return), checkCodeField)) return true;
    checkCodeField->resignFirstResponder();
    nextRegisterAction();
    return true;
  }
  TextField* pwd = field(34);
  TextField* again = field(35);
  if (tag == 33) {
    f->resignFirstResponder();
    if (report(RegisterRules::phone(f->text(), Moment::Return), f)) return true;
    pwd->becomeFirstResponder();
  } else if (tag == 34) {
    if (report(RegisterRules::password(f->text(), Moment::Return, false), f)) return true;
    // An empty repeat field is no mismatch yet, so the focus moves on to it. With "abc123" here
    // and "abc124" there, the focus stays and the mismatch is shown.
    if (again->text().isEmpty() || again->text() == f->text()) {
      f->resignFirstResponder();
      again->becomeFirstResponder();
    } else {
      showText(RegisterRules::mismatch());
    }
  } else if (tag == 35) {
    if (report(RegisterRules::password(f->text(), Moment::Return, true), f)) return true;
    // Return in the last row submits the form. registerAction then checks all three fields again
    // under the submit rules, so an empty password above is left to it.
    if (pwd->text().isEmpty() || pwd->text() == f->text()) {
      f->resignFirstResponder();
      registerAction();
    } else {
      showText(RegisterRules::mismatch());
    }
  }
  return true;
}

// Only shows a text and ignores the failure's focus wish, because the user has just chosen to
// leave this field and pulling the focus back would trap them there.
void PhoneRegisterListController::textFieldDidEndEditing(TextField* f) {
  const int tag = View::tagOf(f);
  std::optional<RegisterRules::Failure> failure;
  if (tag == 33) {
    failure = RegisterRules::phone(f->text(), Moment::EndEditing);
  } else if (tag == 34 || tag == 35) {
    failure = RegisterRules::password(f->text(), Moment::EndEditing, tag == 35);
    const QString other = field(tag == 34 ? 35 : 34)->text();
    // The passwords are compared only if this one is valid by itself and the other is filled, so
    // leaving the first password before typing the second raises no mismatch.
    if (!failure && !other.isEmpty() && other != f->text()) failure = RegisterRules::Failure{RegisterRules::mismatch(), false};
  }
  if (failure) showText(failure->text);
}

void PhoneRegisterListController::tapAnywhereToDismissKeyboard() {
  if (QWidget* focus = view()->focusWidget()) focus->clearFocus();
}

// Watches the row fields for loss of focus and the form's view for presses. It passes the event on
// to the base class in both cases, so the widgets still handle it as usual.
bool PhoneRegisterListController::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    RegisterForm::deferEndEditing(
        watched, event, this, [](TextField* f) { return View::tagOf(f) >= 33 && View::tagOf(f) <= 35; },
        [this](TextField* f) { textFieldDidEndEditing(f); });
  } else if (event->type() == QEvent::MouseButtonPress && watched == view()) {
    tapAnywhereToDismissKeyboard();
  }
  return ViewController::eventFilter(watched, event);
}

// --- answers -----------------------------------------------------------------------------------------------

void PhoneRegisterListController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  const QString method = request.method();
  if (method == ApiQivSendMobileVerifyCodeHelper::methodName()) {
    ApiQivSendMobileVerifyCodeHelper answer(QStringLiteral("response"));
    answer.setResponse(response);
    const int decoded = response.isFault() ? 2 : answer.checkHttpResponse();
    const QString message = answer.resultMap().value(QStringLiteral("message")).toString();
    if (decoded == 2 || answer.retcode() != 0) {
      *timeout_ = 0;
      // A failed resend leaves the user on the code step, since an earlier code did go out. A
      // failed first send goes back to the first step, where the number can be corrected.
      if (isInSeccondStepFlag) {
        if (delegate) delegate->phoneProcessSecondStep();
        showText(message, secondStepBodayView);
      } else {
        resendVerifyCodeFlag = false;
        if (delegate) delegate->phoneProcessFirstStep();
        showText(message, table);
      }
    } else {
      showText(QStringLiteral("发送验证码成功"), answerView());
      // From here on, failures of a resend or of the code check are shown on the second panel.
      // registerAction clears the flag again for a new attempt.
      isInSeccondStepFlag = true;
      if (delegate) delegate->phoneProcessSecondStep();
      Analytics::event(QStringLiteral("enter_validate_mobile"));
    }
  } else if (method == ApiQivIsValidPassportHelper::methodName()) {
    ApiQivIsValidPassportHelper answer(QStringLiteral("response"));
    answer.setResponse(response);
    const int decoded = response.isFault() ? 2 : answer.checkHttpResponse();
    if (decoded == 2 || answer.retcode() != 0) {
      if (delegate) delegate->phoneProcessSecondStep();
      showText(answer.resultMap().value(QStringLiteral("message")).toString(), secondStepBodayView);
    } else {
      // An accepted code leads straight to creating the account, without another tap; the host
      // then learns that registering is under way.
      requestRegister();
      if (delegate) delegate->phoneRegistering();
    }
  } else if (method == ApiQivRegisterHelper::methodName()) {
    QString message;
    if (RegisterForm::storeRegisteredToken(response, &message)) {
      showText(QStringLiteral("注册成功"), secondStepBodayView);
      // The own account, kept by the hub and in the user defaults alike.
      QivConfigUtil::saveLoginType(0);
      // Told after the token and the login type are stored, so the host can act on the new account
      // at once.
      if (delegate) delegate->phoneRegisterSuccess();
      Analytics::event(QStringLiteral("register_success"), QStringLiteral("mobile"));
    } else {
      if (delegate) delegate->phoneProcessSecondStep();
      showText(message, secondStepBodayView);
    }
  }
  // Takes down the waiting text of a resend, which lies over the form's own view; the result texts
  // above use other targets and stay.
  if (lastOverlay_) static_cast<ProgressHUD*>(lastOverlay_.data())->hide(false);
}

// Mirrors the failure branches of the answer handler: a failed send ends the countdown and returns
// to the step reached so far, and a failed check or registration returns to the second step.
void PhoneRegisterListController::requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) {
  const QString method = request.method();
  if (method == ApiQivSendMobileVerifyCodeHelper::methodName()) {
    *timeout_ = 0;
    if (isInSeccondStepFlag) {
      if (delegate) delegate->phoneProcessSecondStep();
    } else {
      resendVerifyCodeFlag = false;
      if (delegate) delegate->phoneProcessFirstStep();
    }
  } else if (method == ApiQivIsValidPassportHelper::methodName() || method == ApiQivRegisterHelper::methodName()) {
    if (delegate) delegate->phoneProcessSecondStep();
  }
  const QString failure = RegisterForm::networkFailureText(error);
  // Some errors give no text and are then only reported. The text goes over answerView and not the
  // form's view, so the hide below does not remove it.
  if (!failure.isEmpty()) showText(failure, answerView(), 1.0);
  ApiBaseHelper::reportRequestFailure(error);
  if (lastOverlay_) static_cast<ProgressHUD*>(lastOverlay_.data())->hide(false);
}

// Sharing the failure path matters for a send: the counter still drops to 0, so the resend button
// comes back, and the host still gets its callback.
void PhoneRegisterListController::requestDidFinishWithoutAnswer(const XmlRpcRequest& request) {
  // No answer at all: as a failed request of that method, without a text.
  requestDidFailWithError(request, NetworkError(QStringLiteral("HTTP"), 204));
}
