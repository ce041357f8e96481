#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "account/UserAssistController.h"
#include "account/UserBaseController.h"
#include "platform/net/XmlRpcConnectionDelegate.h"

class Button;
class Label;
class NavigationController;
class ProgressHUD;
class TextField;
class WebView;
struct Notification;

// The log-in dialog: the maker's own account (phone, e-mail or account id and
// a password), the four social log-ins, password recovery and the way to
// registration. A successful log-in stores the token ("app_token"), fetches
// the member and child fields and then closes the dialog, or goes on to the
// child's profile when the account has no child yet.
//
// Opened as the root of a navigation controller without bar, presented over
// the calling screen (cross-dissolve, over the full screen).
class LoginEntryController : public UserBaseController,
                             public XmlRpcConnectionDelegate,
                             public UserAssistControllerDelegate {
  Q_OBJECT
 public:
  // openMode: 0 (the plain initialiser), 1 or 4; it is only handed on to the
  // registration container.
  explicit LoginEntryController(quint64 openMode = 0, QObject* parent = nullptr);
  ~LoginEntryController() override;

  quint64 controllerBackType = 0;
  qint64 loginPlaceType = 0;
  void setLoginPlaceType(qint64 type) { loginPlaceType = type; }
  // YES while the attempt is an own-account one.
  bool getUserInfoFromZaza = true;
  // The caption table: placeholders, the social buttons' captions and images.
  QList<QStringList> resultArray;

  QPointer<View> table;
  QPointer<TextField> usernameField;
  QPointer<TextField> passwordField;
  QPointer<Button> loginButton;
  QPointer<Button> forgetPwdButton;
  QPointer<Button> registerButton;
  QPointer<Button> weixinButton, qqButton, tencentButton, sinaButton;
  QPointer<Label> weixinCaption, qqCaption, tencentCaption, sinaCaption;
  QPointer<UserAssistController> userAssistController;
  QPointer<NavigationController> userNavigationController;
  QPointer<WebView> myWebView;

  // --- actions --------------------------------------------------------------
  void submitInAction();
  void loginAction();
  void forgetPwdAction();
  void registerInAction();
  // The return key of a field (tag 150: on to the password; else log in).
  bool textFieldShouldReturn(TextField* field);
  void requestUserInfo();
  void showCompleteBabyInfoVC();
  void quitViewToSettingView();

  // --- social log-in ---------------------------------------------------------
  void qqLoginActionAssist();
  void weixinLoginAction();
  void sendAuthRequest();
  void getWeixinAccessToken(const Notification& n);
  void getAccess_token(const QString& code);
  void requestSnsLoginWithType(const QString& type, const QVariantMap& data);
  void tencentLoginActionAssist();
  void weiboLoginActionAssist();
  void makeUserAssistVisible(bool visible);
  void makeItVisible(bool visible) override { makeUserAssistVisible(visible); }
  // The state sent with the last WeChat authorisation request.
  QString weixinState() const { return weixinState_; }
  // The address of WeChat's token request for a code (values percent-encoded).
  static QUrl weixinTokenUrl(const QString& code);
  // The parameters of qiv.snsLogin for a platform's data, in order.
  static QList<std::pair<QString, QString>> snsLoginParams(const QString& type, const QVariantMap& data);

  // The password-recovery page's address on the maker's web host.
  static QUrl findPasswordUrl();

  // --- server answers -----------------------------------------------------------
  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;
  void requestDidFinishWithoutAnswer(const XmlRpcRequest& request) override;

  // The waiting overlays now up (tests).
  ProgressHUD* panelWaitingOverlay() const;
  ProgressHUD* screenWaitingOverlay() const;

 protected:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

 private:
  void buildLocalArray();
  void buildForm();
  void buildSocialButtons();
  void showText(const QString& text, QWidget* over = nullptr);
  void showPanelWaiting();
  void hidePanelWaiting();
  void showScreenWaiting();
  void hideScreenWaiting(bool animated = false);
  void memberAnswered();
  void loginSucceeded(const QString& token);
  void observe();
  void stopObserving();

  QPointer<ProgressHUD> panelWaiting_;
  QPointer<ProgressHUD> screenWaiting_;
  // The channel of the attempt under way; saved once it succeeds.
  quint64 pendingChannel_ = 0;
  QString weixinState_;
  bool observing_ = false;
};
