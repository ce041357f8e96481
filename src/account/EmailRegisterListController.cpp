/*
 * Builds the e-mail registration form, checks it and turns the server's answer into calls on the
 * delegate. The same rules run at three moments (leaving a field, the Return key, submitting), and
 * RegisterRules gets the moment so that its answer can differ. Return in the last field and the
 * register button both end in registerAction, which checks again from the top and sends one
 * request with this object as its receiver. A stored token leads to emailRegisterSuccess; a
 * refusal, a network failure or a finish without answer leads to emailProcess.
 */
#include "account/EmailRegisterListController.h"

#include "account/RegisterForm.h"
#include "api/ApiBaseHelper.h"
#include "api/ApiQivRegisterHelper.h"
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

using RegisterRules::Moment;

EmailRegisterListController::EmailRegisterListController(QObject* parent) : ViewController(parent) {}

void EmailRegisterListController::loadView() {
  auto* v = new View(QRectF(0, 0, 440, 436));
  v->setBackgroundColor(UIColor::clear());
  setView(v);
}

// The methods below find the inputs by tag and keep no pointers to them: 33 is the address, 34 the
// password, 35 its repetition, in the order of resultArray. A new row or another order has to keep
// these tags in step.
void EmailRegisterListController::viewDidLoad() {
  resultArray = {QStringLiteral("请输入邮箱"), QStringLiteral("请设置6-12位密码"), QStringLiteral("再次确认密码")};
  table = RegisterForm::makeFieldTable(QRectF(40, 90, 360, 135), resultArray, view(), [this](TextField* f) {
    f->setShouldReturn([this](TextField* t) { return textFieldShouldReturn(t); });
    // Routes the field's events through eventFilter, which is how textFieldDidEndEditing gets
    // called.
    f->installEventFilter(this);
  });
  registerBtn = RegisterForm::wideButton(QRectF(40, 275, 360, 50), QStringLiteral("注册"), view());
  registerBtn->setObjectName(QStringLiteral("registerBtn"));
  registerBtn->addTarget(this, [this](Button*) { registerAction(); });
  RegisterForm::addLoginLink(325, view(), this, [this] { loginInAction(); });
  displayCheckboxTitle = RegisterForm::makeShowPasswordBox(view());
  const QSize s = displayCheckboxTitle->sizeThatFits();
  // Placed from its own size: the right edge stays at 412 and the bottom 18 above the button. A
  // box 100 x 20 gets x 312 and y 237, so it ends at 257 with the button at 275.
  displayCheckboxTitle->setFrame(QRectF(412 - s.width(), 275 - s.height() - 18, s.width(), s.height()));
  displayCheckboxTitle->onValueChanged = [this](CheckBox* box) {
    field(34)->setSecureTextEntry(!box->isChecked());
    field(35)->setSecureTextEntry(!box->isChecked());
  };
}

void EmailRegisterListController::viewWillAppear(bool) { Analytics::beginLogPageView(QStringLiteral("EmailRegisterListController")); }
void EmailRegisterListController::viewWillDisappear(bool) { Analytics::endLogPageView(QStringLiteral("EmailRegisterListController")); }

// The cast is needed because view() is not const while getEmailAddress and this lookup are.
TextField* EmailRegisterListController::field(int tag) const {
  return RegisterForm::fieldWithTag(const_cast<EmailRegisterListController*>(this)->view(), tag);
}

QString EmailRegisterListController::getEmailAddress() const { return field(33)->text(); }

// The bare view() call is made for its effect: registerBtn is created in viewDidLoad and would be
// null if a host called this before the form was loaded.
void EmailRegisterListController::changeDisplayToRegistering(bool registering) {
  view();
  registerBtn->setEnabled(!registering);
  registerBtn->setTitle(registering ? QStringLiteral("注册中，请稍后") : QStringLiteral("注册"));
}

void EmailRegisterListController::showText(const QString& text, QWidget* over, double seconds) {
  RegisterForm::showText(over ? over : view(), text, seconds);
}

// Answers true when there was a failure, so a caller can write "if (report(...)) return". The
// focus moves only when the failure asks for it and a field was given.
bool EmailRegisterListController::report(const std::optional<RegisterRules::Failure>& f, TextField* fieldToFocus) {
  if (!f) return false;
  showText(f->text);
  if (f->focus && fieldToFocus) fieldToFocus->becomeFirstResponder();
  return true;
}

