/*
 * Lays out the personal centre as a title bar, a column of three tabs and a content area, plus a
 * stack for further panes that spans everything below the bar. A tab tap goes through changeBtBGs
 * and showCurrentVC, which swap the pane tracked in currentShowVC. The stack's view waits at the
 * back; the delegate calls raise it on a push and, once it is empty, lower it and refresh the pane
 * underneath. A long press in the bar's right corner opens a password prompt, whose handler leads
 * to the debug tool or to an error alert that can reopen the prompt.
 */
#include "account/SettingViewController.h"

#include "account/UserInfoViewController.h"
#include "messages/UserMessageViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/GestureRecognizers.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "settings/DebugToolViewController.h"
#include "settings/UserSettingViewController.h"
#include "views/ShadowView.h"

namespace {
// The titles are also how alertViewClickedButtonAtIndex tells the two alerts apart, so they must
// stay different from each other.
const QString kPromptTitle = QStringLiteral("打开调试模式");
const QString kWrongTitle = QStringLiteral("密码错误");
}  // namespace

SettingViewController::SettingViewController(QObject* parent) : ViewController(parent) {
  setTitle(QStringLiteral("个人中心"));
}

SettingViewController::~SettingViewController() {
  // The index -1 matches no button, so the click handler would ignore it.
  if (passwordAlert) passwordAlert->dismissWithClickedButtonIndex(-1, false);
  // Keeps the stack from calling back into a delegate that is being destroyed.
  if (psstackedVC) psstackedVC->setDelegate(nullptr);
}

Button* SettingViewController::creatButttonWithImage(const QString& image1, const QString& image2,
                                                     const QRectF& frame, QWidget* parent) {
  auto* b = new Button(frame, parent);
  b->setBackgroundImage(UIImage::named(image1), Button::Normal);
  b->setBackgroundImage(UIImage::named(image2), Button::Highlighted);
  // changeBtBGs disables the chosen tab, so it is the disabled image that shows a tab as selected.
  b->setBackgroundImage(UIImage::named(image2), Button::Disabled);
  b->setAdjustsImageWhenHighlighted(false);
  return b;
}

void SettingViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 1024, 768));
  v->setObjectName(QStringLiteral("personalCentre"));
  v->setBackgroundColor(UIColor::rgb255(229, 251, 252));

  // The title bar.
  auto* bar = new View(QRectF(-1, -1, 1026, 61), v);
  bar->setObjectName(QStringLiteral("titleBar"));
  bar->setBackgroundColor(UIColor::rgb255(198, 240, 255));
  // The bar starts at (-1, -1) and is 1026 wide, so its left, top and right borders fall outside
  // the 1024 wide view and only the bottom line is seen.
  bar->setBorder(1, UIColor::rgb255(70, 208, 214));
  auto* title = new Label(QRectF(0, 0, 1026, 61), bar);
  title->setText(QStringLiteral("个人中心"));
  title->setFont(UIFont::systemFont(24));
  title->setTextColor(UIColor::rgbF(0, 0.63, 0.64));
  title->setTextAlignment(Qt::AlignCenter);
  auto* back = new Button(QRectF(12, 10, 39, 39), bar);
  back->setObjectName(QStringLiteral("backButton"));
  back->setImage(UIImage::named(QStringLiteral("setting_back")));
  EscapeKey::tapsButton(back);
  back->addTarget(this, [this](Button*) { closeBtnClick(); });
  // An invisible target for the long press. It gets no tap action, so a short tap on it does
  // nothing here.
  debugArea = new Button(QRectF(956, 0, 70, 59), bar);
  debugArea->setObjectName(QStringLiteral("debugArea"));
  debugArea->setBackgroundColor(UIColor::clear());
  // Guards the callback in case the recognizer outlives this controller.
  QPointer<SettingViewController> self(this);
  debugPress = new LongPressGestureRecognizer([self](LongPressGestureRecognizer* r) {
    if (self) self->longPressed(r);
  });
  debugPress->setMinimumPressDuration(1.0);
  debugPress->attachTo(debugArea);

  // The left column with its three tabs.
  auto* column = new View(QRectF(0, 59, 287, 709), v);
  column->setObjectName(QStringLiteral("tabColumn"));
  column->setBackgroundColor(UIColor::rgb255(229, 248, 252));
  auto* separator = new View(QRectF(286, 0, 1, 709), column);
  separator->setBackgroundColor(UIColor::rgb255(70, 208, 214));
  Button* account = creatButttonWithImage(QStringLiteral("more_babyInfo_nomal"), QStringLiteral("more_babyInfo_selected"),
                                          QRectF(0, 0, 287, 80), column);
  account->setObjectName(QStringLiteral("accountTab"));
  account->addTarget(this, [this](Button* b) { showBabyInforView(b); });
  Button* messages = creatButttonWithImage(QStringLiteral("more_message_nomal"), QStringLiteral("more_message_selected"),
                                           QRectF(0, 80, 287, 80), column);
  messages->setObjectName(QStringLiteral("messagesTab"));
  messages->addTarget(this, [this](Button* b) { showSuggestionView(b); });
  Button* settings = creatButttonWithImage(QStringLiteral("more_setting_nomal"), QStringLiteral("more_setting_selected"),
                                           QRectF(0, 160, 287, 80), column);
  settings->setObjectName(QStringLiteral("settingsTab"));
  settings->addTarget(this, [this](Button* b) { showUserSettingView(b); });
  // changeBtBGs walks this list, so a further tab has to be entered here to be switched on and off
  // with the others.
  moreArray = {account, messages, settings};

  // The stack the panes' screens go on; its root is an empty controller.
  auto* root = new ViewController();
  root->setView(new View(QRectF(0, 0, 1024, 709)));
  psstackedVC = new StackedViewController(root, this);
  psstackedVC->setFrame(QRect(0, 59, 1024, 709));
  psstackedVC->setLeftInset(124);
  psstackedVC->setLargeLeftInset(204);
  psstackedVC->setDelegate(this);
  // A child controller: the panes pushed on it appear and disappear with the centre.
  addChildViewController(psstackedVC);

  // The three panes.
  userInforVC = new UserInfoViewController();
  userInforVC->psstackedVC = psstackedVC;
  userSettingVC = new UserSettingViewController();
  UserMessageVC = new UserMessageViewController();
  UserMessageVC->psstackedVC = psstackedVC;
  // The three controllers are attached at once, but the code here asks the message and settings
  // panes for their views only in showCurrentVC, when their tabs are first tapped.
  addChildViewController(userInforVC);
  addChildViewController(userSettingVC);
  addChildViewController(UserMessageVC);

  // Fills what the column and the bar leave free: 287 + 737 = 1024 across and 59 + 709 = 768 down.
  contentView = new View(QRectF(287, 59, 737, 709), v);
  contentView->setObjectName(QStringLiteral("contentArea"));
  contentView->setBackgroundColor(UIColor::clear());
  QWidget* pane = userInforVC->view();
  View::addSubviewTo(contentView, pane);
  View::setFrameOf(pane, QRectF(0, 0, 737, 709));
  pane->show();
  // The first pane is placed directly, not through showCurrentVC, so it must be recorded here;
  // otherwise the first tab change would not know which pane to hide.
  currentShowVC = userInforVC;
  changeBtBGs(moreArray, account);
  // The column and the content area begin at y = 59, the row of the bar's bottom line, and were
  // added after the bar. Raising it keeps that line on top.
  bar->raise();

  QWidget* stackView = psstackedVC->view();
  View::addSubviewTo(v, stackView);
  View::setFrameOf(stackView, QRectF(0, 59, 1024, 709));
  stackView->show();
  // The stack's view spans the tabs and the content area. While no pane is pushed it has to stay
  // behind them, or it would lie over both.
  stackView->lower();
  setView(v);
}

