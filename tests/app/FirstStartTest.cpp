// A first start in the running app's containers: the age page at the root of
// the hub's navigation controller, then the root screen with the scene overlay.
#include <gtest/gtest.h>

#include <QTest>

#include "RunningAppFixture.h"
#include "UserInput.h"
#include "app/HeadViewController.h"
#include "platform/ui/StackedViewController.h"
#include "account/AgeFilterController.h"
#include "account/DatePickerViewController.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "app/HomeViewController.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "TestSettings.h"

namespace {

class FirstStartTest : public RunningAppTest {
 protected:
  // The controllers of a first start, the age page shown in the window.
  // staged: the window scales the layout on its stage, as the app's does.
  AgeFilterController* firstStart(bool staged = false) {
    UserDefaults::standard().setBool(true, k(QivConfigUtil::kFirstLaunch));
    AppDelegate* hub = app();
    if (staged) Window::setStartScale(0.75);
    hub->window = new Window();
    Window::setStartScale(0);
    hub->initViewController();
    hub->window->setRootViewController(hub->mainController);
    hub->window->makeKeyAndVisible();
    return qobject_cast<AgeFilterController*>(hub->mainController->topViewController());
  }
  BodyViewController* body() { return app()->bodyVC; }
  // The overlay is on the shown root screen, in the given state.
  ::testing::AssertionResult overlayShows(BodyViewController::ScenesState state, ImageView* picture) {
    BodyViewController* b = body();
    if (!b->getAudioScenesView || !b->getAudioScenesView->isVisible())
      return ::testing::AssertionFailure() << "no overlay on screen";
    if (b->getAudioScenesView->parentWidget() != app()->homeVC->view())
      return ::testing::AssertionFailure() << "the overlay is not over the root screen";
    if (b->getAudioScenesState != state) return ::testing::AssertionFailure() << "state " << int(b->getAudioScenesState);
    if (!picture || !picture->isVisible()) return ::testing::AssertionFailure() << "its picture is not shown";
    const bool waiting = state == BodyViewController::ScenesState::Waiting;
    if (b->getAudioScenesEndBtn->isVisible() == waiting)
      return ::testing::AssertionFailure() << "the end button is " << (waiting ? "shown" : "hidden");
    return ::testing::AssertionSuccess();
  }
  bool waitForState(BodyViewController::ScenesState state) {
    return waitUntil([&] { return body()->getAudioScenesState == state; }, 15000);
  }
};
}  // namespace

// The age page's button stores the age text that the study room shows.
TEST_F(FirstStartTest, TheAgePageWritesTheChildsAgeText) {
  AgeFilterController* page = firstStart();
  ASSERT_NE(page, nullptr);
  ASSERT_FALSE(body()->isViewLoaded());
  EXPECT_FALSE(UserDefaults::standard().contains(k(QivConfigUtil::kKidAge)));
  page->okButton->sendActionsForEvent();
  EXPECT_EQ(UserDefaults::standard().stringForKey(k(QivConfigUtil::kKidAge)), QStringLiteral("4岁"));
}

