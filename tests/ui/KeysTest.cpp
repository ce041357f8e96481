// The Escape key closes the topmost alert, sheet, popover or pushed pane the
// way a tap outside or the back button does, and nothing else; Return and
// Enter end a field's typing as the tablet's return key does.
#include <gtest/gtest.h>

#include <QTest>

#include "TestHome.h"
#include "UserInput.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/CustomAlertView.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

class KeysTest : public StagedWindowTest {
 protected:
  void SetUp() override {
    StagedWindowTest::SetUp();
    nav = new NavigationController(new ViewController());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
  }
  void TearDown() override {
    StagedWindowTest::TearDown();
    delete nav.data();
  }
  void press(Qt::Key key) { UserInput::key(window, key); }
  static bool gone(const QPointer<OverlayView>& o) { return !o || !o->isShown(); }
  QPointer<NavigationController> nav;
};

}  // namespace

// Each kind of overlay as Escape closes it: alerts by their cancel button
// (one without stays), sheets and popovers as a touch outside, custom alerts
// by telling their owner of a tap outside. Only the topmost closes.
TEST_F(KeysTest, EscapeClosesTheTopmostOverlayAsATouchOutsideDoes) {
  QList<int> alertAnswers, sheetAnswers;
  int popoverDismissed = 0, customTaps = 0;

  auto* content = new ViewController();
  auto* popover = new Popover(content);
  popover->onDidDismiss = [&](Popover*) { ++popoverDismissed; };
  popover->presentPopoverFromRect(QRect(100, 100, 40, 40), window->rootView(), Popover::ArrowDirection::Any, false);
  QPointer<OverlayView> popoverRef(popover);
  auto* alert = new AlertView("标题", "内容", "取消", {"好"});
  alert->setOnClicked([&](AlertView*, int i) { alertAnswers << i; });
  alert->show();
  QPointer<OverlayView> alertRef(alert);

  press(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return gone(alertRef); }));
  EXPECT_EQ(alertAnswers, QList<int>{0});
  EXPECT_FALSE(gone(popoverRef));
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return gone(popoverRef); }));
  EXPECT_EQ(popoverDismissed, 1);

  // An alert of two buttons, neither of which closes, stays; Escape reaches
  // nothing under it. An alert of one button answers Escape with it.
  auto* sheet = new ActionSheet("分享", "取消", QString(), {"微信", "微博"});
  sheet->setOnClicked([&](ActionSheet*, int i) { sheetAnswers << i; });
  sheet->showInView(window->rootView());
  QPointer<OverlayView> sheetRef(sheet);
  auto* choice = new AlertView("提示", "两个都不是取消", QString(), {"好", "也好"});
  choice->show();
  QPointer<OverlayView> choiceRef(choice);
  press(Qt::Key_Escape);
  QTest::qWait(300);
  EXPECT_FALSE(gone(choiceRef));
  EXPECT_FALSE(gone(sheetRef));
  choice->dismissWithClickedButtonIndex(0, false);
  QList<int> noticeAnswers;
  auto* notice = new AlertView("提示", "只有一个按钮", QString(), {"知道了"});
  notice->setOnClicked([&](AlertView*, int i) { noticeAnswers << i; });
  notice->show();
  QPointer<OverlayView> noticeRef(notice);
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return gone(noticeRef); }));
  EXPECT_EQ(noticeAnswers, QList<int>{0});
  EXPECT_FALSE(gone(sheetRef));
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return gone(sheetRef); }));
  EXPECT_EQ(sheetAnswers, QList<int>{2});

  auto* custom = new CustomAlertView();
  custom->setButtonTitles({"确定"});
  custom->onTapOutside = [&](CustomAlertView* a) {
    ++customTaps;
    a->close();
  };
  custom->show();
  press(Qt::Key_Escape);
  EXPECT_EQ(customTaps, 1);
  // Nothing left open: Escape does nothing.
  QTest::qWait(300);
  press(Qt::Key_Escape);
  EXPECT_EQ(customTaps, 1);
  EXPECT_EQ(alertAnswers.size(), 1);
  EXPECT_EQ(popoverDismissed, 1);
}

