// The personal centre: tabs, the pane stack with its dimming layers and the
// refresh when it empties, and the hidden door of the debug tool.
#include <gtest/gtest.h>

#include <QTest>

#include <functional>

#include "CentreFixture.h"
#include "app/AppDelegate.h"
#include "account/SettingViewController.h"
#include "account/UserInfoViewController.h"
#include "messages/UserMessageViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizers.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TextField.h"
#include "settings/DebugToolViewController.h"
#include "store/FamilySession.h"
#include "store/QivConfigUtil.h"
#include "settings/UserSettingViewController.h"
#include "views/ShadowView.h"

namespace {
// Drives one SettingViewController per test through its tab buttons, its pane stack and its
// alerts, without putting it in a window itself. Results are read in two places: the centre's own
// state (shown pane, enabled tabs, dimming layers, presented controller) and the calls the test
// server received. Much of the work ends only after the event loop has run, so expected results
// are polled with waitUntil, while fixed waits give unwanted ones time to turn up. The helpers
// read the live view tree on each call, so nothing they return stays current after the next
// action.
class PersonalCentreTest : public CentreTest {
 protected:
  void SetUp() override {
    CentreTest::SetUp();
    centre = std::make_unique<SettingViewController>();
    centre->view()->resize(1024, 768);
    // No container presents the centre here, so the test makes the begin and end calls itself, as
    // a pair and in this order.
    centre->beginAppearanceTransition(true, false);
    centre->endAppearanceTransition();
  }
  void TearDown() override {
    // The centre goes before the base fixture is torn down, so it never outlives what
    // CentreTest::SetUp prepared.
    centre.reset();
    CentreTest::TearDown();
  }
  QList<int> shadowTags() const {
    QList<int> tags;
    // Only direct children count: a ShadowView nested inside a pushed pane is not one of the
    // stack's dimming layers.
    for (auto* s : centre->psstackedVC->view()->findChildren<ShadowView*>(QString(), Qt::FindDirectChildrenOnly))
      if (s->parentWidget()) tags << s->tag();
    // findChildren follows the child order, which raising or lowering a view changes; sorting lets
    // the tests compare against a fixed list.
    std::sort(tags.begin(), tags.end());
    return tags;
  }
  // Holds the hidden area for ms milliseconds.
  void press(int ms) {
    QTest::mousePress(centre->debugArea, Qt::LeftButton, {}, QPoint(30, 30));
    // qWait keeps the event loop running between press and release, so a timer that measures the
    // hold can fire while the button is still down.
    QTest::qWait(ms);
    QTest::mouseRelease(centre->debugArea, Qt::LeftButton, {}, QPoint(30, 30));
  }
  // Takes the last of the visible alerts as the current one. Null means that none is shown, so
  // callers assert on it before using it.
  AlertView* shownAlert() const {
    const QList<AlertView*> alerts = AlertView::visibleAlerts();
    return alerts.isEmpty() ? nullptr : alerts.last();
  }
  std::unique_ptr<SettingViewController> centre;
};
}  // namespace

TEST_F(PersonalCentreTest, OpensOnTheAccountTabAndTheShownTabIsDisabled) {
  ASSERT_EQ(centre->moreArray.size(), 3);
  EXPECT_EQ(centre->currentShowVC, static_cast<ViewController*>(centre->userInforVC.data()));
  auto enabled = [&] {
    QList<bool> e;
    for (auto& b : centre->moreArray) e << b->isEnabled();
    return e;
  };
  // One entry per tab, in button order: the single false is the tab being shown, and it moves with
  // each switch.
  EXPECT_EQ(enabled(), (QList<bool>{false, true, true}));
  centre->moreArray[1]->sendActionsForEvent();
  EXPECT_EQ(centre->currentShowVC, static_cast<ViewController*>(centre->UserMessageVC.data()));
  EXPECT_EQ(enabled(), (QList<bool>{true, false, true}));
  // isVisibleTo asks about visibility relative to the centre's view, so the answer does not depend
  // on the centre itself being on screen.
  EXPECT_TRUE(centre->UserMessageVC->view()->isVisibleTo(centre->view()));
  EXPECT_FALSE(centre->userInforVC->view()->isVisibleTo(centre->view()));
  centre->moreArray[2]->sendActionsForEvent();
  EXPECT_EQ(centre->currentShowVC, static_cast<ViewController*>(centre->userSettingVC.data()));
  EXPECT_EQ(enabled(), (QList<bool>{true, true, false}));
  // The message centre's panes go on the centre's own stack.
  EXPECT_EQ(centre->UserMessageVC->stack(), centre->psstackedVC.data());
}

