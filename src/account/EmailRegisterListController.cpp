#include "account/EmailRegisterListController.h"

#include <QEvent>
#include <QFocusEvent>
#include <QTimer>
#include <QPalette>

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

namespace {
const QColor kTeal = UIColor::rgb255(24, 201, 214);
const QColor kBorderGrey = UIColor::rgb255(187, 187, 187);
const QColor kCaptionGrey = UIColor::rgb255(156, 156, 156);
}  // namespace

EmailRegisterListController::EmailRegisterListController(QObject* parent) : ViewController(parent) {}

void EmailRegisterListController::loadView() {
  auto* v = new View(QRectF(0, 0, 440, 436));
  v->setBackgroundColor(UIColor::clear());
  setView(v);
}

void EmailRegisterListController::viewDidLoad() {
  resultArray = {QStringLiteral("请输入邮箱"), QStringLiteral("请设置6-12位密码"), QStringLiteral("再次确认密码")};
  table = new View(QRectF(40, 90, 360, 135), view());
  table->setObjectName(QStringLiteral("table"));
  table->setBackgroundColor(UIColor::white());
  table->setBorder(1, kBorderGrey);
  table->setCornerRadius(5);
  for (int r = 0; r < 3; ++r) {
    auto* f = new TextField(QRectF(10, r * 45, 350, 45), table);
    f->setBorderStyle(TextField::BorderStyle::None);
    f->setBackgroundColor(UIColor::clear());
    f->setTextColor(UIColor::black());
    f->setFontSize(16);
    f->setClearButtonEnabled(true);
    f->setPlaceholderText(resultArray[r]);
    QPalette p = f->palette();
    p.setColor(QPalette::PlaceholderText, UIColor::rgb255(214, 214, 214));
    f->setPalette(p);
    View::setTagOf(f, 33 + r);
    f->setObjectName(QStringLiteral("field%1").arg(33 + r));
    f->setSecureTextEntry(r > 0);
    f->setShouldReturn([this](TextField* t) { return textFieldShouldReturn(t); });
    f->installEventFilter(this);
    if (r > 0) {
      auto* line = new View(QRectF(0, r * 45, 360, 1), table);
      line->setBackgroundColor(kBorderGrey);
    }
  }
  registerBtn = new Button(QRectF(40, 275, 360, 50), view());
  registerBtn->setObjectName(QStringLiteral("registerBtn"));
  registerBtn->setBackgroundImage(UIImage::named(QStringLiteral("Button_customBg_Lengthen.png")));
  registerBtn->setTitle(QStringLiteral("注册"));
  registerBtn->setTitleColor(UIColor::white());
  registerBtn->setTitleFont(UIFont::boldSystemFont(18));
  registerBtn->addTarget(this, [this](Button*) { registerAction(); });
  auto* login = new Button(QRectF(370, 325, 30, 50), view());
  login->setObjectName(QStringLiteral("loginLink"));
  login->setTitle(QStringLiteral("登录"));
  login->setTitleColor(kTeal);
  login->setTitleFont(UIFont::boldSystemFont(14));
  login->setContentHorizontalAlignment(Qt::AlignRight);
  login->addTarget(this, [this](Button*) { loginInAction(); });
  auto* caption = new Label(QRectF(295, 324, 70, 50), view());
  caption->setText(QStringLiteral("已有账号,"));
  caption->setTextAlignment(Qt::AlignRight);
  caption->setFont(UIFont::boldSystemFont(14));
  caption->setTextColor(kCaptionGrey);
  caption->setBackgroundColor(UIColor::clear());
  displayCheckboxTitle = new CheckBox(QStringLiteral("显示密码"), view());
  displayCheckboxTitle->setObjectName(QStringLiteral("displayCheckboxTitle"));
  displayCheckboxTitle->setTitleColor(kTeal);
  displayCheckboxTitle->setTitleFont(UIFont::boldSystemFont(14));
  displayCheckboxTitle->setBoxBorder(0.5, kBorderGrey);
  displayCheckboxTitle->setCheckColor(kTeal);
  const QSize s = displayCheckboxTitle->sizeThatFits();
  displayCheckboxTitle->setFrame(QRectF(412 - s.width(), 275 - s.height() - 18, s.width(), s.height()));
  displayCheckboxTitle->onValueChanged = [this](CheckBox* box) {
    field(34)->setSecureTextEntry(!box->isChecked());
    field(35)->setSecureTextEntry(!box->isChecked());
  };
}

void EmailRegisterListController::viewWillAppear(bool) { Analytics::beginLogPageView(QStringLiteral("EmailRegisterListController")); }
void EmailRegisterListController::viewWillDisappear(bool) { Analytics::endLogPageView(QStringLiteral("EmailRegisterListController")); }

