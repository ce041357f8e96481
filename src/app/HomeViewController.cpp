#include "app/HomeViewController.h"

#include <QMouseEvent>
#include <QUrl>

#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "platform/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "platform/ui/PatternBackground.h"
#include "player/SongViewController.h"

HomeViewController::HomeViewController(QObject* parent) : ViewController(parent) {}

void HomeViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 1024, 768));
  v->setObjectName(QStringLiteral("homeView"));
  setView(v);
}

void HomeViewController::viewDidLoad() {
  AppDelegate* app = AppDelegate::shared();
  static_cast<View*>(view())->setBackgroundColor(UIColor::clear());
  reloadHeadView();
  reloadBodyView();
  reloadFootView();
  // A normal start opens on the store front; a start from a push message or
  // from the launch advertisement stays on the mine tab, where they push.
  // The mine tab's body is made only when the tab first shows (the head
  // bar's 我的 puts it in place then).
  if (!app->isOpenFromPush && !app->isOpenLaunchAD && app->headVC)
    app->headVC->morestoriesBtnClick(app->headVC->moreStoriesBtn);
  else
    addMinePane();
  view()->installEventFilter(this);
  app->requestUserStatus();
}

void HomeViewController::reloadHeadView() {
  AppDelegate* app = AppDelegate::shared();
  headView = new View(QRectF(0, 0, 1024, 59), view());
  headView->setObjectName(QStringLiteral("headArea"));
  if (app->headVC) {
    addChildViewController(app->headVC);
    View::addSubviewTo(headView, app->headVC->view());
  }
  headView->raise();
}

void HomeViewController::reloadBodyView() {
  bodyView = new View(QRectF(0, 59, 1024, 624), view());
  bodyView->setObjectName(QStringLiteral("bodyArea"));
  setPatternBackground(bodyView, UIImage::named(QStringLiteral("homeVC_BG")));
  bodyView->lower();
}

void HomeViewController::addMinePane() {
  AppDelegate* app = AppDelegate::shared();
  // The mine tab's stack, like the other tabs' panes, is a child controller
  // of the root screen: it appears and disappears with it.
  if (!app->psstackedVC || !bodyView) return;
  addChildViewController(app->psstackedVC);
  View::addSubviewTo(bodyView, app->psstackedVC->view());
}

void HomeViewController::reloadFootView() {
  AppDelegate* app = AppDelegate::shared();
  // The foot area is 1024 x 85 at the bottom; its view reaches higher,
  // transparent, for the parts of the play panel that stand out above it.
  const int over = SongViewController::kViewOverflowTop;
  footView = new View(QRectF(0, 683 - over, 1024, 85 + over), view());
  footView->setObjectName(QStringLiteral("footArea"));
  if (QWidget* panel = app->playPanelView()) {
    // The panel may have waited at the window's foot (a story played from
    // the command line before this screen was made): here it fills the area.
    View::addSubviewTo(footView, panel);
    panel->move(0, 0);
  }
  footView->raise();
}

void HomeViewController::viewWillAppear(bool) {
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(true);
}

void HomeViewController::viewWillDisappear(bool) {
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false);
}

void HomeViewController::presentAppStoreForID(qint64 appId, QWidget*, QObject*, const QString& url) {
  // No store product page here: the address opens in the browser.
  Q_UNUSED(appId);
  if (!url.isEmpty()) AppDelegate::openExternalUrl(QUrl(url));
}

bool HomeViewController::eventFilter(QObject* watched, QEvent* event) {
  // A touch outside the playing list's panel closes its popover.
  if (watched == view() && event->type() == QEvent::MouseButtonPress) {
    if (QWidget* popover = AppDelegate::shared()->playListPopoverView(); popover && popover->isVisible()) {
      const QPoint p = popover->mapFrom(view(), static_cast<QMouseEvent*>(event)->position().toPoint());
      const bool inside = p.x() > 669 && p.x() < 1014 && p.y() > 118 && p.y() < 708;
      if (!inside) popover->hide();
    }
  }
  return ViewController::eventFilter(watched, event);
}