void SettingViewController::viewWillAppear(bool) {
  // The screen draws its own title bar, so the navigation bar is hidden again at each appearance.
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(true, false);
}

// Enables the buttons except the chosen one, so the current tab cannot be tapped again and shows
// its selected image.
void SettingViewController::changeBtBGs(const QList<QPointer<Button>>& buttons, Button* chosen) {
  for (const QPointer<Button>& b : buttons)
    if (b) b->setEnabled(b != chosen);
}

// Swaps the pane in the content area and tells both panes of it in matching begin and end calls
// placed around the change of views. The old view is hidden, not removed, so a later return shows
// the same view with its contents.
void SettingViewController::showCurrentVC(ViewController* pane) {
  // Leaves before the first begin call, so asking for the pane already shown cannot leave an
  // unmatched transition.
  if (!pane || pane == currentShowVC || !contentView) return;
  ViewController* old = currentShowVC;
  pane->beginAppearanceTransition(true, false);
  if (old) old->beginAppearanceTransition(false, false);
  QWidget* next = pane->view();
  View::addSubviewTo(contentView, next);
  View::setFrameOf(next, QRectF(0, 0, 737, 709));
  next->show();
  // The check avoids building a view merely to hide it.
  if (old && old->isViewLoaded()) old->view()->hide();
  if (old) old->endAppearanceTransition();
  pane->endAppearanceTransition();
  currentShowVC = pane;
}

void SettingViewController::showBabyInforView(Button* sender) {
  changeBtBGs(moreArray, sender);
  showCurrentVC(userInforVC);
}

void SettingViewController::showSuggestionView(Button* sender) {
  changeBtBGs(moreArray, sender);
  showCurrentVC(UserMessageVC);
}

void SettingViewController::showUserSettingView(Button* sender) {
  changeBtBGs(moreArray, sender);
  showCurrentVC(userSettingVC);
  // Comes after showCurrentVC, which has asked for the pane's view by then. The table is reloaded
  // on each tap of the tab, so the rows are read afresh.
  if (TableView* table = userSettingVC->settingTable()) table->reloadData();
}