// Pushed panes go back one at a time, as with the back button, also while a
// field has the keyboard; a presented controller keeps Escape from the
// panes under it; the root pane stays.
TEST_F(KeysTest, EscapeGoesBackOnePaneAndStopsAtPresentedControllers) {
  auto* first = new ViewController();
  auto* second = new ViewController();
  nav->pushViewController(first, false);
  nav->pushViewController(second, false);
  auto* field = new TextField(QRectF(10, 10, 200, 40), second->view());
  field->setFocus();
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return nav->viewControllers().size() == 2; }));
  EXPECT_EQ(nav->topViewController(), first);

  auto* over = new ViewController();
  nav->presentViewController(over, false);
  press(Qt::Key_Escape);
  QTest::qWait(400);
  EXPECT_EQ(nav->viewControllers().size(), 2);
  EXPECT_EQ(nav->presentedViewController(), over);
  nav->dismissViewControllerAnimated(false);
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return nav->viewControllers().size() == 1; }));
  press(Qt::Key_Escape);
  QTest::qWait(400);
  EXPECT_EQ(nav->viewControllers().size(), 1);
}

// Return and Enter (the keypad's) end typing in a field as the return key
// does: the field's answer runs, and the field gives up the keyboard when it
// says so.
TEST_F(KeysTest, ReturnAndEnterActAsTheReturnKey) {
  auto* field = new TextField(QRectF(10, 10, 200, 40), nav->topViewController()->view());
  QList<TextField*> returned;
  field->setShouldReturn([&](TextField* f) {
    returned << f;
    return false;
  });
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    press(key);
  }
  EXPECT_EQ(returned.size(), 2);
  EXPECT_TRUE(field->hasFocus());
}

// The keys reach the app through the window that shows it before that window
// was ever active (a key goes to the window under the pointer before it was
// clicked): Escape as Enter and Return do.
TEST_F(KeysTest, TheKeysActBeforeTheWindowIsActive) {
  UserInput::focusElsewhere();
  ASSERT_TRUE(waitUntil([] { return QGuiApplication::focusWindow() == nullptr; }));
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
    SCOPED_TRACE(QKeySequence(key).toString().toStdString());
    QList<int> answers;
    auto* alert = new AlertView("提示", "只有一个按钮", QString(), {"知道了"});
    alert->setOnClicked([&](AlertView*, int i) { answers << i; });
    alert->show();
    QPointer<OverlayView> shown(alert);
    press(key);
    EXPECT_TRUE(waitUntil([&] { return gone(shown); }));
    EXPECT_EQ(answers, QList<int>{0});
    if (!gone(shown)) alert->dismissWithClickedButtonIndex(-1, false);
  }
}

namespace {
// A view whose registrations with the keys can be counted.
class CountedView : public View {
 public:
  using View::View;
  int watchers() const { return receivers(SIGNAL(destroyed(QObject*))); }
};
}  // namespace

// A layer that comes and goes again and again (a row's action panel slid out
// and in) keeps one registration, gone with what it said.
TEST_F(KeysTest, ALayerThatComesAndGoesKeepsOneRegistration) {
  auto* panel = new CountedView(QRectF(0, 0, 200, 60), nav->topViewController()->view());
  panel->show();
  const int before = panel->watchers();
  int closed = 0;
  for (int i = 0; i < 1000; ++i) {
    EscapeKey::setAction(panel, [&] { ++closed; });
    EscapeKey::setDefaultAction(panel, [] {});
    EscapeKey::clear(panel);
  }
  EXPECT_EQ(panel->watchers(), before);
  EscapeKey::setAction(panel, [&] { ++closed; });
  EXPECT_EQ(panel->watchers(), before + 1);
  press(Qt::Key_Escape);
  EXPECT_EQ(closed, 1);
  EscapeKey::clear(panel);
  press(Qt::Key_Escape);
  EXPECT_EQ(closed, 1);
}
