/*
 * Hosts the phone and e-mail registration forms and replaces them with a success panel once a form
 * reports success. The forms call back through their delegate interfaces: the phone form's step
 * reports go through showRegisterView, which records the state and sets the matching display,
 * while the e-mail form's busy reports act on that form directly. Both kinds of success end in
 * showRegisterView(Success). The link between the forms depends on shownState and emailShown_
 * together, so code that changes either one has to call showSwitchLinkForState afterwards.
 */
#include "account/RegisterController.h"

#include "account/CompBabyInfoViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"

RegisterController::RegisterController(QObject* parent) : UserBaseController(parent) {}

// The GoToLoginPanel callback captures this, so it has to be unregistered before the object goes.
RegisterController::~RegisterController() { NotificationCenter::defaultCenter().removeObserver(this); }

void RegisterController::viewDidLoad() {
  UserBaseController::viewDidLoad();
  setNavTitle(QStringLiteral("注册"));
  processBodayView = new View(QRectF(0, 64, 440, 436), showView);
  processBodayView->setObjectName(QStringLiteral("processBodayView"));
  processBodayView->setBackgroundColor(UIColor::clear());
  PhoneVC = new PhoneRegisterListController(this);
  PhoneVC->setDelegate(this);
  QWidget* form = PhoneVC->view();
  View::addSubviewTo(processBodayView, form);
  form->raise();
  // The form's view is embedded by hand, so its appearance callbacks are driven by hand as well.
  PhoneVC->beginAppearanceTransition(true, false);
  PhoneVC->endAppearanceTransition();

  // The e-mail form sits behind a link under the phone form.
  switchFormButton = new Button(QRectF(120, 390, 200, 36), processBodayView);
  switchFormButton->setObjectName(QStringLiteral("switchFormButton"));
  switchFormButton->setTitle(QStringLiteral("使用邮箱注册"));
  switchFormButton->setTitleColor(UIColor::rgb255(24, 201, 214));
  switchFormButton->setTitleFont(UIFont::boldSystemFont(14));
  switchFormButton->addTarget(this, [this](Button*) { showEmailForm(!emailShown_); });

  buildSuccessPanel();
  successPhoneBodayView->hide();
  processBodayView->raise();
  // Pops without animation, and only while this screen is on top. With another screen pushed over
  // it, such as the child's profile, the notification changes nothing.
  NotificationCenter::defaultCenter().addObserver(this, Notifications::GoToLoginPanel, [this](const Notification&) {
    if (NavigationController* nav = navigationController(); nav && nav->topViewController() == this)
      nav->popViewControllerAnimated(false);
  });
}

void RegisterController::buildSuccessPanel() {
  successPhoneBodayView = new View(QRectF(0, 64, 440, 436), showView);
  successPhoneBodayView->setObjectName(QStringLiteral("successPhoneBodayView"));
  successPhoneBodayView->setBackgroundColor(UIColor::clear());
  auto* headline = new Label(QRectF(120, 30, 200, 60), successPhoneBodayView);
  headline->setText(QStringLiteral("注册成功 !"));
  headline->setFont(UIFont::boldSystemFont(20));
  headline->setTextAlignment(Qt::AlignHCenter);
  headline->setTextColor(UIColor::rgb255(24, 201, 214));
  // Kept as a member because emailRegisterSuccess replaces the phone wording set below.
  successLine = new Label(QRectF(0, 120, 440, 25), successPhoneBodayView);
  successLine->setObjectName(QStringLiteral("successLine"));
  successLine->setText(QStringLiteral("恭喜您的手机号注册成功"));
  successLine->setFont(UIFont::boldSystemFont(14));
  successLine->setTextAlignment(Qt::AlignHCenter);
  successLine->setTextColor(UIColor::rgb255(156, 156, 156));
  auto* button = new Button(QRectF(40, 175, 360, 50), successPhoneBodayView);
  button->setObjectName(QStringLiteral("completeBabyInfoButton"));
  button->setBackgroundImage(UIImage::named(QStringLiteral("Button_customBg_Lengthen.png")));
  button->setTitle(QStringLiteral("完善宝贝信息"));
  button->setTitleColor(UIColor::white());
  button->setTitleFont(UIFont::boldSystemFont(18));
  button->addTarget(this, [this](Button*) { completeBabyInfo(); });
}