// The first broken rule ends the attempt, so one message is shown at a time and nothing is sent.
// The two passwords are compared last, when both have passed the rule on their own; a mismatch
// leaves the focus where it is.
void EmailRegisterListController::registerAction() {
  TextField* mail = field(33);
  TextField* pwd = field(34);
  TextField* again = field(35);
  if (report(RegisterRules::email(mail->text(), Moment::Submit), mail)) return;
  if (report(RegisterRules::emailPassword(pwd->text(), Moment::Submit, false), pwd)) return;
  if (report(RegisterRules::emailPassword(again->text(), Moment::Submit, true), again)) return;
  if (pwd->text() != again->text()) {
    showText(RegisterRules::emailMismatch(Moment::Submit));
    return;
  }
  ApiQivRegisterHelper request(QStringLiteral("request"));
  // addParam takes the value first and the name second: this sends master_info = "email", and the
  // address itself goes under "email" below.
  request.addParam(QStringLiteral("email"), QStringLiteral("master_info"));
  request.addParam(pwd->text(), QStringLiteral("password"));
  request.addParam(mail->text(), QStringLiteral("email"));
  request.sendRequestWithXMLDelegate(this);
  if (delegate) delegate->emailRegistering();
  Analytics::event(QStringLiteral("click_register"), QStringLiteral("email"));
}

void EmailRegisterListController::loginInAction() { NotificationCenter::defaultCenter().post(Notifications::GoToLoginPanel); }

bool EmailRegisterListController::textFieldShouldReturn(TextField* f) {
  const int tag = View::tagOf(f);
  TextField* pwd = field(34);
  TextField* again = field(35);
  if (tag == 33) {
    f->resignFirstResponder();
    if (report(RegisterRules::email(f->text(), Moment::Return), f)) return true;
    pwd->becomeFirstResponder();
  } else if (tag == 34) {
    if (report(RegisterRules::emailPassword(f->text(), Moment::Return, false), f)) return true;
    // An empty repetition is no mismatch yet, it is simply the next field to fill. Only a filled
    // and different one brings the message, and then the focus stays here.
    if (again->text().isEmpty() || again->text() == f->text()) again->becomeFirstResponder();
    else showText(RegisterRules::emailMismatch(Moment::Return));
  } else if (tag == 35) {
    const auto failure = RegisterRules::emailPassword(f->text(), Moment::Return, true);
    if (failure) {
      // The too-long text stays a little longer here.
      showText(failure->text, nullptr, failure->text.contains(QStringLiteral("多于12位")) ? 1.0 : 0.5);
      return true;
    }
    // An empty first password also passes here; registerAction then runs its own check on field 34
    // and can point the user there.
    if (pwd->text().isEmpty() || pwd->text() == f->text()) {
      f->resignFirstResponder();
      registerAction();
    } else {
      showText(RegisterRules::emailMismatch(Moment::Return));
    }
  }
  return true;
}

// Runs when a field loses the focus. It shows the text without using report, so the focus is not
// pulled back from the field the user has just gone to.
void EmailRegisterListController::textFieldDidEndEditing(TextField* f) {
  const int tag = View::tagOf(f);
  std::optional<RegisterRules::Failure> failure;
  if (tag == 33) {
    failure = RegisterRules::email(f->text(), Moment::EndEditing);
  } else if (tag == 34 || tag == 35) {
    failure = RegisterRules::emailPassword(f->text(), Moment::EndEditing, tag == 35);
    // The comparison works from either side: leaving 34 looks at 35 and the reverse. With "abc123"
    // here and "abc124" there the mismatch is shown; with the other still empty nothing is said. A
    // broken rule of the field itself takes precedence.
    const QString other = field(tag == 34 ? 35 : 34)->text();
    if (!failure && !other.isEmpty() && other != f->text())
      failure = RegisterRules::Failure{RegisterRules::emailMismatch(Moment::EndEditing), false};
  }
  if (failure) showText(failure->text);
}

// The event is still passed to the base class, whose answer decides whether it is consumed.
bool EmailRegisterListController::eventFilter(QObject* watched, QEvent* event) {
  RegisterForm::deferEndEditing(watched, event, this, nullptr, [this](TextField* f) { textFieldDidEndEditing(f); });
  return ViewController::eventFilter(watched, event);
}

void EmailRegisterListController::requestDidReceiveResponse(const XmlRpcRequest&, const XmlRpcResponse& response) {
  QString message;
  // message is shown only when this answers false; on success the token has been stored before the
  // login type is saved and the delegate is told.
  if (RegisterForm::storeRegisteredToken(response, &message)) {
    showText(QStringLiteral("注册成功"));
    QivConfigUtil::saveLoginType(0);
    if (delegate) delegate->emailRegisterSuccess();
    Analytics::event(QStringLiteral("register_success"), QStringLiteral("email"));
    return;
  }
  // The delegate hears of the end of the attempt before the text appears, here and on a network
  // failure.
  if (delegate) delegate->emailProcess();
  showText(message);
}

void EmailRegisterListController::requestDidFailWithError(const XmlRpcRequest&, const NetworkError& error) {
  if (delegate) delegate->emailProcess();
  const QString failure = RegisterForm::networkFailureText(error);
  // An empty text means that this error is not shown to the user; it is still reported below. The
  // message stands over the field table for a full second, twice the default.
  if (!failure.isEmpty()) showText(failure, table, 1.0);
  ApiBaseHelper::reportRequestFailure(error);
}

// No message here: the delegate is told, so that a state begun with emailRegistering can end.
void EmailRegisterListController::requestDidFinishWithoutAnswer(const XmlRpcRequest&) {
  if (delegate) delegate->emailProcess();
}
