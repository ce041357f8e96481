#pragma once
#include <QPointer>
#include <QStringList>

#include "account/RegisterRules.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class Button;
class CheckBox;
class TextField;

// What the e-mail registration form reports to its host.
class EmailRegisterListDelegate {
 public:
  virtual ~EmailRegisterListDelegate() = default;
  virtual void emailRegistering() = 0;
  virtual void emailRegisterSuccess() = 0;
  virtual void emailProcess() = 0;
};

// The one-step e-mail registration form: e-mail address and a password typed
// twice; qiv.register creates the account and its token is stored. Embedded,
// like the phone form, by the registration container (its e-mail tab).
class EmailRegisterListController : public ViewController, public XmlRpcConnectionDelegate {
  Q_OBJECT
 public:
  explicit EmailRegisterListController(QObject* parent = nullptr);

  QStringList resultArray;
  QPointer<View> table;
  QPointer<Button> registerBtn;
  QPointer<CheckBox> displayCheckboxTitle;
  EmailRegisterListDelegate* delegate = nullptr;
  void setDelegate(EmailRegisterListDelegate* d) { delegate = d; }

  TextField* field(int tag) const;
  QString getEmailAddress() const;
  void changeDisplayToRegistering(bool registering);

  void registerAction();
  void loginInAction();
  bool textFieldShouldReturn(TextField* field);
  void textFieldDidEndEditing(TextField* field);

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
  void showText(const QString& text, QWidget* over = nullptr, double seconds = 0.5);
  bool report(const std::optional<RegisterRules::Failure>& f, TextField* field);
};
