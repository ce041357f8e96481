#pragma once
#include <QPointer>

#include "account/EmailRegisterListController.h"
#include "account/PhoneRegisterListController.h"
#include "account/UserBaseController.h"

class Button;
class Label;

// The registration screen of the log-in dialog: it embeds the phone form (and,
// behind the link under it, the e-mail form), switches between the form and
// the success panel as the form reports, and leads on to the child's profile.
class RegisterController : public UserBaseController,
                           public PhoneRegisterListDelegate,
                           public EmailRegisterListDelegate {
  Q_OBJECT
 public:
  // The success panel's state code and the codes of the form's reports.
  enum State : quint64 { FirstStep = 1, SecondStep = 2, Success = 3, SendingCode = 5, Registering = 6 };

  explicit RegisterController(QObject* parent = nullptr);
  ~RegisterController() override;

  quint64 controllerBackType = 0;
  void setControllerBackType(quint64 type) { controllerBackType = type; }

  QPointer<View> processBodayView;
  QPointer<View> successPhoneBodayView;
  QPointer<PhoneRegisterListController> PhoneVC;
  QPointer<EmailRegisterListController> EmailVC;
  QPointer<Button> switchFormButton;
  QPointer<Label> successLine;
  quint64 shownState = FirstStep;

  void showRegisterView(quint64 state);
  // Switches the panel between the phone form and the e-mail form.
  void showEmailForm(bool email);
  bool isShowingEmailForm() const { return emailShown_; }
  void completeBabyInfo();

  void phoneProcessFirstSteping() override { showRegisterView(SendingCode); }
  void phoneProcessFirstStep() override { showRegisterView(FirstStep); }
  void phoneProcessSecondStep() override { showRegisterView(SecondStep); }
  void phoneRegistering() override { showRegisterView(Registering); }
  void phoneRegisterSuccess() override { showRegisterView(Success); }
  void phoneProcess() override {}
  void emailRegistering() override;
  void emailRegisterSuccess() override;
  void emailProcess() override;

 protected:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 private:
  // Shows the link to the other form only where switching makes sense.
  void showSwitchLinkForState();
  void buildSuccessPanel();
  bool emailShown_ = false;
};
