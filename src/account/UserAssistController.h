#pragma once
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/ViewController.h"

class ProgressHUD;

// What the assist screen asks of the log-in screen.
class UserAssistControllerDelegate {
 public:
  virtual ~UserAssistControllerDelegate() = default;
  // Shows (YES) or hides (NO) the assist screen's navigation controller.
  virtual void makeItVisible(bool visible) = 0;
};

// The social log-in assistant of the log-in dialog for Sina Weibo (channel 3,
// "sina") and Tencent Weibo (channel 2, "qq"): the share client shows its
// authorisation page on the assistant's navigation stack, the assistant
// fetches the platform profile, logs in with qiv.snsLogin, stores the token,
// reads the member and tells the log-in screen by "QuitViewToSettingView" or
// "ShowCompleteInfo". It shows nothing of its own but a waiting indicator.
class UserAssistController : public ViewController, public XmlRpcConnectionDelegate {
  Q_OBJECT
 public:
  explicit UserAssistController(quint64 openMode, QObject* parent = nullptr);

  quint64 controllerBackType = 0;
  UserAssistControllerDelegate* delegateAssist = nullptr;
  void setDelegateAssist(UserAssistControllerDelegate* d) { delegateAssist = d; }

  void weiboLoginAction();
  void tencentLoginAction();
  void backAction();
  void closeAction();
  void quitView();
  void hideHudBall();
  void requestSnsLoginWithType(const QString& type, const QVariantMap& data);
  // The parameters of qiv.snsLogin for a profile, in order.
  static QList<std::pair<QString, QString>> snsLoginParams(const QString& type, const QVariantMap& data);

  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;
  void requestDidFinishWithoutAnswer(const XmlRpcRequest& request) override;

  ProgressHUD* waitingOverlay() const;

  // The alert for a social platform that cannot be used here ("sina",
  // "tencent" or "qq"); it is answered after the screens may have gone.
  static void showUnavailable(const QString& platform);

 protected:
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 private:
  void loginWith(const QString& platform, quint64 channel, const QString& snstype);
  void showHud();
  // Gives the log-in screen control back after an attempt that ended quietly.
  void giveBack();
  QPointer<ProgressHUD> hud_;
  quint64 pendingChannel_ = 0;
};