void RegisterController::viewWillAppear(bool) { Analytics::beginLogPageView(QStringLiteral("RegisterController")); }
void RegisterController::viewWillDisappear(bool) { Analytics::endLogPageView(QStringLiteral("RegisterController")); }

// view() comes first because the panels and PhoneVC exist only after viewDidLoad; an early call
// would otherwise meet null pointers. The state is stored before the link is updated, since
// showSwitchLinkForState reads it.
void RegisterController::showRegisterView(quint64 state) {
  view();
  shownState = state;
  if (state == Success) {
    if (closeBtn) closeBtn->hide();
    processBodayView->hide();
    successPhoneBodayView->show();
    successPhoneBodayView->raise();
    // Both busy displays are cleared here because success returns before reaching the switch
    // below.
    PhoneVC->changeDisplayToVerifyCode(false);
    PhoneVC->changeDisplayToRegistering(false);
    showSwitchLinkForState();
    return;
  }
  successPhoneBodayView->hide();
  processBodayView->show();
  processBodayView->raise();
  switch (state) {
    case FirstStep:
      PhoneVC->changeDisplayToVerifyCode(false);
      PhoneVC->showPhoneRegisterStep(0);
      break;
    case SendingCode:
      PhoneVC->changeDisplayToVerifyCode(true);
      PhoneVC->showPhoneRegisterStep(0);
      break;
    case SecondStep:
      PhoneVC->changeDisplayToRegistering(false);
      PhoneVC->showPhoneRegisterStep(1);
      break;
    case Registering:
      PhoneVC->changeDisplayToRegistering(true);
      PhoneVC->showPhoneRegisterStep(1);
      break;
    // An unlisted code is still stored and brings the form panel forward, but leaves the phone
    // form's step as it was.
    default:
      break;
  }
  showSwitchLinkForState();
}

void RegisterController::showSwitchLinkForState() {
  // The other form is offered before anything is sent: on the phone form's
  // first step, and all along on the e-mail form (which has one step).
  const bool phoneFirstStep = shownState == FirstStep || shownState == SendingCode;
  // For example, SecondStep (2) hides the link on the phone form but would keep it on the e-mail
  // form.
  switchFormButton->setVisible(emailShown_ ? shownState != Success : phoneFirstStep);
}

void RegisterController::showEmailForm(bool email) {
  view();
  emailShown_ = email;
  // The e-mail form is built on the first switch to it and then kept, so later switches only
  // change visibility.
  if (email && !EmailVC) {
    EmailVC = new EmailRegisterListController(this);
    EmailVC->setDelegate(this);
    View::addSubviewTo(processBodayView, EmailVC->view());
    EmailVC->beginAppearanceTransition(true, false);
    EmailVC->endAppearanceTransition();
  }
  PhoneVC->view()->setVisible(!email);
  if (EmailVC) EmailVC->view()->setVisible(email);
  switchFormButton->setTitle(email ? QStringLiteral("使用手机号注册") : QStringLiteral("使用邮箱注册"));
  // The link shares processBodayView with both forms and has to be lifted above the e-mail view,
  // which is added after it.
  switchFormButton->raise();
  showSwitchLinkForState();
}

// EmailVC is created by showEmailForm, so this and the other e-mail reports presume that the form
// has been opened. shownState is left alone, which keeps the link visible during the request.
void RegisterController::emailRegistering() { EmailVC->changeDisplayToRegistering(true); }

void RegisterController::emailProcess() { EmailVC->changeDisplayToRegistering(false); }

void RegisterController::emailRegisterSuccess() {
  // Done here because showRegisterView resets the busy displays of the phone form only.
  EmailVC->changeDisplayToRegistering(false);
  successLine->setText(QStringLiteral("恭喜您的邮箱注册成功"));
  showRegisterView(Success);
}

void RegisterController::completeBabyInfo() {
  if (NavigationController* nav = navigationController()) nav->pushViewController(new CompBabyInfoViewController(), false);
}