// The keys of the age page, delivered through the window: Escape has nothing
// to close on the first screen; Enter with the birthday picker open takes the
// wheel's date and closes only the picker; Return then presses the confirm
// button, once, also when pressed again as the page slides away.
TEST_F(FirstStartTest, ReturnOnTheAgePagePressesItsConfirmButton) {
  AgeFilterController* page = firstStart(true);
  ASSERT_NE(page, nullptr);
  app()->window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app()->window.data()));
  ASSERT_TRUE(QTest::qWaitForWindowActive(app()->window.data()));
  auto key = [&](Qt::Key k) { UserInput::key(app()->window, k); };
  auto pageOnTop = [&] { return app()->mainController->topViewController() == page; };
  settle(300);
  key(Qt::Key_Escape);
  settle(300);
  EXPECT_TRUE(pageOnTop());
  EXPECT_TRUE(UserDefaults::standard().boolForKey(k(QivConfigUtil::kFirstLaunch)));

  UserInput::click(page->babyAgeBtn);
  ASSERT_TRUE(waitUntil([&] { return page->popover && page->popover->isShown() && page->datePickerVC; }, 2000));
  const QDate chosen = QDate::currentDate().addYears(-3).addMonths(-2);
  ASSERT_TRUE(page->datePickerVC->datePicker);
  page->datePickerVC->datePicker->setDate(chosen);
  settle(300);
  key(Qt::Key_Enter);
  ASSERT_TRUE(waitUntil([&] { return !page->popover || !page->popover->isShown(); }, 2000));
  EXPECT_TRUE(pageOnTop());
  const QString chosenText = chosen.toString(QStringLiteral("yyyy-MM-dd"));
  EXPECT_EQ(page->babyAgeBtn->titleForState(Button::Normal), chosenText);
  settle(300);

  key(Qt::Key_Return);
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return app()->mainController->topViewController() == app()->homeVC; }, 5000));
  EXPECT_FALSE(UserDefaults::standard().boolForKey(k(QivConfigUtil::kFirstLaunch)));
  EXPECT_EQ(UserDefaults::standard().stringForKey(k(QivConfigUtil::kKidBirthday)), chosenText);
  ASSERT_TRUE(waitForState(BodyViewController::ScenesState::EndOK));
  int calls = 0;
  for (const SandboxCall& c : server.receivedCalls()) calls += c.method == QLatin1String("wenlo.getAudioScenes");
  EXPECT_EQ(calls, 1);
}

// Held down over the birthday picker, Return and Enter take the date and
// close the picker once: their repeats do not press the age page's confirm
// button under it, whichever way the repeats come.
TEST_F(FirstStartTest, AKeyHeldOverTheBirthdayPickerClosesOnlyThePicker) {
  AgeFilterController* page = firstStart(true);
  ASSERT_NE(page, nullptr);
  app()->window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app()->window.data()));
  ASSERT_TRUE(QTest::qWaitForWindowActive(app()->window.data()));
  ASSERT_TRUE(waitUntil([] { return Animator::runningCount() == 0; }));
  struct Case {
    Qt::Key key;
    bool repeatsInPairs;
  };
  for (const Case& c : {Case{Qt::Key_Return, true}, Case{Qt::Key_Return, false}, Case{Qt::Key_Enter, true}}) {
    SCOPED_TRACE(QKeySequence(c.key).toString().toStdString() + (c.repeatsInPairs ? " in pairs" : " alone"));
    UserInput::click(page->babyAgeBtn);
    ASSERT_TRUE(waitUntil([&] { return page->popover && page->popover->isShown(); }, 2000));
    ASSERT_TRUE(waitUntil([&] { return !Animator::isAnimating(page->popover); }));  // faded in
    UserInput::holdKey(app()->window, c.key, 6, c.repeatsInPairs);
    EXPECT_TRUE(waitUntil([&] { return !page->popover || !page->popover->isShown(); }, 2000));
    // The confirm button writes the age at once; the page has stayed.
    EXPECT_FALSE(UserDefaults::standard().contains(k(QivConfigUtil::kKidAge)));
    ASSERT_EQ(app()->mainController->topViewController(), page);
    ASSERT_TRUE(waitUntil([&] { return !page->popover || !Animator::isAnimating(page->popover); }));  // faded out
  }
}

