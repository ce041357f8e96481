/*
 * Runs the top bar of the home screen, whose buttons switch the body between five panes: the mine
 * stack, more stories, video, square and search. A press marks its button with selectOnly, creates
 * the pane if it does not exist yet and passes it to bringToFront, which shows it and hides the
 * others. Video and square may first go through a parents' check, and then the switch happens in a
 * second method once that is passed. The mine stack and flags such as isSearchController live in
 * AppDelegate and are shared with other screens. A red point on the mine button follows the
 * download list through a notification.
 */
#include "app/HeadViewController.h"

#include "account/SureParentsViewController.h"
#include "app/AppDelegate.h"
#include "app/HomeViewController.h"
#include "catalog/MoreStoriesViewController.h"
#include "catalog/StoreController.h"
#include "messages/RateViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "platform/ui/PatternBackground.h"
#include "store/QivConfigUtil.h"
#include "web/SquareViewController.h"
#include "web/VideoViewController.h"

namespace {
// Modal screens of the bar: over the full screen with a cross-dissolve.
void presentOverFullScreen(ViewController* presenter, ViewController* vc) {
  vc->setModalPresentationStyle(ViewController::PresentationStyle::OverFullScreen);
  vc->setModalTransitionStyle(ViewController::TransitionStyle::CrossDissolve);
  presenter->presentViewController(vc, true);
}
}  // namespace

HeadViewController::HeadViewController(QObject* parent) : ViewController(parent) {}

// The registered handler captures this object, so it must be gone from the center before the
// object is.
HeadViewController::~HeadViewController() { NotificationCenter::defaultCenter().removeObserver(this); }

void HeadViewController::loadView() {
  auto* bar = new View(QRectF(0, 0, 1024, 59));
  bar->setObjectName(QStringLiteral("headView"));
  // The bar's background picture repeated as a pattern.
  setPatternBackground(bar, UIImage::named(QStringLiteral("homeVC_menu")));
  setView(bar);
}

// The bar is built before the observer is added. dressHeadView sets the red point once itself, and
// the notification keeps it current from then on.
void HeadViewController::viewDidLoad() {
  dressHeadView();
  NotificationCenter::defaultCenter().addObserver(this, Notifications::DownloadingListChanged,
                                                  [this](const Notification&) { updateRedPoint(); });
}

// Builds the picture names from one base, so "videoBtn" uses "videoBtn_normal" and
// "videoBtn_selected". The base also becomes the object name, which the mine and search tabs
// replace afterwards.
Button* HeadViewController::makeTab(const QString& picture, const QRectF& frame,
                                    void (HeadViewController::*action)(Button*)) {
  auto* b = new Button(frame, view());
  b->setObjectName(picture);
  // The tabs' pictures are drawn when the bar is painted.
  b->setImageNamed(picture + QStringLiteral("_normal"), Button::Normal);
  const QString selected = picture + QStringLiteral("_selected");
  b->setImageNamed(selected, Button::Selected);
  // A disabled tab keeps its selected look.
  b->setImageNamed(selected, Button::Disabled);
  b->addTarget(this, [this, action](Button* sender) { (this->*action)(sender); });
  return b;
}

void HeadViewController::dressHeadView() {
  mineBtn = makeTab(QStringLiteral("mainBtn"), QRectF(282, 0, 90, 60), &HeadViewController::mineBtnClick);
  mineBtn->setObjectName(QStringLiteral("mineBtn"));
  // Marks the starting tab without going through mineBtnClick, so no pane is brought forward here.
  mineBtn->setSelected(true);
  // Tabs are 90 wide with gaps of 33, so the four start at 282, 405, 528 and 651. Each x is taken
  // from the tab before it, so moving the first moves the row.
  const qreal step = 90 + 33;
  moreStoriesBtn = makeTab(QStringLiteral("moreStoriesBtn"), QRectF(mineBtn->x() + step, 0, 90, 60),
                           &HeadViewController::morestoriesBtnClick);
  videoBtn = makeTab(QStringLiteral("videoBtn"), QRectF(moreStoriesBtn->x() + step, 0, 90, 60),
                     &HeadViewController::videoBtnClick);
  squareBtn = makeTab(QStringLiteral("squareBtn"), QRectF(videoBtn->x() + step, 0, 90, 60),
                      &HeadViewController::squareBtnClick);
  searchBtn = makeTab(QStringLiteral("storeBtn"), QRectF(965, 0, 35, 60), &HeadViewController::searchBtnClick);
  searchBtn->setObjectName(QStringLiteral("searchBtn"));

  // The position is inside the mine button, at x 90 - 23 = 67, so the point moves with the button.
  downloadingRedPoint = new ImageView(QRectF(mineBtn->width() - 23, 20, 6, 6));
  downloadingRedPoint->setObjectName(QStringLiteral("downloadingRedPoint"));
  downloadingRedPoint->setImage(UIImage::named(QStringLiteral("main_download_redPoint")));
  updateRedPoint();
  View::addSubviewTo(mineBtn, downloadingRedPoint);
}