TEST_F(PersonalCentreTest, EachPushedPaneGetsItsDimmingLayerAndATapClosesOnlyTheTop) {
  StackedViewController* stack = centre->psstackedVC;
  stack->pushViewController(new ViewController(), nullptr, false);
  stack->pushViewController(new ViewController(), nullptr, false);
  // Tags count up from 300 with the pane's place in the stack: the first pane's layer is 300, the
  // second's 301. Closing the top pane must therefore leave 300.
  EXPECT_EQ(shadowTags(), (QList<int>{300, 301}));
  centre->handleSingleTapFrom(nullptr);
  // Pane and layer are checked in one condition, so the wait ends only when both have gone.
  EXPECT_TRUE(waitUntil([&] { return stack->viewControllers().size() == 1 && shadowTags() == QList<int>{300}; }, 3000));
  centre->handleSingleTapFrom(nullptr);
  EXPECT_TRUE(waitUntil([&] { return stack->viewControllers().isEmpty() && shadowTags().isEmpty(); }, 3000));
}

TEST_F(PersonalCentreTest, AnEmptiedStackRefreshesTheShownPaneOnly) {
  StackedViewController* stack = centre->psstackedVC;
  // Empties the stack once, then waits so that a request set off by it can reach the server before
  // the caller counts.
  auto pushAndPop = [&] {
    stack->pushViewController(new ViewController(), nullptr, false);
    stack->popViewControllerAnimated(false);
    QTest::qWait(400);
  };
  // Messages tab: the message centre asks for its data again.
  centre->moreArray[1]->sendActionsForEvent();
  // Opening the tab loads the list by itself. That load has to be over before the count is taken,
  // or it would pass for the refresh.
  ASSERT_TRUE(waitUntil([&] { return callsOf("qiv.getAnnouncementList") >= 1; }, 10000));
  QTest::qWait(200);
  const int before = callsOf("qiv.getAnnouncementList");
  pushAndPop();
  EXPECT_TRUE(waitUntil([&] { return callsOf("qiv.getAnnouncementList") == before + 1; }, 10000));
  // Settings tab: nothing is asked for.
  centre->moreArray[2]->sendActionsForEvent();
  // Counts calls of every kind, taken after the switch of tabs, so a refresh of a pane that is not
  // shown would be noticed too.
  const int calls = int(server.receivedCalls().size());
  pushAndPop();
  QTest::qWait(300);
  EXPECT_EQ(int(server.receivedCalls().size()), calls);
}

