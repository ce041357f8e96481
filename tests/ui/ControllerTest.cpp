/*
 * Drives view controllers, a navigation stack and a scrolling shelf through shown windows and
 * checks the order of their callbacks, their geometry and what is deleted. Recorders append to one
 * shared string per test, so a single comparison proves both which callbacks ran and how those of
 * two controllers interleave. The string is cleared between steps, so each expectation covers only
 * the step before it. Animated steps are waited for before the string is read, and deferred
 * deletions are either flushed or waited for before a guard is checked.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "TestHome.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

// Records its lifecycle calls as letters: L load, D did-load, w/a will/did appear, x/d will/did disappear.
class Recorder : public ViewController {
 public:
  // The log is borrowed and written by every callback, so it must outlive the recorder; the tests
  // declare it first, which destroys it last.
  explicit Recorder(QString* log, const QString& name) : log_(log), name_(name) {}
 protected:
  void loadView() override {
    *log_ += name_ + "L ";
    // The letter goes in before the base class does its loading, so anything logged during that
    // call would come after the L.
    ViewController::loadView();
  }
  void viewDidLoad() override { *log_ += name_ + "D "; }
  void viewWillAppear(bool) override { *log_ += name_ + "w "; }
  void viewDidAppear(bool) override { *log_ += name_ + "a "; }
  void viewWillDisappear(bool) override { *log_ += name_ + "x "; }
  void viewDidDisappear(bool) override { *log_ += name_ + "d "; }
 private:
  QString* log_;
  QString name_;
};

// The count is static, not tied to one view, so this is true only when no animation runs anywhere
// in the program.
bool settled() { return Animator::runningCount() == 0; }

}  // namespace

TEST(ViewControllerLifecycle, ViewLoadsOnFirstUseAndAppearanceReachesChildren) {
  QString log;
  Recorder parent(&log, "P");
  EXPECT_FALSE(parent.isViewLoaded());
  auto* child = new Recorder(&log, "C");
  parent.addChildViewController(child);
  EXPECT_EQ(child->parentViewController(), &parent);
  EXPECT_EQ(log, "");
  // Asking for the view is what loads it. The parent finishes both load steps before the child's
  // view is first asked for, hence PL PD before CL CD.
  QWidget* parentView = parent.view();
  View::addSubviewTo(parentView, child->view());
  EXPECT_EQ(log, "PL PD CL CD ");
  log.clear();
  Window window;
  window.setRootViewController(&parent);
  window.makeKeyAndVisible();
  EXPECT_EQ(log, "Pw Cw Pa Ca ");
  log.clear();
  // Appearing twice changes nothing.
  parent.beginAppearanceTransition(true, false);
  // A begin and its end belong together; the log is checked after both, so neither half may repeat
  // a callback for a view that has already appeared.
  parent.endAppearanceTransition();
  EXPECT_EQ(log, "");
  window.setRootViewController(nullptr);
  EXPECT_EQ(log, "Px Cx Pd Cd ");
  EXPECT_EQ(parent.supportedInterfaceOrientations(), 24);
  EXPECT_FALSE(parent.shouldAutorotateToInterfaceOrientation(ViewController::Portrait));
  EXPECT_TRUE(parent.shouldAutorotateToInterfaceOrientation(ViewController::LandscapeLeft));
}

TEST(ViewControllerPresentation, CrossDissolveOverTheWholeWindowWithCompletion) {
  QString log;
  Window window;
  Recorder root(&log, "R");
  window.setRootViewController(&root);
  window.makeKeyAndVisible();
  log.clear();
  auto* sheet = new Recorder(&log, "S");
  sheet->setModalTransitionStyle(ViewController::TransitionStyle::CrossDissolve);
  sheet->setModalPresentationStyle(ViewController::PresentationStyle::OverFullScreen);
  int presented = 0;
  root.presentViewController(sheet, true, [&] { ++presented; });
  // The sheet hangs in the window's root view, not in the presenter's own view, which lets it
  // cover the whole 1024 by 768 area.
  EXPECT_EQ(sheet->view()->parentWidget(), window.rootView());
  EXPECT_EQ(sheet->view()->geometry(), QRect(0, 0, 1024, 768));
  EXPECT_EQ(root.presentedViewController(), sheet);
  EXPECT_EQ(sheet->presentingViewController(), &root);
  EXPECT_EQ(presented, 0);  // runs when the dissolve has finished
  ASSERT_TRUE(waitUntil([&] { return presented == 1; }));
  // Over the full screen: the presenter stays on screen.
  EXPECT_EQ(log, "SL SD Sw Sa ");
  log.clear();
  int dismissed = 0;
  // The raw pointer dangles once the sheet is deleted; the guard turns null instead and can be
  // tested safely.
  QPointer<Recorder> guard(sheet);
  sheet->dismissViewControllerAnimated(true, [&] { ++dismissed; });
  ASSERT_TRUE(waitUntil([&] { return dismissed == 1; }));
  EXPECT_EQ(log, "Sx Sd ");
  EXPECT_EQ(root.presentedViewController(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));  // the presenter owned it
}

TEST(Navigation, PushPopReplaceRootAndHiddenBar) {
  QString log;
  Window window;
  auto* first = new Recorder(&log, "A");
  NavigationController nav(first);
  // With the bar hidden, the content gets the full height of 768.
  nav.setNavigationBarHidden(true);
  window.setRootViewController(&nav);
  window.makeKeyAndVisible();
  EXPECT_EQ(first->view()->geometry(), QRect(0, 0, 1024, 768));
  log.clear();
  auto* second = new Recorder(&log, "B");
  second->setTitle("第二页");
  nav.pushViewController(second, true);
  // The push is animated: the did-callbacks are complete only once the animation has ended and the
  // events still queued have been handled.
  ASSERT_TRUE(waitUntil(settled));
  QCoreApplication::processEvents();
  EXPECT_EQ(nav.topViewController(), second);
  EXPECT_EQ(second->navigationController(), &nav);
  // The new view loads first, then the two controllers alternate: the old one will disappear, the
  // new one will appear, then both did-callbacks in the same order.
  EXPECT_EQ(log, "BL BD Ax Bw Ad Ba ");
  EXPECT_EQ(second->view()->geometry(), QRect(0, 0, 1024, 768));
  nav.setNavigationBarHidden(false);
  // The bar takes the top 44 points at once, without another push: 768 - 44 = 724 remain.
  EXPECT_EQ(second->view()->geometry(), QRect(0, 44, 1024, 724));
  log.clear();
  QPointer<ViewController> popped = nav.popViewControllerAnimated(false);
  EXPECT_EQ(log, "Bx Aw Bd Aa ");
  EXPECT_EQ(nav.viewControllers(), QList<ViewController*>{first});
  // Processing events does not by itself deliver a deferred deletion requested at this loop level,
  // so it is sent explicitly before the guard is read.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(popped.isNull());
  // Replacing the root.
  auto* other = new Recorder(&log, "C");
  nav.setViewControllers({other});
  EXPECT_EQ(nav.viewControllers(), QList<ViewController*>{other});
  EXPECT_EQ(nav.popViewControllerAnimated(false), nullptr);  // the root stays
}

TEST(ScrollViewTouches, ADragThatStartsOnAButtonScrollsAndCancelsTheButton) {
  Window window;
  window.show();
  auto* shelf = new ScrollView(QRectF(0, 0, 600, 200), window.rootView());
  // The button gets the press immediately, so the drag has to take back a touch the button already
  // holds.
  shelf->setDelaysContentTouches(false);
  // Content 2000 wide in a shelf of 600 leaves 1400 to scroll, far more than the drag covers.
  shelf->setContentSize(QSizeF(2000, 200));
  auto* button = new Button(QRectF(100, 50, 120, 100));
  shelf->addSubview(button);
  int taps = 0;
  button->addTarget(nullptr, [&](Button*) { ++taps; });
  shelf->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  // A tap: the button reacts.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(60, 50));
  ASSERT_TRUE(waitUntil([&] { return taps == 1; }, 2000));

  // A drag from the button to the left: the shelf scrolls, the button does not fire.
  QPoint p = button->mapTo(&window, QPoint(60, 50));
  // Events go to the native window, not to the button, so Qt itself finds the receiver as it does
  // for a real mouse.
  QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, p);
  for (int i = 1; i <= 12; ++i) {
    // The pauses spread the drag over time: 12 moves of 20 make 240 points in about 200 ms.
    QTest::qWait(16);
    QTest::mouseMove(window.windowHandle(), p - QPoint(i * 20, 0));
  }
  QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, p - QPoint(240, 0));
  ASSERT_TRUE(waitUntil([&] { return shelf->contentOffset().x() > 50; }, 3000));
  // Leaves time for a late tap to arrive; the count must still be the 1 from the click above.
  QTest::qWait(50);
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(button->isHighlighted());
}

TEST(Navigation, BarItemsGoWithTheirPoppedController) {
  QString log;
  Window window;
  NavigationController nav(new Recorder(&log, "R"));
  window.setRootViewController(&nav);
  window.makeKeyAndVisible();
  // Taken once the bar is on screen with only the root, so the bar's own widgets are part of the
  // baseline.
  const int barChildren = nav.navigationBar()->children().size();
  // Repeating makes a leak add up: one widget left behind per round would leave five extra
  // children.
  for (int round = 0; round < 5; ++round) {
    auto* pane = new Recorder(&log, "P");
    auto* title = new View(QRectF(0, 0, 180, 28));
    auto* right = new Button(QRectF(0, 0, 44, 44));
    pane->navigationItem().titleView = title;
    pane->navigationItem().rightBarButtonItem = right;
    nav.pushViewController(pane, false);
    EXPECT_EQ(title->parentWidget(), nav.navigationBar());
    // Both items are guarded while still alive in the bar; popping their controller must delete
    // them too, not merely take them out.
    QPointer<QWidget> titleGuard(title), rightGuard(right);
    nav.popViewControllerAnimated(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(titleGuard.isNull());
    EXPECT_TRUE(rightGuard.isNull());
  }
  // Pushing and popping panes does not pile widgets up in the bar.
  EXPECT_EQ(nav.navigationBar()->children().size(), barChildren);
}
