/*
 * Checks that popovers, action sheets, progress overlays and toasts open over a window's root
 * view, answer as they should when closed and then take themselves away. Each test shows a window,
 * puts overlays on its root view and closes them by a click, a call or a timer. An overlay may be
 * deleted some time after it has answered, so its end is mostly awaited through a QPointer that
 * turns null.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <atomic>

#include "TestHome.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Toast.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

TEST(Overlays, PopoverClosesOnAnOutsideTouchButNotOnItsContent) {
  Window window;
  window.show();
  auto* content = new ViewController;
  auto* pop = new Popover(content);
  pop->setPopoverContentSize(QSize(240, 200));
  int dismissed = 0;
  pop->onDidDismiss = [&](Popover*) { ++dismissed; };
  pop->presentPopoverFromRect(QRect(880, 700, 48, 48), window.rootView(), Popover::ArrowDirection::Down, false);
  QPointer<Popover> guard(pop);
  // The box stands above the anchor, inside the window.
  const QRect box = content->view()->parentWidget()->geometry();
  EXPECT_LE(box.bottom(), 700);
  // The anchor's middle is at x = 880 + 24 = 904, so a content 240 wide and centred on it would
  // reach 904 + 120 = 1024, right at this bound.
  EXPECT_LE(box.right(), 1024);
  QTest::mouseClick(pop, Qt::LeftButton, {}, box.center());
  EXPECT_EQ(dismissed, 0);
  EXPECT_TRUE(pop->isPopoverVisible());
  QTest::mouseClick(pop, Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_EQ(dismissed, 1);
  // The dismissal is counted within the click, but the popover itself may go later, so only the
  // QPointer is asked from here on.
  ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));
}

TEST(Overlays, ActionSheetAnswersTheTappedIndexOrCancelOnAnOutsideTouch) {
  Window window;
  window.show();
  QList<int> answers;
  auto* sheet = new ActionSheet("排序", "取消", "删除", {"按时间", "按名称"});
  // The destructive button comes first and the cancel button last: 删除 is 0, the two other titles
  // take 1 and 2, 取消 is 3.
  EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
  EXPECT_EQ(sheet->cancelButtonIndex(), 3);
  sheet->setOnClicked([&](ActionSheet*, int i) { answers << i; });
  sheet->showInView(window.rootView());
  sheet->dismissWithClickedButtonIndex(2, false);
  auto* other = new ActionSheet(QString(), "取消", QString(), {"一", "二"});
  other->setOnClicked([&](ActionSheet*, int i) { answers << i; });
  other->showFromRect(QRect(500, 300, 40, 40), window.rootView(), false);
  QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(5, 5));
  // The first 2 is the index handed to the dismiss call. The second is the cancel button's:
  // without a destructive title, 一 and 二 take 0 and 1, and 取消 is 2.
  EXPECT_EQ(answers, (QList<int>{2, 2}));
}

TEST(Overlays, ProgressOverlayHidesByItselfAndAfterBackgroundWork) {
  Window window;
  window.show();
  auto* hud = ProgressHUD::showHUDAddedTo(window.rootView(), false);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setLabelText("定时关闭已开启");
  EXPECT_EQ(ProgressHUD::HUDForView(window.rootView()), hud);
  QPointer<ProgressHUD> first(hud);
  hud->hide(false, 0.05);
  ASSERT_TRUE(waitUntil([&] { return first.isNull(); }));

  // Atomic because the job may set it on another thread than the one that reads it.
  std::atomic<bool> worked{false};
  auto* busy = ProgressHUD::showHUDAddedTo(window.rootView(), false);
  QPointer<ProgressHUD> second(busy);
  busy->showWhileExecuting([&] { worked = true; }, false);
  ASSERT_TRUE(waitUntil([&] { return second.isNull(); }));
  EXPECT_TRUE(worked);
  EXPECT_FALSE(ProgressHUD::hideHUDForView(window.rootView(), false));

  Toast::showToast("已收藏", window.rootView(), false, 0.05);
  EXPECT_EQ(Toast::currentText(window.rootView()), "已收藏");
  ASSERT_TRUE(waitUntil([&] { return Toast::currentText(window.rootView()).isEmpty(); }));
}

namespace {
// Looks at direct children only and returns the first one named "Toast", or null. The centred
// message is found by the same name, so an earlier toast must be gone before a message is looked
// up.
QWidget* toastIn(QWidget* view) {
  for (QObject* o : view->children())
    if (o->objectName() == "Toast") return static_cast<QWidget*>(o);
  return nullptr;
}
}  // namespace

TEST(Overlays, AnimatedToastAndCentredMessageFadeInAndStayReadable) {
  Window window;
  window.show();
  // The fade-in must not be cut short by the fade-out that waits for its turn.
  Toast::showToast("已收藏", window.rootView(), true, 0.6);
  QWidget* toast = toastIn(window.rootView());
  ASSERT_NE(toast, nullptr);
  QPointer<QWidget> toastGuard(toast);
  // The guard is asked before the alpha is read: a toast deleted early would leave the raw pointer
  // dangling.
  EXPECT_TRUE(waitUntil([&] { return toastGuard && View::alphaOf(toast) > 0.95; }, 2000));
  ASSERT_FALSE(toastGuard.isNull());
  EXPECT_TRUE(toast->isVisible());
  ASSERT_TRUE(waitUntil([&] { return toastGuard.isNull(); }));

  AlertCenter::postAlertWithMessage("版权方要求，暂不提供离线下载");
  QWidget* message = toastIn(window.rootView());
  ASSERT_NE(message, nullptr);
  QPointer<QWidget> messageGuard(message);
  EXPECT_TRUE(waitUntil([&] { return messageGuard && View::alphaOf(message) > 0.95; }, 2000));
  ASSERT_TRUE(waitUntil([&] { return AlertCenter::pendingMessages().isEmpty(); }));
}

TEST(Overlays, APopoverGivesBackTheViewOfAControllerItDoesNotOwn) {
  Window window;
  window.show();
  ViewController owner;
  auto* content = new ViewController(&owner);  // kept by its owner, shown again later
  QPointer<QWidget> view(content->view());
  for (int round = 0; round < 2; ++round) {
    auto* pop = new Popover(content);
    QPointer<Popover> guard(pop);
    pop->presentPopoverFromRect(QRect(500, 300, 40, 40), window.rootView(), Popover::ArrowDirection::Up, false);
    EXPECT_EQ(content->view(), view.data());
    pop->dismissPopoverAnimated(true);
    ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));
    // While shown, the view is a child inside the popover, and a Qt parent deletes its children.
    // It outlives the popover only if it is taken out first; the second round shows that it can
    // then be presented again.
    ASSERT_FALSE(view.isNull()) << round;
    EXPECT_TRUE(content->isViewLoaded());
  }
}