void HeadViewController::updateRedPoint() {
  if (!downloadingRedPoint) return;
  downloadingRedPoint->setHidden(!AppDelegate::shared()->hasRegisteredDownloads());
}

// selectOnly leaves at most one tab selected, so the order of these tests does not matter after it
// has run. With none selected the result is an empty string.
QString HeadViewController::selectedTab() const {
  if (mineBtn && mineBtn->isSelected()) return QStringLiteral("mine");
  if (moreStoriesBtn && moreStoriesBtn->isSelected()) return QStringLiteral("moreStories");
  if (videoBtn && videoBtn->isSelected()) return QStringLiteral("video");
  if (squareBtn && squareBtn->isSelected()) return QStringLiteral("square");
  if (searchBtn && searchBtn->isSelected()) return QStringLiteral("search");
  return {};
}

// Passing null clears the selection, since no existing button equals it.
void HeadViewController::selectOnly(Button* selected) {
  for (Button* b : {mineBtn.data(), moreStoriesBtn.data(), videoBtn.data(), squareBtn.data(), searchBtn.data()})
    if (b) b->setSelected(b == selected);
}

// Takes the keyboard focus away from the video pane, then tells listeners elsewhere to close their
// keyboards.
void HeadViewController::commonOpening() {
  if (videoController && videoController->isViewLoaded()) {
    if (QWidget* focus = videoController->view()->focusWidget()) focus->clearFocus();
  }
  NotificationCenter::defaultCenter().post(Notifications::hideKeyBoard);
}

void HeadViewController::resignSearchBar() {
  // The search pane's search field gives up the keyboard.
  if (searchController && searchController->isViewLoaded()) {
    if (QWidget* focus = searchController->view()->focusWidget()) focus->clearFocus();
  }
}

// Entries are null for tabs that have not been opened yet, so callers must test them.
QList<ViewController*> HeadViewController::tabPanes() const {
  AppDelegate* app = AppDelegate::shared();
  return {app->psstackedVC.data(), moreStoriesViewController.data(), videoController.data(), squareController.data(),
          searchController.data()};
}

void HeadViewController::bringToFront(ViewController* pane) {
  AppDelegate* app = AppDelegate::shared();
  if (!pane || !app->homeVC) return;
  HomeViewController* home = app->homeVC;
  QWidget* body = home->bodyView;
  if (!body) return;
  // The pane joins the home controller before its view is asked for and placed in the body.
  if (pane->parentViewController() != home) home->addChildViewController(pane);
  QWidget* shown = pane->view();
  // Skipped when the view is already in the body, because changing a widget's parent in Qt hides
  // it.
  if (shown->parentWidget() != body) View::addSubviewTo(body, shown);
  // Only the chosen tab's pane stays shown; the others are hidden, so that
  // what runs in them (pages, timers, animations) can rest. Panes on screen
  // hear that they disappear and the chosen one that it appears.
  QList<ViewController*> leaving;
  for (ViewController* other : tabPanes()) {
    // The loaded test stands before the call to view(), so a pane that was not opened is not made
    // to build its view just to be hidden.
    if (!other || other == pane || !other->isViewLoaded()) continue;
    QWidget* v = other->view();
    // isHidden is true just for a widget hidden itself, so a pane counts as leaving even while the
    // home screen around it is not visible.
    if (v->parentWidget() == body && !v->isHidden()) leaving << other;
  }
  const bool onScreen = home->isAppearing();
  // A pane that has already appeared is not told so again when its tab is pressed a second time.
  const bool arriving = onScreen && !pane->isAppearing();
  if (onScreen)
    for (ViewController* other : leaving) other->beginAppearanceTransition(false, false);
  // Begin calls come before the views change and end calls after, and each begin has its matching
  // end under the same condition.
  if (arriving) pane->beginAppearanceTransition(true, false);
  for (ViewController* other : leaving) other->view()->hide();
  shown->show();
  shown->raise();
  if (onScreen)
    for (ViewController* other : leaving) other->endAppearanceTransition();
  if (arriving) pane->endAppearanceTransition();
}