TextField* EmailRegisterListController::field(int tag) const {
  return qobject_cast<TextField*>(View::viewWithTag(const_cast<EmailRegisterListController*>(this)->view(), tag));
}

QString EmailRegisterListController::getEmailAddress() const { return field(33)->text(); }

void EmailRegisterListController::changeDisplayToRegistering(bool registering) {
  view();
  registerBtn->setEnabled(!registering);
  registerBtn->setTitle(registering ? QStringLiteral("注册中，请稍后") : QStringLiteral("注册"));
}

void EmailRegisterListController::showText(const QString& text, QWidget* over, double seconds) {
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(over ? over : view(), false);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setLabelText(text);
  hud->hide(true, seconds);
}

bool EmailRegisterListController::report(const std::optional<RegisterRules::Failure>& f, TextField* fieldToFocus) {
  if (!f) return false;
  showText(f->text);
  if (f->focus && fieldToFocus) fieldToFocus->becomeFirstResponder();
  return true;
}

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
  request.addParam(QStringLiteral("email"), QStringLiteral("master_info"));
  request.addParam(pwd->text(), QStringLiteral("password"));
  request.addParam(mail->text(), QStringLiteral("email"));
  request.sendRequestWithXMLDelegate(this);
  if (delegate) delegate->emailRegistering();
  Analytics::event(QStringLiteral("click_register"), QStringLiteral("email"));
}

void EmailRegisterListController::loginInAction() { NotificationCenter::defaultCenter().post(QStringLiteral("GoToLoginPanel")); }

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
    if (again->text().isEmpty() || again->text() == f->text()) again->becomeFirstResponder();
    else showText(RegisterRules::emailMismatch(Moment::Return));
  } else if (tag == 35) {
    const auto failure = RegisterRules::emailPassword(f->text(), Moment::Return, true);
    if (failure) {
      // The too-long text stays a little longer here.
      showText(failure->text, nullptr, failure->text.contains(QStringLiteral("多于12位")) ? 1.0 : 0.5);
      return true;
    }
    if (pwd->text().isEmpty() || pwd->text() == f->text()) {
      f->resignFirstResponder();
      registerAction();
    } else {
      showText(RegisterRules::emailMismatch(Moment::Return));
    }
  }
  return true;
}

void EmailRegisterListController::textFieldDidEndEditing(TextField* f) {
  const int tag = View::tagOf(f);
  std::optional<RegisterRules::Failure> failure;
  if (tag == 33) {
    failure = RegisterRules::email(f->text(), Moment::EndEditing);
  } else if (tag == 34 || tag == 35) {
    failure = RegisterRules::emailPassword(f->text(), Moment::EndEditing, tag == 35);
    const QString other = field(tag == 34 ? 35 : 34)->text();
    if (!failure && !other.isEmpty() && other != f->text())
      failure = RegisterRules::Failure{RegisterRules::emailMismatch(Moment::EndEditing), false};
  }
  if (failure) showText(failure->text);
}

bool EmailRegisterListController::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    auto* f = qobject_cast<TextField*>(watched);
    if (f && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      QPointer<TextField> field(f);
      QTimer::singleShot(0, this, [this, field] {
        if (field) textFieldDidEndEditing(field);
      });
    }
  }
  return ViewController::eventFilter(watched, event);
}

void EmailRegisterListController::requestDidReceiveResponse(const XmlRpcRequest&, const XmlRpcResponse& response) {
  ApiQivRegisterHelper answer(QStringLiteral("response"));
  answer.setResponse(response);
  const int decoded = response.isFault() ? 2 : answer.checkHttpResponse();
  const QVariantMap result = answer.resultMap();
  if (decoded != 2 && answer.retcode() == 0 && answer.retvalue() == 1 && result.contains(QStringLiteral("login_token"))) {
    QivConfigUtil::setToken(result.value(QStringLiteral("login_token")).toString());
    showText(QStringLiteral("注册成功"));
    QivConfigUtil::saveLoginType(0);
    if (delegate) delegate->emailRegisterSuccess();
    Analytics::event(QStringLiteral("register_success"), QStringLiteral("email"));
    return;
  }
  if (delegate) delegate->emailProcess();
  showText(result.value(QStringLiteral("message")).toString());
}

void EmailRegisterListController::requestDidFailWithError(const XmlRpcRequest&, const NetworkError& error) {
  if (delegate) delegate->emailProcess();
  if (error.isNoNetwork()) showText(QStringLiteral("暂无网络，请设置网络后重试"), table, 1.0);
  else if (error.isTimedOut()) showText(QStringLiteral("连接超时，请重试"), table, 1.0);
  ApiBaseHelper::reportRequestFailure(error);
}

void EmailRegisterListController::requestDidFinishWithoutAnswer(const XmlRpcRequest&) {
  if (delegate) delegate->emailProcess();
}
