#pragma once
#include <QList>
#include <QVariant>

#include "MinePaneFixture.h"

class SettingViewController;
class SquareViewController;
class StackedViewController;
class ViewController;

// The app's screens as they are put together at a start: the root screen at
// the root of the hub's navigation controller, in the shown window, against
// the stand-in server. Screens are reached through the head bar, the child's
// card and the stacks, the way a person reaches them.
class RunningAppTest : public MinePaneTest {
 protected:
  void SetUp() override;
  AppDelegate* runApp();
  // 我的 → the child's picture (the parental gate is off): the personal centre.
  SettingViewController* openCentre();
  // The square tab (gate off).
  SquareViewController* openSquare();
  // Taps the top dimming layer of a stack and waits until its top pane has gone.
  static bool tapDimmingLayer(StackedViewController* stack);
  // The tab panes whose views are shown in the root screen's body area.
  QList<ViewController*> shownTabPanes();
  // The centre's 消息中心 tab, then the row (0 公共消息, 1 系统通知, ...) tapped.
  static void tapMessageRow(SettingViewController* centre, int row);
  // A tile of the square tapped.
  static void tapTile(SquareViewController* square, int index);
  // The demo family signed in (user 10001).
  static void signIn();
  // Runs script in a web view and waits for its answer.
  static QVariant evaluate(class WebView* view, const QString& script);
};