void HeadViewController::mineBtnClick(Button* sender) {
  commonOpening();
  AppDelegate* app = AppDelegate::shared();
  app->shadowAnimate = true;
  // A press on the selected tab goes back to the root of the stack with an animation. Coming from
  // another tab, the stack is reset without one, and the rating screen may follow.
  if (sender && sender->isSelected()) {
    if (app->psstackedVC) app->psstackedVC->popToRootViewControllerAnimated(true);
  } else {
    if (app->psstackedVC) app->psstackedVC->popToRootViewControllerAnimated(false);
    selectOnly(mineBtn);
    app->isSearchController = false;
    showRateViewIfDue();
  }
  bringToFront(app->psstackedVC);
  resignSearchBar();
}

void HeadViewController::morestoriesBtnClick(Button* sender) {
  commonOpening();
  AppDelegate* app = AppDelegate::shared();
  app->shadowAnimate = false;
  if (!(sender && sender->isSelected())) {
    // Leaving for this tab also resets the mine stack to its root.
    if (app->psstackedVC) app->psstackedVC->popToRootViewControllerAnimated(false);
    selectOnly(moreStoriesBtn);
    app->isSearchController = false;
    // Created on the first visit and kept, so later visits return to the same pane.
    if (!moreStoriesViewController) moreStoriesViewController = new MoreStoriesViewController(this);
  }
  bringToFront(moreStoriesViewController);
  resignSearchBar();
}

// Runs the method at once when the check is off, otherwise from the gate's callback. The selected
// tab changes inside the method, so until the check is passed the bar stays as it was.
void HeadViewController::askParentsThen(Button* sender, void (HeadViewController::*method)(Button*)) {
  if (!QivConfigUtil::getChangeSureParents()) {
    (this->*method)(sender);
    return;
  }
  // The gate may call back after the bar or the button is gone. A lost bar cancels the switch; a
  // lost button arrives as null, which the methods treat as not selected.
  QPointer<HeadViewController> self(this);
  QPointer<Button> button(sender);
  auto* gate = new SureParentsViewController([self, button, method] {
    if (self) (self.data()->*method)(button);
  });
  presentOverFullScreen(this, gate);
}

void HeadViewController::videoBtnClick(Button* sender) { askParentsThen(sender, &HeadViewController::videoBtnMethod); }

void HeadViewController::squareBtnClick(Button* sender) {
  commonOpening();
  askParentsThen(sender, &HeadViewController::squareBtnMethod);
}

void HeadViewController::videoBtnMethod(Button* sender) {
  AppDelegate* app = AppDelegate::shared();
  app->shadowAnimate = false;
  if (!(sender && sender->isSelected())) {
    selectOnly(videoBtn);
    app->isSearchController = false;
    // Coming back from another tab reloads the existing page, while a press on the tab already
    // selected does not.
    if (videoController)
      videoController->reloadMyWebView();
    else
      videoController = new VideoViewController(this);
  }
  resignSearchBar();
  bringToFront(videoController);
}

void HeadViewController::squareBtnMethod(Button* sender) {
  AppDelegate* app = AppDelegate::shared();
  app->shadowAnimate = false;
  if (!(sender && sender->isSelected())) {
    selectOnly(squareBtn);
    app->isSearchController = false;
    // Unlike the video pane, an existing square pane is shown again as it was left.
    if (!squareController) squareController = new SquareViewController(this);
  }
  resignSearchBar();
  bringToFront(squareController);
}

void HeadViewController::searchBtnClick(Button* sender) {
  commonOpening();
  AppDelegate* app = AppDelegate::shared();
  app->shadowAnimate = false;
  if (!(sender && sender->isSelected())) {
    selectOnly(searchBtn);
    // The one handler here that sets this flag; the other tabs clear it when they take over.
    app->isSearchController = true;
    if (!searchController) searchController = new StoreController(this);
  }
  bringToFront(searchController);
  // Runs on repeated presses too, so pressing the selected tab refreshes the table.
  searchController->refreshHotTable();
}

void HeadViewController::showRateViewIfDue() {
  AppDelegate* app = AppDelegate::shared();
  if (!app->shouldShowRate) return;
  auto* nav = new NavigationController(new RateViewController());
  nav->setNavigationBarHidden(true);
  presentOverFullScreen(this, nav);
  // Clearing the flag stops the rating screen from coming up on the next return to the mine tab.
  app->shouldShowRate = false;
}