void SettingViewController::closeBtnClick() {
  if (NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// --- the pane stack -----------------------------------------------------------------

void SettingViewController::stackedViewWillInsertViewController(StackedViewController* stack, ViewController*) {
  // paneCount() counts the root: the first pushed pane gets 300.
  ShadowView::dimBeforeInsert(stack, kShadowTagBase - 1, this, QSize(1024, 768));
  // Brings the stack in front of the tabs and the content area; stackedViewDidRemoveViewController
  // sends it back.
  if (stack && stack->isViewLoaded()) stack->view()->raise();
}

void SettingViewController::stackedViewWillRemoveViewController(StackedViewController* stack, ViewController*) {
  // The tag base has to match the one given to dimBeforeInsert, since both calls work from it.
  ShadowView::undimBeforeRemove(stack, kShadowTagBase - 1, true);
}

void SettingViewController::stackedViewDidRemoveViewController(StackedViewController* stack, ViewController*) {
  // While panes remain, the stack has to stay in front, so lowering and refreshing wait until the
  // last one is gone.
  if (!stack || !stack->viewControllers().isEmpty()) return;
  if (stack->isViewLoaded()) stack->view()->lower();
  // Refreshes the pane that has just been uncovered. The settings pane is not covered here; its
  // table reloads when its tab is tapped.
  if (currentShowVC && currentShowVC == userInforVC) userInforVC->updateUserInfoTableView();
  else if (currentShowVC && currentShowVC == UserMessageVC) UserMessageVC->freshDatas();
}

// Makes a new recognizer on each call; its tap takes the top pane off the stack.
TapGestureRecognizer* SettingViewController::getRecognizer() {
  QPointer<SettingViewController> self(this);
  return new TapGestureRecognizer([self](TapGestureRecognizer* r) {
    if (self) self->handleSingleTapFrom(r);
  });
}

void SettingViewController::handleSingleTapFrom(TapGestureRecognizer*) {
  if (psstackedVC) psstackedVC->popViewControllerAnimated(true);
}

// --- the debug tool's door --------------------------------------------------------------

void SettingViewController::longPressed(LongPressGestureRecognizer*) { showPasswordInputAlertView(); }

void SettingViewController::showPasswordInputAlertView() {
  auto* alert = new AlertView(kPromptTitle, QString(), QStringLiteral("取消"), {QStringLiteral("确定")});
  // Gives the alert the secret text field that the click handler reads as field 0.
  alert->setAlertViewStyle(AlertView::Style::SecureTextInput);
  QPointer<SettingViewController> self(this);
  alert->setOnClicked([self](AlertView* a, int index) {
    if (self) self->alertViewClickedButtonAtIndex(a, index);
  });
  // Remembered so that the destructor can dismiss an alert still on screen; the error alert takes
  // the same place.
  passwordAlert = alert;
  alert->show();
}

// This alert asks for no text: its button 1 leads back to the prompt for another attempt.
void SettingViewController::showPasswordErrorAlert() {
  auto* alert = new AlertView(kWrongTitle, QString(), QStringLiteral("取消"), {QStringLiteral("重新输入")});
  QPointer<SettingViewController> self(this);
  alert->setOnClicked([self](AlertView* a, int index) {
    if (self) self->alertViewClickedButtonAtIndex(a, index);
  });
  passwordAlert = alert;
  alert->show();
}

// Serves both alerts. Index 1 is the button passed in the list, "确定" or "重新输入"; other indexes,
// such as the destructor's -1, end the exchange without a further step.
void SettingViewController::alertViewClickedButtonAtIndex(AlertView* alert, int index) {
  if (!alert || index != 1) return;
  if (alert->title() == kPromptTitle) {
    TextField* field = alert->textFieldAtIndex(0);
    const QString code = field ? field->text() : QString();
    if (code == debugAccessCode())
      pushDebugToolViewController();
    else
      showPasswordErrorAlert();
  } else if (alert->title() == kWrongTitle) {
    showPasswordInputAlertView();
  }
}

void SettingViewController::pushDebugToolViewController() {
  if (!psstackedVC) return;
  auto* tool = new DebugToolViewController();
  auto* nav = new NavigationController(tool);
  nav->setNavigationBarHidden(true, false);
  // Presented over the centre, which shows through around the dimmed pane.
  if (auto* navView = qobject_cast<View*>(nav->view())) navView->setBackgroundColor(QColor(0, 0, 0, 0));
  nav->setModalTransitionStyle(ViewController::TransitionStyle::CrossDissolve);
  nav->setModalPresentationStyle(ViewController::PresentationStyle::OverFullScreen);
  // The completion runs after the transition, and the tool may have been closed by then.
  QPointer<DebugToolViewController> shown(tool);
  psstackedVC->presentViewController(nav, true, [shown] {
    if (shown && shown->isViewLoaded()) {
      // Alpha 128 of 255 darkens the centre by about half. It is set only on completion, so the
      // shade does not take part in the cross-dissolve.
      if (auto* pane = qobject_cast<View*>(shown->view())) pane->setBackgroundColor(QColor(0, 0, 0, 128));
    }
  });
}

