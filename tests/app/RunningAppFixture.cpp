/*
 * Puts the root screen together step by step and drives it by sending the controls' own actions
 * instead of mouse events. runApp comes before the helpers that open or tap something, because
 * they reach the head bar, the body and the navigation controller through the hub it fills.
 * Opening the centre and tapping a dimming layer then poll for the outcome, while the square, a
 * row and a tile are only acted on.
 */
#include "RunningAppFixture.h"
#include "PageScript.h"

#include "account/SettingViewController.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "messages/UserMessageViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/GridView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebView.h"
#include "web/SquareCollectionCell.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "views/ShadowView.h"
#include "web/SquareViewController.h"

void RunningAppTest::SetUp() {
  MinePaneTest::SetUp();
  QivConfigUtil::updateChangeSureParents(false);
}

AppDelegate* RunningAppTest::runApp() {
  AppDelegate* hub = app();
  hub->window = new Window();
  // The root controllers come first: the navigation controller is made around homeVC, and the
  // window is shown only once it has its root.
  hub->buildRootControllers();
  hub->mainController = new NavigationController(hub->homeVC, hub);
  hub->mainController->setNavigationBarHidden(true);
  hub->window->setRootViewController(hub->mainController);
  hub->window->makeKeyAndVisible();
  return hub;
}

// Null means the child's picture is missing, or that another kind of screen was on top at the last
// look within 5 s.
SettingViewController* RunningAppTest::openCentre() {
  AppDelegate* hub = app();
  hub->headVC->mineBtn->sendActionsForEvent();
  if (!hub->bodyVC->babyHeadIcon) return nullptr;
  hub->bodyVC->babyHeadIcon->sendActionsForEvent();
  SettingViewController* centre = nullptr;
  waitUntil([&] {
    centre = qobject_cast<SettingViewController*>(hub->mainController->topViewController());
    return centre && centre->isVisible();
  }, 5000);
  return centre;
}

// Returns at once, without waiting for the pane to be visible.
SquareViewController* RunningAppTest::openSquare() {
  AppDelegate* hub = app();
  hub->headVC->squareBtn->sendActionsForEvent();
  return hub->headVC->squareController;
}

// Only direct children count, so the layers of a stack nested in a pane are left alone; the last
// child is the topmost. With three panes open, it succeeds once two are left.
bool RunningAppTest::tapDimmingLayer(StackedViewController* stack) {
  const int before = int(stack->viewControllers().size());
  const auto layers = stack->view()->findChildren<ShadowView*>(QString(), Qt::FindDirectChildrenOnly);
  if (layers.isEmpty() || !layers.last()->singleRecognizer) return false;
  layers.last()->singleRecognizer->fire();
  return waitUntil([&] { return int(stack->viewControllers().size()) == before - 1; }, 5000);
}

QList<ViewController*> RunningAppTest::shownTabPanes() {
  QList<ViewController*> shown;
  // A pane counts only when its view sits directly in the body area and was not hidden itself;
  // isHidden, unlike isVisible, does not depend on the window being shown.
  for (ViewController* pane : app()->headVC->tabPanes())
    if (pane && pane->isViewLoaded() && pane->view()->parentWidget() == app()->homeVC->bodyView.data() &&
        !pane->view()->isHidden())
      shown << pane;
  return shown;
}

// A failed assertion leaves only this helper, so the calling test runs on unless it checks for a
// fatal failure.
void RunningAppTest::tapMessageRow(SettingViewController* centre, int row) {
  centre->moreArray[1]->sendActionsForEvent();
  TableView* table = centre->UserMessageVC->userMessageTable;
  ASSERT_NE(table, nullptr);
  TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath::forRow(row));
  ASSERT_NE(cell, nullptr);
  table->cellWasTapped(cell);
}

void RunningAppTest::tapTile(SquareViewController* square, int index) {
  auto* cell = qobject_cast<SquareCollectionCell*>(square->myCollectionView->cellForItemAtIndex(index));
  ASSERT_NE(cell, nullptr);
  cell->squareBtn->sendActionsForEvent();
}

void RunningAppTest::signIn() {
  QivConfigUtil::setToken(QStringLiteral("sandbox-demo-token"));
  QivConfigUtil::setUserId(QStringLiteral("10001"));
}

QVariant RunningAppTest::evaluate(WebView* view, const QString& script) {
  return runPageScript(view, script, 10000);
}
