/*
 * Runs the account pane from one table model: refreshArrayAndViewWithLogin() builds
 * userInfoDataArray for the current login state, the table callbacks read their rows from it, and
 * a tapped row's operation name leads to the method that opens the next screen. Two remote
 * requests, for the member's profile and for the bound phone number, answer through the same
 * delegate method. The phone branch writes to the user defaults, and cells read the number back
 * from there on the next reload. A change of login arrives as a notification and first closes
 * panes opened for another family, then rebuilds the rows. The subviews are created in loadView(),
 * so the code that touches them checks their pointers first.
 */
#include "account/UserInfoViewController.h"
#include "account/AccountLook.h"

#include <algorithm>

#include "account/BabyInforViewController.h"
#include "account/BindMobileViewController.h"
#include "account/VKRoundCornerButton.h"
#include "account/DatePickerViewController.h"
#include "account/LoginEntryController.h"
#include "account/ParentInfoViewController.h"
#include "api/ApiBaseHelper.h"
#include "api/ApiQivGeneralHelper.h"
#include "api/ApiQivGetMemberBasicInfoHelper.h"
#include "api/QivBizUtil.h"
#include "app/AppDelegate.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Toast.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "store/FamilySession.h"
#include "store/QivConfigUtil.h"
#include "web/TopAtvViewController.h"

namespace {
// The position in the list is the contract: cellForRowAtIndexPath() reads index 0 as type, 1 as
// title and 2 as detail, and didSelectRowAtIndexPath() reads 3 as operation. A new field belongs
// at the end, or these indexes shift.
QVariantList row(int type, const QString& title, const QString& detail, const QString& operation) {
  return QVariantList{type, title, detail, operation};
}
}  // namespace

UserInfoViewController::UserInfoViewController(QObject* parent) : ViewController(parent) {
  setTitle(QStringLiteral("帐号"));
}

// The observers registered in loadView() capture this, so they must go before the object does. The
// popover and the alert close without animation because nothing should outlive the pane on screen.
// Index -1 matches no button, and the alert's callback signs out only on index 0, so this
// dismissal cannot log anybody out.
UserInfoViewController::~UserInfoViewController() {
  NotificationCenter::defaultCenter().removeObserver(this);
  if (popover) popover->dismissPopoverAnimated(false);
  if (logoutAlert) logoutAlert->dismissWithClickedButtonIndex(-1, false);
}

QString UserInfoViewController::NSDateToNSString(const QDate& date) {
  return DatePickerViewController::NSDateToNSString(date);
}

QString UserInfoViewController::addressPageURL() {
  // The shop lives on the same site as the API.
  const QUrl api(ApiBaseHelper::chooseServerURL());
  // Path, query and fragment are cut from the server address, which keeps its scheme, host and
  // port, and the shop's own path is added. The trailing "&" leaves the query open, so a further
  // parameter can be appended directly.
  return api.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString() +
         QStringLiteral("/mobile/index.php?app=my_address&hidden=1&");
}

// The pane's own stack wins over the application's. The result is null when neither exists, so
// callers test it before they push or present.
StackedViewController* UserInfoViewController::stack() const {
  if (psstackedVC) return psstackedVC;
  AppDelegate* app = AppDelegate::shared();
  return app ? app->psstackedVC.data() : nullptr;
}

void UserInfoViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 737, 709));
  v->setObjectName(QStringLiteral("userInfoPane"));
  v->setBackgroundColor(UIColor::clear());

  // The table is 609 high, the same value refreshArrayAndViewWithLogin() computes from the view's
  // height: 709 - 100. It ends at y = 624, which leaves 5 above the buttons at 629.
  userInfoTable = new TableView(QRectF(27, 15, 683, 609), v);
  userInfoTable->setObjectName(QStringLiteral("userInfoTable"));
  userInfoTable->setBackgroundColor(UIColor::clear());
  userInfoTable->setScrollEnabled(false);
  userInfoTable->setSeparatorStyle(TableView::SeparatorStyle::None);
  userInfoTable->setRowHeight(75);
  userInfoTable->setStickyHeaders(false);

  cloudSynWarningLable = new Label(QRectF(0, 250, 737, 20), v);
  cloudSynWarningLable->setObjectName(QStringLiteral("cloudSynWarningLable"));
  cloudSynWarningLable->setText(QStringLiteral("登录就可以同步云端故事了哦！"));
  cloudSynWarningLable->setFont(UIFont::systemFont(14));
  cloudSynWarningLable->setTextColor(UIColor::rgb255(115, 115, 115));
  cloudSynWarningLable->setTextAlignment(Qt::AlignCenter);
  cloudSynImageView = new ImageView(QRectF(200.5, 300, 336, 224), v);
  cloudSynImageView->setObjectName(QStringLiteral("cloudSynImageView"));
  cloudSynImageView->setImage(UIImage::named(QStringLiteral("setting_cloudSynImage")));

  // The log-out and log-in buttons share one frame; refreshArrayAndViewWithLogin() shows exactly
  // one of them. Type 2 gives the red Exit look, type 0 the filled OK look.
  logoutButton = roundButton(QRectF(70, 629, 597, 65), 2, QStringLiteral("退出登录"), v);
  logoutButton->setObjectName(QStringLiteral("logoutButton"));
  logoutButton->addTarget(this, [this](Button*) { logoutAction(); });
  loginButton = roundButton(QRectF(70, 629, 597, 65), 0, QStringLiteral("登录"), v);
  loginButton->setObjectName(QStringLiteral("loginButton"));
  loginButton->addTarget(this, [this](Button*) { loginAction(); });
  setView(v);

  // This comes after setView(), because the layout for a logged-in user measures view(). The rows
  // also exist before the table gets its data source, so the first reload already finds them.
  userInfoDataArray = refreshArrayAndViewWithLogin(!QivConfigUtil::isNotLogin());
  userInfoTable->setDataSource(this);
  userInfoTable->setTableDelegate(this);
  userInfoTable->reloadData();

  refreshFromRemoteServer();
  requestBindTelphoneNumber();
  // The pane listens from the time its view is loaded until the destructor removes it. The first
  // two notifications repeat the requests just sent; the third rebuilds the pane after a log-in or
  // log-out.
  NotificationCenter& nc = NotificationCenter::defaultCenter();
  nc.addObserver(this, Notifications::RequestBindTelphoneNumber, [this](const Notification&) { requestBindTelphoneNumber(); });
  nc.addObserver(this, Notifications::RefreshUserInfoView, [this](const Notification&) { refreshFromRemoteServer(); });
  nc.addObserver(this, Notifications::UpdateBabyInfoPerLoginState, [this](const Notification&) { updateViewPerLoginState(); });
}

// Switches the visible subviews at once but only returns the rows. The caller has to store them in
// userInfoDataArray and reload the table, otherwise the buttons and the list show different login
// states.
QList<UserInfoViewController::Section> UserInfoViewController::refreshArrayAndViewWithLogin(bool loggedIn) {
  QList<Section> sections;
  if (cloudSynWarningLable) cloudSynWarningLable->setVisible(!loggedIn);
  if (cloudSynImageView) cloudSynImageView->setVisible(!loggedIn);
  if (loginButton) loginButton->setVisible(!loggedIn);
  if (logoutButton) logoutButton->setVisible(loggedIn);
  if (loggedIn) {
    if (userInfoTable && isViewLoaded())
      View::setFrameOf(userInfoTable, QRectF(27, 15, 683, view()->height() - 100));
    sections.append(Section{row(0, QStringLiteral("宝贝信息"), QString(), QStringLiteral("showBabyInfoView"))});
    Section second{row(2, QStringLiteral("家长信息"), QString(), QStringLiteral("showParentInfo"))};
    // The address row is optional, so a row's position does not identify it. The second section
    // holds types 2, 3, 4, 5 with the switch on and 2, 4, 5 with it off; code that treats a row
    // specially must look at its type.
    if (QivConfigUtil::getSettingMoreSwitch())
      second.append(row(3, QStringLiteral("收货地址"), QString(), QStringLiteral("showAddressView")));
    second.append(row(4, QStringLiteral("绑定手机"), QString(), QStringLiteral("showPhoneNumView")));
    // The empty operation makes this row inert: didSelectRowAtIndexPath() calls nothing for an
    // empty name.
    second.append(row(5, QStringLiteral("TavikID"), defaults().stringForKey(key(QivConfigUtil::kUserId)), QString()));
    sections.append(second);
  } else {
    // One row of 75 is all that is listed here, so the table shrinks to it and leaves room for the
    // hint at y = 250 and the picture at y = 300.
    if (userInfoTable) View::setFrameOf(userInfoTable, QRectF(27, 15, 683, 75));
    sections.append(Section{row(1, QStringLiteral("宝贝生日"), QivConfigUtil::getBabyBirthday(),
                                QStringLiteral("changeBabyBrithday"))});
  }
  return sections;
}