// The overlay covers the root screen while the scenes are asked for, shows
// the answer, or a failure with a retry that asks again.
TEST_F(FirstStartTest, TheSceneOverlayWaitsAnswersAndRetriesAFailure) {
  server.setMisbehaviour(QStringLiteral("wenlo.getAudioScenes"), {.httpStatus = 500, .times = 1});
  AgeFilterController* page = firstStart();
  ASSERT_NE(page, nullptr);
  page->okButton->sendActionsForEvent();
  EXPECT_TRUE(overlayShows(BodyViewController::ScenesState::Waiting, body()->getAudioScenesWaitImg));
  EXPECT_TRUE(waitUntil([&] { return app()->mainController->topViewController() == app()->homeVC; }, 5000));

  ASSERT_TRUE(waitForState(BodyViewController::ScenesState::EndNetError));
  EXPECT_TRUE(overlayShows(BodyViewController::ScenesState::EndNetError, body()->getAudioScenesNetErrorImg));
  EXPECT_TRUE(body()->sceneArray.isEmpty());

  // The retry: a fresh waiting overlay, then the answer.
  QPointer<View> failed = body()->getAudioScenesView;
  body()->getAudioScenesEndBtn->sendActionsForEvent();
  EXPECT_TRUE(failed.isNull() || !failed->isVisible());
  EXPECT_NE(body()->getAudioScenesView.data(), failed.data());
  EXPECT_TRUE(overlayShows(BodyViewController::ScenesState::Waiting, body()->getAudioScenesWaitImg));
  ASSERT_TRUE(waitForState(BodyViewController::ScenesState::EndOK));
  EXPECT_TRUE(overlayShows(BodyViewController::ScenesState::EndOK, body()->getAudioScenesOKImg));
  EXPECT_FALSE(body()->sceneArray.isEmpty());

  // Closing after the answer ends the flow.
  QPointer<View> answered = body()->getAudioScenesView;
  body()->getAudioScenesEndBtn->sendActionsForEvent();
  EXPECT_TRUE(answered.isNull() || !answered->isVisible());
  int calls = 0;
  for (const SandboxCall& c : server.receivedCalls()) calls += c.method == QLatin1String("wenlo.getAudioScenes");
  EXPECT_EQ(calls, 2);
}

// A first start with the server out of reach: after the failure the family
// goes on without scenes (by Escape, or by "稍后再说"); the root screen then
// takes a tap on a tab. Nothing is asked again; the shelf keeps its add tile.
class OfflineFirstStartTest : public FirstStartTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OfflineFirstStartTest, TheOverlayLetsTheFamilyGoOn) {
  const bool byEscape = GetParam();
  server.stop();
  AgeFilterController* page = firstStart(true);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app()->window.data()));
  UserInput::click(page->okButton);
  ASSERT_TRUE(waitUntil([&] { return app()->mainController->topViewController() == app()->homeVC; }, 5000));
  ASSERT_TRUE(waitUntil([&] { return body()->getAudioScenesState != BodyViewController::ScenesState::Waiting; }, 15000));
  QPointer<View> overlay = body()->getAudioScenesView;
  ASSERT_TRUE(overlay && overlay->isVisible());
  if (!byEscape) {
    ASSERT_TRUE(body()->getAudioScenesLaterBtn && body()->getAudioScenesLaterBtn->isVisible());
  }
  // The tabs lie under the overlay.
  auto mineShown = [&] { return shownTabPanes().contains(static_cast<ViewController*>(app()->psstackedVC.data())); };
  ASSERT_FALSE(mineShown());
  UserInput::click(app()->headVC->mineBtn);
  settle(100);
  EXPECT_FALSE(mineShown());

  if (byEscape) UserInput::key(app()->window, Qt::Key_Escape);
  else UserInput::click(body()->getAudioScenesLaterBtn);
  ASSERT_TRUE(waitUntil([&] { return overlay.isNull() || !overlay->isVisible(); }, 2000));
  settle(300);
  EXPECT_EQ(body()->getAudioScenesView.data(), nullptr) << "no new overlay";
  UserInput::click(app()->headVC->mineBtn);
  EXPECT_TRUE(waitUntil(mineShown, 2000));
  EXPECT_TRUE(body()->sceneArray.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(EscapeOrLater, OfflineFirstStartTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Escape" : "LaterButton"; });
