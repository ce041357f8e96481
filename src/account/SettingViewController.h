#pragma once
#include <QList>
#include <QPointer>

#include "platform/ui/StackedViewDelegate.h"
#include "platform/ui/ViewController.h"
#include "views/ShadowViewDelegate.h"

class AlertView;
class Button;
class LongPressGestureRecognizer;
class StackedViewController;
class UserInfoViewController;
class UserMessageViewController;
class UserSettingViewController;
class View;

// The personal centre ("个人中心"): a full-screen screen with the account pane,
// the message centre and the settings pane behind three exclusive tabs, and a
// pane stack of its own for whatever those panes open, with a dimming layer
// under each pushed pane. A hidden area of the title bar, pressed for one
// second, asks for the access code of the debug tool.
class SettingViewController : public ViewController, public StackedViewDelegate, public ShadowViewDelegate {
  Q_OBJECT
 public:
  explicit SettingViewController(QObject* parent = nullptr);
  ~SettingViewController() override;

  static constexpr int kShadowTagBase = 300;  // the layer of the first pushed pane
  static QString debugAccessCode() { return QStringLiteral("zelkop"); }

  QPointer<StackedViewController> psstackedVC;
  QPointer<UserInfoViewController> userInforVC;
  QPointer<UserMessageViewController> UserMessageVC;
  QPointer<UserSettingViewController> userSettingVC;
  QPointer<ViewController> currentShowVC;
  QList<QPointer<Button>> moreArray;  // account, messages, settings
  QPointer<View> contentView;
  QPointer<Button> debugArea;
  QPointer<LongPressGestureRecognizer> debugPress;
  QPointer<AlertView> passwordAlert;  // the prompt or the "密码错误" alert shown now

  void showBabyInforView(Button* sender);
  void showSuggestionView(Button* sender);
  void showUserSettingView(Button* sender);
  void changeBtBGs(const QList<QPointer<Button>>& buttons, Button* chosen);
  void showCurrentVC(ViewController* pane);
  void closeBtnClick();

  void longPressed(LongPressGestureRecognizer* recognizer);
  void showPasswordInputAlertView();
  void showPasswordErrorAlert();
  void pushDebugToolViewController();
  void alertViewClickedButtonAtIndex(AlertView* alert, int index);

  void stackedViewWillInsertViewController(StackedViewController*, ViewController*) override;
  void stackedViewWillRemoveViewController(StackedViewController*, ViewController*) override;
  void stackedViewDidRemoveViewController(StackedViewController*, ViewController*) override;
  TapGestureRecognizer* getRecognizer() override;
  void handleSingleTapFrom(TapGestureRecognizer* recognizer);

 protected:
  void loadView() override;
  void viewWillAppear(bool animated) override;

 private:
  Button* creatButttonWithImage(const QString& image1, const QString& image2, const QRectF& frame, QWidget* parent);
};