// Asks the store for the login state anew instead of taking it from the caller, so it suits
// callers that only know that something has changed.
void UserInfoViewController::rebuildRows() {
  userInfoDataArray = refreshArrayAndViewWithLogin(!QivConfigUtil::isNotLogin());
  if (userInfoTable) userInfoTable->reloadData();
}

// Writes the stored name and pictures straight into the views that cellForRowAtIndexPath()
// created. These pointers are null until the matching cell exists, and also when logged out from
// the start, hence the test on each. An empty nickname falls back to a general word for the child.
void UserInfoViewController::updateUserInfoTableView() {
  if (babyName) {
    const QString name = defaults().stringForKey(key(QivConfigUtil::kKidNickname));
    babyName->setText(name.isEmpty() ? QStringLiteral("宝贝") : name);
  }
  // A picture of the child held by the application is preferred as placeholder; the stock icon
  // stands in when there is no application object or its picture is null.
  AppDelegate* app = AppDelegate::shared();
  const QImage child = app ? app->childPicture() : QImage();
  const QPixmap childPlaceholder =
      !child.isNull() ? QPixmap::fromImage(child) : UIImage::named(QStringLiteral("boyIcon"));
  if (babyIcon) babyIcon->setImageWithURL(defaults().stringForKey(key(QivConfigUtil::kKidSmallImg)), childPlaceholder);
  if (parentIcon)
    parentIcon->setImageWithURL(defaults().stringForKey(key(QivConfigUtil::kHeaderSmall)),
                                UIImage::named(QStringLiteral("boyIcon")));
  if (userInfoTable) userInfoTable->reloadData();
}

// The order matters: panes of a former family close first, then the rows change to the new login
// state. The login icon is set by hand because a cell gives it an image only when it is created,
// so a reused cell would keep the former channel's icon.
void UserInfoViewController::updateViewPerLoginState() {
  closePanesOfAGoneFamily();
  rebuildRows();
  if (loginIcon) loginIcon->setImage(UIImage::named(getUserLoginChanelTypeImage()));
  requestBindTelphoneNumber();
  updateUserInfoTableView();
}

// Does nothing while the network is unreachable, so this call raises no error alert then. The
// helper here only builds and sends; the answer comes to requestDidReceiveResponse(), which
// decodes it with a second helper. addParam() takes the value first and the parameter's name
// second.
void UserInfoViewController::refreshFromRemoteServer() {
  if (!QivConfigUtil::HasReachable()) return;
  ApiQivGetMemberBasicInfoHelper call(ApiBaseHelper::kRequestType);
  call.addParam(QStringLiteral("baby,extcredit,uc,account,deliver_info"), QStringLiteral("need"));
  call.sendRequestWithXMLDelegate(this);
}

// This is sent in either login state. An answer that arrives while nobody is signed in is dropped
// by requestDidReceiveResponse().
void UserInfoViewController::requestBindTelphoneNumber() {
  ApiQivGeneralHelper call(ApiBaseHelper::kRequestType, QStringLiteral("qiv.isBindMobile"));
  call.addParam(QivBizUtil::getApiToken(), QStringLiteral("token"));
  call.sendRequestWithXMLDelegate(this);
}

