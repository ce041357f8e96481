#pragma once
#include <QList>
#include <QPointer>
#include <QVariantList>
#include <utility>

#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class AlertView;
class Button;
class DatePickerViewController;
class ImageView;
class Label;
class Popover;
class StackedViewController;

// The account pane, the first tab of the personal centre. Logged in it lists
// the child's and the parent's profile rows, the delivery address (while the
// extra-features switch is on), the phone binding and the account number, with
// a log-out button; logged out only the child's birthday row, a hint and a
// log-in button. Each row is (type, title, detail, operation name).
class UserInfoViewController : public ViewController,
                               public XmlRpcConnectionDelegate,
                               public TableViewDataSource,
                               public TableViewDelegate {
  Q_OBJECT
 public:
  explicit UserInfoViewController(QObject* parent = nullptr);
  ~UserInfoViewController() override;

  using Section = QList<QVariantList>;
  QList<Section> userInfoDataArray;
  QPointer<TableView> userInfoTable;
  QString telephoneNumber;  // the bound number last shown; empty: none
  QPointer<ImageView> babyIcon, parentIcon, loginIcon, cloudSynImageView;
  QPointer<Label> babyName, cloudSynWarningLable;
  QPointer<Button> loginButton, logoutButton;
  QPointer<DatePickerViewController> datePickerVC;
  QPointer<Popover> popover;
  QPointer<AlertView> logoutAlert;
  // The stack the pane's screens go on (the personal centre's).
  QPointer<StackedViewController> psstackedVC;

  void updateUserInfoTableView();
  QList<Section> refreshArrayAndViewWithLogin(bool loggedIn);
  void updateViewPerLoginState();
  void refreshFromRemoteServer();
  void requestBindTelphoneNumber();
  QString getUserLoginChanelTypeImage();
  void performSelectorWithName(const QString& name);
  void pushPSSViewController(ViewController* pane);

  void showBabyInfoView();
  void showParentInfo();
  void showAddressView();
  void showPhoneNumView();
  void changeBabyBrithday();
  void loginAction();
  void logoutAction();
  // The "确定" of the log-out alert: the local sign-out.
  void logoutConfirmed();
  // The birthday popover closed by a touch outside with this date.
  void birthdayChosen(const QDate& date);
  static QString NSDateToNSString(const QDate& date);
  static QString addressPageURL();

  qint64 numberOfSectionsInTableView(TableView*) override;
  qint64 numberOfRowsInSection(TableView*, qint64 section) override;
  TableViewCell* cellForRowAtIndexPath(TableView*, const IndexPath&) override;
  qreal heightForHeaderInSection(TableView*, qint64) override { return 0.01; }
  qreal heightForFooterInSection(TableView*, qint64) override { return 18; }
  void didSelectRowAtIndexPath(TableView*, const IndexPath&) override;

  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;

 protected:
  void loadView() override;

 private:
  void rebuildRows();
  StackedViewController* stack() const;
  // Closes the panes opened from the rows for a family that is no longer the
  // one signed in (with every pane above them).
  void closePanesOfAGoneFamily();
  // The panes opened from the rows, each with the token it opened under.
  QList<std::pair<QPointer<ViewController>, quint64>> rowPanes_;  // with the family session each was opened in
};
