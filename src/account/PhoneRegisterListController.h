#pragma once
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <memory>

#include "account/RegisterRules.h"
#include "platform/DispatchTimer.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class Button;
class CheckBox;
class Label;
class TextField;

// What the phone registration form reports to its host.
class PhoneRegisterListDelegate {
 public:
  virtual ~PhoneRegisterListDelegate() = default;
  virtual void phoneProcessFirstSteping() = 0;
  virtual void phoneProcessFirstStep() = 0;
  virtual void phoneProcessSecondStep() = 0;
  virtual void phoneRegistering() = 0;
  virtual void phoneRegisterSuccess() = 0;
  virtual void phoneProcess() = 0;
};

// The two-step phone registration form: phone number and password twice,
// then the 6-character code the server sent (with a 60 s resend countdown),
// then the account is created and its token stored. Its 440 x 436 view is
// embedded by the registration container, which it tells of every stage.
class PhoneRegisterListController : public ViewController, public XmlRpcConnectionDelegate {
  Q_OBJECT
 public:
  explicit PhoneRegisterListController(QObject* parent = nullptr);
  ~PhoneRegisterListController() override;

  QStringList resultArray;
  QPointer<View> table;
  QPointer<Button> registerBtn;
  QPointer<CheckBox> displayCheckboxTitle;
  QPointer<Label> sendToPhoneNumLable;
  QPointer<TextField> checkCodeField;
  QPointer<Button> timeButton;
  QPointer<Button> nextRegisterBtn;
  QPointer<View> firstStepBodayView;
  QPointer<View> secondStepBodayView;
  quint64 phoneRegisterState = 0;
  bool isInSeccondStepFlag = false;
  bool resendVerifyCodeFlag = false;
  // Seconds left in the resend countdown; read and lowered on the timer's queue.
  std::atomic<qint32>& timeout() { return *timeout_; }
  PhoneRegisterListDelegate* delegate = nullptr;
  void setDelegate(PhoneRegisterListDelegate* d) { delegate = d; }

  // The field of a list row (tags 33, 34, 35) and the code field (43).
  TextField* field(int tag) const;

  void changeDisplayToVerifyCode(bool sending);
  void changeDisplayToRegistering(bool registering);
  void showPhoneRegisterStep(quint64 step);

  // --- the user's actions ----------------------------------------------------
  void registerAction();        // the step-1 submit
  void nextRegisterAction();    // the step-2 submit
  void resendVerifyCode();      // the countdown button
  void loginInAction();         // "登录": back to the log-in screen
  bool textFieldShouldReturn(TextField* field);
  void textFieldDidEndEditing(TextField* field);
  void showPasswordChanged();
  void tapAnywhereToDismissKeyboard();

  void requestSendVerifyCode();
  void requestRegister();
  void startTime();

  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;
  void requestDidFinishWithoutAnswer(const XmlRpcRequest& request) override;

 protected:
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildFirstStep();
  void buildSecondStep();
  // Shows a text over a view (the form's own by default) for a while.
  void showText(const QString& text, QWidget* over = nullptr, double seconds = 0.5);
  bool report(const std::optional<RegisterRules::Failure>& f, TextField* field);
  QWidget* answerView() const;

  std::shared_ptr<std::atomic<qint32>> timeout_ = std::make_shared<std::atomic<qint32>>(0);
  DispatchTimer countdown_;
  QPointer<QWidget> lastOverlay_;
};