// More than a lookup: it also hands the current login type to the application object, so each call
// refreshes that copy. Types 1 to 4 have their own icon, and any other value, 0 included, gets the
// plain one.
QString UserInfoViewController::getUserLoginChanelTypeImage() {
  const quint64 type = QivConfigUtil::getLoginType();
  if (AppDelegate* app = AppDelegate::shared()) app->setUserLoginChanelType(type);
  switch (type) {
    case 1: return QStringLiteral("Icon_zaza_qq");
    case 2: return QStringLiteral("Icon_zaza_tencent");
    case 3: return QStringLiteral("Icon_zaza_sina");
    case 4: return QStringLiteral("Icon_zaza_wechat");
    default: return QStringLiteral("Icon_zaza");
  }
}

// --- rows -----------------------------------------------------------------------------

qint64 UserInfoViewController::numberOfSectionsInTableView(TableView*) { return userInfoDataArray.size(); }

// QList::value() returns an empty section for an index out of range, so a stale section number
// yields 0 rows instead of a failed access.
qint64 UserInfoViewController::numberOfRowsInSection(TableView*, qint64 section) {
  return userInfoDataArray.value(section).size();
}

TableViewCell* UserInfoViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& path) {
  const Section section = userInfoDataArray.value(path.section);
  const QVariantList r = section.value(path.row);
  const int type = r.value(0).toInt();
  const int count = int(section.size());
  const bool last = path.row == count - 1;
  // The last row of a section has no separator line, and the line is added only at creation, so
  // such cells need their own reuse pool. Type 2 above other rows uses "BaseCell2", while type 5
  // at the end uses "BaseCell5e".
  const QString id = QStringLiteral("BaseCell%1%2").arg(type).arg(last ? QStringLiteral("e") : QString());
  TableViewCell* cell = table->dequeueReusableCellWithIdentifier(id);
  const qreal w = table->width();
  if (!cell) {
    cell = new TableViewCell(TableViewCell::Style::Value1, id);
    cell->setObjectName(QStringLiteral("userInfoRow%1").arg(type));
    auto* title = new Label(QRectF(24, 0, 300, 75), cell->contentView());
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setFont(UIFont::systemFont(20));
    title->setTextColor(UIColor::rgb255(115, 115, 115));
    auto* detail = new Label(QRectF(w - 344, 0, 300, 75), cell->contentView());
    detail->setObjectName(QStringLiteral("detailLabel"));
    detail->setFont(UIFont::systemFont(16));
    detail->setTextColor(UIColor::rgb255(183, 186, 186));
    detail->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* arrow = new ImageView(QRectF(w - 34, 25, 24, 24), cell->contentView());
    arrow->setObjectName(QStringLiteral("disclosure"));
    arrow->setImage(UIImage::named(QStringLiteral("cell_disclosure")));
    // The icons and the name live inside the cell, and the members merely point at them so that
    // updateUserInfoTableView() can reach them later. As QPointers they turn null when the cell is
    // destroyed.
    if (type == 0) {
      babyIcon = new ImageView(QRectF(615, 23, 28, 28), cell->contentView());
      babyIcon->setObjectName(QStringLiteral("babyIcon"));
      babyIcon->setCornerRadius(14);
      babyName = new Label(QRectF(400, 0, 200, 75), cell->contentView());
      babyName->setObjectName(QStringLiteral("babyName"));
      babyName->setFont(UIFont::systemFont(19));
      babyName->setTextColor(UIColor::rgb255(183, 186, 186));
      babyName->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    } else if (type == 2) {
      parentIcon = new ImageView(QRectF(615, 23, 28, 28), cell->contentView());
      parentIcon->setObjectName(QStringLiteral("parentIcon"));
      parentIcon->setCornerRadius(14);
    } else if (type == 5) {
      loginIcon = new ImageView(QRectF(580, 24, 26, 26), cell->contentView());
      loginIcon->setObjectName(QStringLiteral("loginIcon"));
      loginIcon->setImage(UIImage::named(getUserLoginChanelTypeImage()));
      detail->setGeometry(int(w - 420), 0, 300, 75);
    }
    // The line takes the bottom pixel of the 75-high row, y = 74.
    if (!last) {
      auto* line = new View(QRectF(0, 74, w, 1), cell->contentView());
      line->setBackgroundColor(UIColor::rgb255(177, 231, 233));
    }
    // A new cell's icon and name are still blank, so they are filled once here. A reused cell
    // keeps its own, and later changes reach it through the member pointers.
    if (type == 0 || type == 2) updateUserInfoTableView();
  }
  // Found by object name, so the code below serves new and reused cells alike. The names must
  // match those given at creation; a mismatch yields null and that part is skipped.
  auto* title = cell->findChild<Label*>(QStringLiteral("titleLabel"));
  auto* detail = cell->findChild<Label*>(QStringLiteral("detailLabel"));
  auto* arrow = cell->findChild<ImageView*>(QStringLiteral("disclosure"));
  if (title) title->setText(r.value(1).toString());
  bool disclosure = type == 0 || type == 1 || type == 2 || type == 3;
  cell->setSelectionStyle(type == 5 ? TableViewCell::SelectionStyle::None : TableViewCell::SelectionStyle::Gray);
  // The number comes from the defaults, not from the row's detail, so a reload is enough to show a
  // new binding. With a number stored, the row loses its arrow and its highlight, in step with
  // didSelectRowAtIndexPath(), which ignores the tap.
  if (type == 4) {
    const QString bound = defaults().stringForKey(key(QivConfigUtil::kBindMobile));
    telephoneNumber = bound;
    disclosure = bound.isEmpty();
    if (!disclosure) cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    if (detail) detail->setText(bound.isEmpty() ? QStringLiteral("未绑定") : bound);
  } else if (detail) {
    // Only the birthday and the account number have a detail text. The others are set to an empty
    // string, as their icon or name takes that space.
    detail->setText(type == 1 || type == 5 ? r.value(2).toString() : QString());
  }
  // With an arrow the text ends 44 before the right edge, without one 20. For a width of 683 it
  // spans 339 to 639 with the arrow starting at 649, or 363 to 663 when there is none.
  if (detail) detail->setGeometry(int(w - (disclosure ? 344 : 320)), 0, 300, 75);
  if (type == 5 && detail) detail->setGeometry(int(w - 320), 0, 300, 75);
  if (arrow) arrow->setVisible(disclosure);

  // Each row's white shape: rounded where it touches its section's edge.
  cell->setBackgroundColor(UIColor::white());
  cell->setSelectedBackgroundColor(UIColor::rgb255(230, 232, 233));
  cell->setCornerRadius(20);
  // A lone row is both first and last and gets all four corners. In a section of three, row 0 is
  // rounded at the top, row 1 nowhere and row 2 at the bottom. The radius is set to 20 beforehand
  // because a reused cell may have come from a row where it was 0.
  int corners = 0;
  if (path.row == 0) corners |= View::TopLeftCorner | View::TopRightCorner;
  if (last) corners |= View::BottomLeftCorner | View::BottomRightCorner;
  cell->setRoundedCorners(corners);
  if (corners == 0) cell->setCornerRadius(0);
  return cell;
}

void UserInfoViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  table->deselectRowAtIndexPath(path, true);
  // A path out of range gives an empty list, whose type reads as 0 and whose operation is empty,
  // so nothing happens.
  const QVariantList r = userInfoDataArray.value(path.section).value(path.row);
  // A bound number is not changed here.
  if (r.value(0).toInt() == 4 && !defaults().stringForKey(key(QivConfigUtil::kBindMobile)).isEmpty()) return;
  const QString name = r.value(3).toString();
  if (!name.isEmpty()) performSelectorWithName(name);
}

// The strings have to equal the operation names given to row() in refreshArrayAndViewWithLogin().
// A name not listed here is ignored silently, so a new kind of row needs an entry in both places.
void UserInfoViewController::performSelectorWithName(const QString& name) {
  if (name == QLatin1String("showBabyInfoView")) showBabyInfoView();
  else if (name == QLatin1String("showParentInfo")) showParentInfo();
  else if (name == QLatin1String("showAddressView")) showAddressView();
  else if (name == QLatin1String("showPhoneNumView")) showPhoneNumView();
  else if (name == QLatin1String("changeBabyBrithday")) changeBabyBrithday();
  else if (name == QLatin1String("loginAction")) loginAction();
  else if (name == QLatin1String("logoutAction")) logoutAction();
}

