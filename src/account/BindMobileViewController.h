#pragma once
#include <QPointer>
#include <QString>

#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/ViewController.h"

class Button;
class VKRoundCornerButton;
class ResendCountdown;
class StackedViewController;
class TextField;
class View;
class VKPushedView;

// Phone number rules of the account screens.
class QivVerifyUtil {
 public:
  // Exactly 11 characters of a mobile number of the accepted ranges.
  static bool checkIfStringIsTelphoneNumber(const QString& text);
};

// The pane "绑定手机": the number, the 6-digit code sent by text message, and
// the binding. The resend button counts 60 s down after each sending.
class BindMobileViewController : public ViewController, public XmlRpcConnectionDelegate {
  Q_OBJECT
 public:
  explicit BindMobileViewController(QObject* parent = nullptr);
  ~BindMobileViewController() override;

  bool resendVerifyCodeFlag = false;
  QPointer<VKPushedView> mainView;
  QPointer<TextField> telephoneNumberField;
  QPointer<VKRoundCornerButton> nextSetupButton, sendVerifyCodeButton, OKButton;
  QString telephoneNumber;
  QString verifyCode;
  ResendCountdown* countdown = nullptr;
  QString lastMessage;  // the last message shown (tests)
  // The stack the pane sits on (the personal centre's).
  QPointer<StackedViewController> psstackedVC;

  qint64 timeout() const;
  void nextStep();
  void requestVerifyCode();
  void bindMobile();
  // The code check; answers the message for a code that fails it, else empty.
  static QString verifyCodeProblem(const QString& code);

  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;

 protected:
  void loadView() override;

 private:
  void showMessage(const QString& text, double seconds = 0.8, bool raised = true);
  void switchToCodeMode();
  void setResendActive(bool active);
};
