// The first-launch age page and the birthday picker.
#include <gtest/gtest.h>

#include <QTest>

#include "CentreFixture.h"
#include "account/AgeFilterController.h"
#include "account/DatePickerViewController.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "app/HomeViewController.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "store/QivConfigUtil.h"
#include "TestSettings.h"

namespace {

// Sets up the app as on a first launch, with the age page as the root of the main navigation
// controller and the clock fixed at 12 December 2026, so the default birthday is 2022-12-12. The
// counter reloads shows how often the page announced a changed child.
class AgeScreenTest : public CentreTest {
 protected:
  void SetUp() override {
    // The base class replaces the shared AppDelegate, so the pointer below may only be taken after
    // this call.
    CentreTest::SetUp();
    Clock::setNow(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
    app = AppDelegate::shared();
    // The home controller has to exist beforehand, since it is the one left on the stack when the
    // age page is done.
    app->homeVC = new HomeViewController(app);
    app->bodyVC = new BodyViewController(app);
    page = new AgeFilterController();
    app->mainController = new NavigationController(page, app);
    UserDefaults::standard().setBool(true, k(QivConfigUtil::kFirstLaunch));
    NotificationCenter::defaultCenter().addObserver(&observer, Notifications::ReloadBabyInfo,
                                                    [this](const Notification&) { ++reloads; });
  }
  void TearDown() override {
    NotificationCenter::defaultCenter().removeObserver(&observer);
    // The fixed time would otherwise carry over into later tests.
    Clock::reset();
    CentreTest::TearDown();
  }
  AppDelegate* app = nullptr;
  AgeFilterController* page = nullptr;
  QObject observer;
  int reloads = 0;
};
}  // namespace

// Both buttons: "firstLaunch" NO, the birthday stored, the scenes asked for
// with the age of that birthday, "ReloadBabyInfo", the root screen alone.
TEST_F(AgeScreenTest, BothButtonsStoreTheShownDateAndLeaveTheRootScreenAlone) {
  for (const char* button : {"okButton", "skipButton"}) {
    SCOPED_TRACE(button);
    // The previous pass left only the home controller on the stack and cleared the first-launch
    // flag, so each pass needs a new page and the flag set again.
    page = new AgeFilterController();
    app->mainController->setViewControllers({page}, false);
    UserDefaults::standard().setBool(true, k(QivConfigUtil::kFirstLaunch));
    // Builds the controls; the age button is used right after.
    page->view();
    EXPECT_EQ(page->babyAgeBtn->currentTitle(), "2022-12-12");  // four years back
    // A date chosen in the popover, then the button.
    page->changeAge(page->babyAgeBtn);
    ASSERT_TRUE(page->popover && page->datePickerVC);
    page->datePickerVC->datePicker->setDate(QDate(2021, 6, 1));
    page->popover->onDidDismiss(page->popover);
    EXPECT_EQ(page->babyAgeBtn->currentTitle(), "2021-06-01");
    // Server calls and reloads add up over both passes, so each pass compares with the counts
    // taken just before its button is pressed.
    const int before = callsOf("wenlo.getAudioScenes");
    const int reloadsBefore = reloads;
    Button* b = page->view()->findChild<Button*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr);
    b->sendActionsForEvent();
    // The flag, the birthday and the notification are checked at once, while the request and the
    // change of root screen may come later and are waited for.
    EXPECT_FALSE(UserDefaults::standard().boolForKey(k(QivConfigUtil::kFirstLaunch)));
    EXPECT_EQ(UserDefaults::standard().stringForKey(k(QivConfigUtil::kKidBirthday)), "2021-06-01");
    EXPECT_EQ(reloads, reloadsBefore + 1);
    ASSERT_TRUE(waitUntil([&] { return callsOf("wenlo.getAudioScenes") == before + 1; }, 10000));
    // The age must come from the chosen 2021-06-01 and not from the default date the page opened
    // with.
    EXPECT_EQ(server.lastCall("wenlo.getAudioScenes")->param("age"), QivConfigUtil::getBabyAgeFromBirthDay("2021-06-01"));
    EXPECT_TRUE(waitUntil([&] {
      return app->mainController->viewControllers() == QList<ViewController*>{app->homeVC};
    }, 3000));
  }
}

TEST_F(AgeScreenTest, SkippingAtOnceStoresTheDefaultDateEvenWithABirthdayStored) {
  // This date must lose: skipping writes the default, four years before the fixed clock, over it.
  UserDefaults::standard().setString("2019-01-01", k(QivConfigUtil::kKidBirthday));
  page->view();
  page->skipButton->sendActionsForEvent();
  EXPECT_EQ(UserDefaults::standard().stringForKey(k(QivConfigUtil::kKidBirthday)), "2022-12-12");
}

TEST_F(AgeScreenTest, APopoverClosedByCodeReportsNothing) {
  page->view();
  page->changeAge(page->babyAgeBtn);
  // A QPointer turns null if the first popover is deleted, so the comparison at the end never
  // touches a dangling pointer.
  QPointer<Popover> first = page->popover;
  // If closing the first popover were reported, the button would read 2020-01-01 instead of the
  // default.
  page->datePickerVC->datePicker->setDate(QDate(2020, 1, 1));
  page->changeAge(page->babyAgeBtn);  // a second opening closes the first without report
  EXPECT_EQ(page->babyAgeBtn->currentTitle(), "2022-12-12");
  EXPECT_NE(page->popover, first);
}

TEST(BirthdayPickerTest, RangeReachesTenYearsBackAndTenMonthsAhead) {
  // There is no fixture here, so the test makes its own home and sets and resets the clock itself.
  TestHome home;
  Clock::setNow(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
  struct Case {
    QString showDate;
    QDate opensOn;
  };
  const Case cases[] = {{"2021-03-04", QDate(2021, 3, 4)},
                        {"", QDate(2022, 12, 12)},           // none: four years back
                        {"not-a-date", QDate(2022, 12, 12)},  // unreadable: the default
                        {"2016-12-12", QDate(2016, 12, 12)},  // the first day of the window
                        {"2010-05-05", QDate(2016, 12, 12)}};  // before it: the wheel's limit
  for (const Case& c : cases) {
    SCOPED_TRACE(c.showDate.toStdString());
    DatePickerViewController picker;
    // The date is handed over before view() builds the wheel.
    picker.setShowDate(c.showDate);
    picker.view();
    EXPECT_EQ(picker.datePicker->minimumDate(), QDate(2016, 12, 12));
    // Ten months after 12 December 2026 is 12 October 2027, so the range extends past today.
    EXPECT_EQ(picker.datePicker->maximumDate(), QDate(2027, 10, 12));
    EXPECT_EQ(picker.datePicker->date(), c.opensOn);
    EXPECT_EQ(picker.view()->size(), QSize(320, 216));
  }
  Clock::reset();
}