// Takes over the pane: when there is no stack to push it on, it is deleted here, and the caller
// must not use it afterwards. The session token is noted at opening, so closePanesOfAGoneFamily()
// can later tell whose data the pane shows.
void UserInfoViewController::pushPSSViewController(ViewController* pane) {
  StackedViewController* s = stack();
  if (!s) {
    delete pane;
    return;
  }
  rowPanes_.append({pane, FamilySession::current()});
  s->pushViewController(pane, nullptr, true);
}

void UserInfoViewController::closePanesOfAGoneFamily() {
  StackedViewController* s = stack();
  if (!s) return;
  // Only the panes still on the stack count. The lowest one opened for
  // another family closes with every pane above it: they show that family's
  // child, parent, address and phone, nobody's to see or change any more.
  const QList<ViewController*> panes = s->viewControllers();
  // Drops records of panes that were destroyed or have left the stack by other means, so the list
  // does not grow with every visit.
  rowPanes_.removeIf([&panes](const auto& p) { return !p.first || !panes.contains(p.first.data()); });
  // Walks from the bottom up and stops at the first outdated pane, since one pop also removes
  // those above it. With panes A, B, C and B opened under an old session, the pop goes to A and
  // closes both B and C. At index 0 there is no pane below to pop to, so the stack returns to its
  // root.
  for (int i = 0; i < panes.size(); ++i) {
    const bool gone = std::any_of(rowPanes_.cbegin(), rowPanes_.cend(), [&](const auto& p) {
      return p.first == panes.at(i) && !FamilySession::isCurrent(p.second);
    });
    if (!gone) continue;
    if (i == 0) s->popToRootViewControllerAnimated(false);
    else s->popToViewController(panes.at(i - 1), false);
    return;
  }
}

void UserInfoViewController::showBabyInfoView() { pushPSSViewController(new BabyInforViewController()); }

void UserInfoViewController::showParentInfo() {
  pushPSSViewController(new ParentInfoViewController());
}

void UserInfoViewController::showAddressView() {
  pushPSSViewController(new TopAtvViewController(addressPageURL(), 0, QStringLiteral("收货地址")));
}

// The pane receives the stack before it is pushed. Without a stack it gets null, and
// pushPSSViewController() then deletes it.
void UserInfoViewController::showPhoneNumView() {
  auto* pane = new BindMobileViewController();
  pane->psstackedVC = stack();
  pushPSSViewController(pane);
}

// --- birthday (logged out) ----------------------------------------------------------

void UserInfoViewController::changeBabyBrithday() {
  if (!userInfoTable) return;
  // The date may be reported after this pane is gone, so the callback holds a guarded pointer
  // rather than this.
  QPointer<UserInfoViewController> self(this);
  DatePickerViewController::present(QivConfigUtil::getBabyBirthday(), userInfoTable->geometry(), view(),
                                    int(Popover::ArrowDirection::Up), popover, datePickerVC,
                                    [self](const QDate& date) {
                                      if (self) self->birthdayChosen(date);
                                    });
}

// The date is stored before the rows are rebuilt and before ReloadBabyInfo is posted, so listeners
// that read the defaults find the new value. The rows are built for the logged-out state because
// only that state has a birthday row.
void UserInfoViewController::birthdayChosen(const QDate& date) {
  defaults().setString(NSDateToNSString(date), key(QivConfigUtil::kKidBirthday));
  defaults().synchronize();
  userInfoDataArray = refreshArrayAndViewWithLogin(false);
  if (userInfoTable) userInfoTable->reloadData();
  NotificationCenter::defaultCenter().post(Notifications::ReloadBabyInfo);
}

// --- log-in and log-out ------------------------------------------------------------------