// The panes opened from the account pane's rows show the family signed in
// when they opened. Once that family is gone (its log-in expired, or another
// family signed in) they close rather than go on showing its child or parent
// to whoever comes next; the family's own changes (a saved child) leave them.
TEST_F(PersonalCentreTest, TheAccountsPanesCloseWhenItsFamilyIsGone) {
  StackedViewController* stack = centre->psstackedVC;
  UserInfoViewController* account = centre->userInforVC;
  auto loginStateChanged = [] { NotificationCenter::defaultCenter().post(Notifications::UpdateBabyInfoPerLoginState); };
  // One round: the account row that opens a pane, what then happens to the session, and whether
  // the pane has to close.
  struct Case {
    const char* what;
    IndexPath row;
    std::function<void()> change;
    bool closes;
  };
  const Case cases[] = {
      {"the child's profile, the family saved its child", {0, 0}, loginStateChanged, false},
      {"the child's profile, the log-in expired", {0, 0},
       [] { AppDelegate::shared()->handleStatusResult({{"token", 0}}, FamilySession::current()); }, true},
      {"the parent's profile, another family signed in", {1, 0},
       [&] {
         // The new token is stored before the notification goes out, so whoever hears it already
         // finds the next family signed in.
         QivConfigUtil::signInWithToken(QStringLiteral("the-next-family"));
         loginStateChanged();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round ends logged out, so each starts with its own log-in, and the notification tells
    // the account pane of it before a row is chosen.
    logIn();
    loginStateChanged();
    account->didSelectRowAtIndexPath(account->userInfoTable, c.row);
    ASSERT_TRUE(waitUntil([&] { return stack->viewControllers().size() == 1; }, 3000));
    c.change();
    if (c.closes) EXPECT_TRUE(waitUntil([&] { return stack->viewControllers().isEmpty(); }, 3000));
    else EXPECT_EQ(stack->viewControllers().size(), 1);
    // A case whose pane stays open would leave it on the stack, and the next round's wait for
    // exactly one pane would then fail.
    stack->popToRootViewControllerAnimated(false);
    for (AlertView* a : AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(-1, false);
    QivConfigUtil::logout();
  }
}

TEST_F(PersonalCentreTest, HoldingTheHiddenAreaAndTheCodeOpenTheDebugTool) {
  // Shorter than a second: nothing.
  press(500);
  EXPECT_EQ(shownAlert(), nullptr);
  // A second: the prompt with a masked field.
  press(1200);
  AlertView* prompt = shownAlert();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->title(), "打开调试模式");
  ASSERT_NE(prompt->textFieldAtIndex(0), nullptr);
  EXPECT_EQ(prompt->textFieldAtIndex(0)->echoMode(), QLineEdit::Password);
  // Wrong codes answer "密码错误", whose "重新输入" asks again with an empty field.
  for (const QString wrong : {QStringLiteral(""), QStringLiteral("Zelkop"), QStringLiteral(" zelkop"),
                              QStringLiteral("zelkop "), QStringLiteral("1234")}) {
    SCOPED_TRACE(wrong.toStdString());
    // The refused codes include an empty one, one with a capital and ones with a space before or
    // after, so the match has to be exact, with neither trimming nor case folding.
    prompt->textFieldAtIndex(0)->setText(wrong);
    prompt->dismissWithClickedButtonIndex(1, false);
    AlertView* wrongAlert = shownAlert();
    ASSERT_NE(wrongAlert, nullptr);
    EXPECT_EQ(wrongAlert->title(), "密码错误");
    EXPECT_EQ(centre->psstackedVC->presentedViewController(), nullptr);
    wrongAlert->dismissWithClickedButtonIndex(1, false);
    // "重新输入" brings up another prompt; the pointer is fetched again because the earlier alert has
    // been dismissed.
    prompt = shownAlert();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->title(), "打开调试模式");
    EXPECT_TRUE(prompt->textFieldAtIndex(0)->text().isEmpty());
  }
  // Five refusals in a row have gone before, and the right code is still accepted.
  prompt->textFieldAtIndex(0)->setText(QStringLiteral("zelkop"));
  prompt->dismissWithClickedButtonIndex(1, false);
  // The tool comes inside a navigation controller presented by the stack. The cast gives null for
  // any other type, which the assertion catches before nav is used.
  auto* nav = qobject_cast<NavigationController*>(centre->psstackedVC->presentedViewController());
  ASSERT_NE(nav, nullptr);
  EXPECT_TRUE(nav->isNavigationBarHidden());
  EXPECT_NE(qobject_cast<DebugToolViewController*>(nav->topViewController()), nullptr);
}

TEST_F(PersonalCentreTest, CancellingThePromptDoesNothing) {
  centre->showPasswordInputAlertView();
  AlertView* prompt = shownAlert();
  ASSERT_NE(prompt, nullptr);
  // The right code is typed on purpose: only the choice of button 0 instead of 1 keeps the tool
  // closed.
  prompt->textFieldAtIndex(0)->setText(QStringLiteral("zelkop"));
  prompt->dismissWithClickedButtonIndex(0, false);
  EXPECT_EQ(shownAlert(), nullptr);
  EXPECT_EQ(centre->psstackedVC->presentedViewController(), nullptr);
}