void UserInfoViewController::loginAction() {
  StackedViewController* s = stack();
  if (!s) return;
  auto* login = new LoginEntryController(1);
  login->setLoginPlaceType(2);
  auto* nav = new NavigationController(login);
  nav->setNavigationBarHidden(true, false);
  // Presented over the centre, which shows through around the dimmed pane.
  if (auto* navView = qobject_cast<View*>(nav->view())) navView->setBackgroundColor(QColor(0, 0, 0, 0));
  nav->setModalTransitionStyle(ViewController::TransitionStyle::CrossDissolve);
  nav->setModalPresentationStyle(ViewController::PresentationStyle::OverFullScreen);
  // The dimming at alpha 128, about half, is applied in the presentation's callback rather than
  // beforehand. The login screen may have been closed by then, hence the guarded pointer and the
  // check that its view is loaded.
  QPointer<LoginEntryController> shown(login);
  s->presentViewController(nav, true, [shown] {
    if (shown && shown->isViewLoaded())
      if (auto* pane = qobject_cast<View*>(shown->view())) pane->setBackgroundColor(QColor(0, 0, 0, 128));
  });
}

// Only asks; the sign-out itself is in logoutConfirmed(). Index 0 is the confirming button, as the
// first in the list, so reordering the titles would change which one signs out. The guard covers
// an alert that outlives the pane.
void UserInfoViewController::logoutAction() {
  auto* alert = new AlertView(QStringLiteral("退出"), QStringLiteral("退出此帐号不会删除数据，下次依然可用。您是否确定退出？"),
                              QString(), {QStringLiteral("确定"), QStringLiteral("取消")});
  QPointer<UserInfoViewController> self(this);
  alert->setOnClicked([self](AlertView*, int index) {
    if (self && index == 0) self->logoutConfirmed();
  });
  logoutAlert = alert;
  alert->show();
}

// The row list is built with a fixed false, since the sign-out has just been done, and the
// remembered number is cleared with it.
void UserInfoViewController::logoutConfirmed() {
  // The store's own log-out: the scanned books belong to the account too.
  QivConfigUtil::logout();
  telephoneNumber.clear();
  userInfoDataArray = refreshArrayAndViewWithLogin(false);
  if (userInfoTable) userInfoTable->reloadData();
}

// --- answers ------------------------------------------------------------------------------

void UserInfoViewController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  // Answers are looked at only while somebody is signed in.
  if (QivConfigUtil::isNotLogin()) return;
  // Both requests answer here and are told apart by method name. The profile branch leaves the
  // table as it is and returns before the phone handling.
  if (request.method() == ApiQivGetMemberBasicInfoHelper::methodName()) {
    ApiQivGetMemberBasicInfoHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    answer.checkHttpResponse();  // stores the member and child fields
    return;
  }
  if (request.method() != QLatin1String("qiv.isBindMobile")) return;
  ApiQivGeneralHelper answer(ApiBaseHelper::kResponseType);
  answer.setResponse(response);
  // An answer that cannot be decoded, or one with a non-zero return code, says nothing about the
  // binding, so the stored number stays.
  if (!decoded(answer) || answer.retcode() != 0) return;
  const QVariantMap result = answer.resultMap();
  // Any message code other than "success" counts as not bound and removes the stored number. A
  // success without a "bindMobile" value stores an empty string, which the phone row also shows as
  // unbound.
  if (result.value(QStringLiteral("message_code")).toString() == QLatin1String("success")) {
    telephoneNumber = result.value(QStringLiteral("bindMobile")).toString();
    defaults().setString(telephoneNumber, key(QivConfigUtil::kBindMobile));
  } else {
    telephoneNumber.clear();
    defaults().removeObjectForKey(key(QivConfigUtil::kBindMobile));
  }
  // The defaults are updated before the reload because the phone cell reads its number from there.
  defaults().synchronize();
  if (userInfoTable) userInfoTable->reloadData();
}

// Serves both requests: the user gets the same alert whichever failed, and the stored values and
// rows remain unchanged.
void UserInfoViewController::requestDidFailWithError(const XmlRpcRequest&, const NetworkError& error) {
  AlertCenter::postAlertWithMessage(QStringLiteral("网络连接错误"));
  ApiBaseHelper::reportRequestFailure(error);
}
