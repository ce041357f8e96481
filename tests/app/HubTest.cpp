/*
 * Drives the app delegate and the head bar by calling their methods directly, and judges them by
 * what they leave behind. Made-up status and keyword answers go in, and the tests then read the
 * user defaults, the archived files, the visible alerts and the selected tab. Some of that work
 * ends on another thread or in a later turn of the event loop, so its result is awaited before it
 * is checked. The defaults hold both the signed-in token and the stored counts, so a test that
 * depends on a key sets or clears it first.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QThread>

#include "ShellFixture.h"
#include "account/SureParentsViewController.h"
#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "app/StatusPollThread.h"
#include "catalog/MoreStoriesViewController.h"
#include "catalog/StoreController.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/StackedViewController.h"
#include "store/FamilySession.h"
#include "store/QivConfigUtil.h"
#include "platform/Dispatch.h"
#include "store/QivFileUtil.h"
#include "web/VideoViewController.h"
#include "TestSettings.h"

namespace {


// Adds nothing to ShellTest; it gives these tests a suite name of their own.
class HubTest : public ShellTest {};

TEST_F(HubTest, TwoClockErrorsGiveOneAlertAndOtherCodesNone) {
  app()->didFinishLaunchingWithOptions();  // observes "XMLRPCRequestError"
  // Posts the error the way a failed request would report it, with the code under "retcode".
  auto post = [](qint64 code) {
    NotificationCenter::defaultCenter().post(Notifications::XMLRPCRequestError, nullptr, {{"retcode", code}});
  };
  // The same code comes twice on purpose: without a check for an alert already on screen the count
  // below would be 2. Code 1 must add nothing to it.
  post(-1016);
  post(-1016);
  post(1);
  int clockAlerts = 0;
  for (AlertView* a : AlertView::visibleAlerts())
    if (a->message() == QStringLiteral("系统时间不正确，请调整后重试")) ++clockAlerts;
  EXPECT_EQ(clockAlerts, 1);
  // An assertion that stops the test, because the next line dereferences this pointer.
  ASSERT_TRUE(app()->requestErrorView);
  EXPECT_EQ(app()->requestErrorView->title(), QStringLiteral("警告"));
}

// Covers the whole way out of a session: answers on a worker thread, one change of the log-in
// state, one notice on screen, and the log-in screen behind the notice's button.
TEST_F(HubTest, AnExpiredTokenLogsOutWithOneNoticeWhereverTheAnswerArrives) {
  appWithRootScreen();
  defaults().setString("tok", k(QivConfigUtil::kAppToken));
  // Stored before the log-out so that the last line of the test can show the count outlives the
  // session.
  defaults().setString("5", k(QivConfigUtil::kNotifitionCountForPublic));
  int loginStateChanges = 0;
  QObject owner;
  NotificationCenter::defaultCenter().addObserver(&owner, Notifications::UpdateBabyInfoPerLoginState,
                                                  [&](const Notification&) { ++loginStateChanges; });
  // Two answers of the poll thread report it, both asked for in this session.
  const quint64 asked = FamilySession::current();
  // The session number is captured by value before the thread starts, so both answers carry the
  // same one even though the first has ended that session by the time the second is handled.
  QThread* poll = QThread::create([this, asked] {
    // The token comes once as the number 0 and once as the text "0"; both forms mean expired.
    app()->handleStatusResult({{"token", 0}}, asked);
    app()->handleStatusResult({{"token", "0"}}, asked);
  });
  poll->start();
  // The thread must have finished before the delete below, since destroying a QThread that still
  // runs aborts the program.
  ASSERT_TRUE(waitUntil([&] { return poll->isFinished(); }, 5000));
  delete poll;
  // The first ends the session; the second, about a token no longer signed
  // in, finds nothing to end.
  EXPECT_TRUE(waitUntil([&] { return loginStateChanges == 1; }, 3000));
  // The wait stops as soon as it sees 1. This check repeats the comparison so that a count of 2 is
  // reported with its value.
  EXPECT_EQ(loginStateChanges, 1);
  EXPECT_TRUE(QivConfigUtil::isNotLogin());
  int notices = 0;
  // Counted by title, so an alert of another kind would not disturb the result.
  for (AlertView* a : AlertView::visibleAlerts())
    if (a->title() == QStringLiteral("登录提示")) ++notices;
  EXPECT_EQ(notices, 1);
  // Its button opens the log-in screen.
  app()->loginExpiredAlert->dismissWithClickedButtonIndex(0, false);
  // Dismissing with index 0 stands for a tap on the notice's button; the screen it opens is
  // presented by the root screen's controller.
  EXPECT_TRUE(waitUntil([&] { return app()->homeVC->presentedViewController() != nullptr; }, 3000));
  EXPECT_EQ(defaults().stringForKey(k(QivConfigUtil::kNotifitionCountForPublic)), "5");
}

// A status answer ends the session only with a token whose integer value is
// 0, and only while the account its call went out under is still the one
// signed in: a list or an object is a malformed answer, and an answer asked
// for under an earlier token (or signed out) is not this account's, however
// late it comes. Its unread counts are kept only for that same account.
TEST_F(HubTest, AStatusAnswerActsOnlyForTheAccountItWasAskedUnder) {
  appWithRootScreen();
  struct Case {
    const char* what;
    QVariant token;  // invalid: no "token" in the answer
    QString askedUnder;
    bool endsSession;
    bool keepsCounts;
  };
  // The last two columns are independent. A token of 1 neither ends the session nor lets the
  // counts through, while an answer without a token keeps them if it belongs to the running
  // session.
  const Case cases[] = {
      {"number 0", 0, "tok", true, false},
      {"text 0", "0", "tok", true, false},
      {"number 1", 1, "tok", false, false},
      {"a list", QVariantList{1, 2}, "tok", false, false},
      {"an object", QVariantMap{{"a", 1}}, "tok", false, false},
      {"0, asked under an earlier token", 0, "expired-tok", false, false},
      {"0, asked signed out", 0, "", false, false},
      {"no token", QVariant(), "tok", false, true},
      {"no token, asked under an earlier token", QVariant(), "expired-tok", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Signed in again for every row, because a row that expects a log-out leaves no session behind
    // for the next one. Clearing the count as well means that finding it later proves this row
    // wrote it.
    defaults().setString("tok", k(QivConfigUtil::kAppToken));
    defaults().removeObjectForKey(k(QivConfigUtil::kNotifitionCountForPublic));
    QVariantMap answer{{"result", QVariantMap{{"announcement_count", 3}}}};
    // An invalid value leaves the key out of the answer altogether, which differs from a token
    // that is present but malformed.
    if (c.token.isValid()) answer.insert("token", c.token);
    // Asked under the token signed in now: in the session running now; under
    // another one (or signed out): in a session that has ended since.
    const quint64 session = FamilySession::current();
    // Any number other than the current one marks a foreign answer. If the running session were 7,
    // the rows asked under "expired-tok" or signed out would pass 6.
    app()->handleStatusResult(answer, c.askedUnder == QLatin1String("tok") ? session : session - 1);
    EXPECT_EQ(QivConfigUtil::isNotLogin(), c.endsSession);
    EXPECT_EQ(!app()->loginExpiredAlert.isNull(), c.endsSession);
    EXPECT_EQ(defaults().contains(k(QivConfigUtil::kNotifitionCountForPublic)), c.keepsCounts);
    // The notice is removed so that the next row's null check starts from nothing; deleting a null
    // pointer does nothing, so rows without a notice pass through here too.
    delete app()->loginExpiredAlert.data();
  }
}

// The token and the counts exclude each other: a token of 1 leaves the session alone, yet the
// count of 3 beside it is not stored.
TEST_F(HubTest, StatusAnswersStoreTheCountsOnlyWithoutAToken) {
  // Put there so that the second answer, which has no feedback count, can be seen to remove it.
  defaults().setString("2", k(QivConfigUtil::kNotifitionCountForFeedback));
  app()->handleStatusResult({{"token", 1}, {"result", QVariantMap{{"announcement_count", 3}}}}, FamilySession::current());
  EXPECT_FALSE(defaults().contains(k(QivConfigUtil::kNotifitionCountForPublic)));
  // One count is a number and the other a text; both are stored, and are read back below as 3 and
  // "4".
  app()->handleStatusResult({{"result", QVariantMap{{"announcement_count", 3}, {"notification_count", "4"}}}},
                            FamilySession::current());
  EXPECT_EQ(defaults().integerForKey(k(QivConfigUtil::kNotifitionCountForPublic)), 3);
  EXPECT_EQ(defaults().stringForKey(k(QivConfigUtil::kNotifitionCountForSystem)), "4");
  EXPECT_FALSE(defaults().contains(k(QivConfigUtil::kNotifitionCountForFeedback)));  // absent removes it
  EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
}

// Defaults and keyword archive share the disk with the family's real settings, so oversized input
// must neither bloat the files nor push out unrelated keys. The test measures the files and then
// reads the settings again.
TEST_F(HubTest, HostileStatusAndKeywordAnswersCostNoOtherSetting) {
  // Two unrelated settings that have to survive everything below.
  defaults().setString("tk-4711", "app_token");
  defaults().setString("DEVICE-1", k(QivConfigUtil::kDeviceId));
  // A count of megabytes, and a keyword list of thousands of long words.
  app()->handleStatusResult(
      {{"result", QVariantMap{{"announcement_count", QString(6'000'000, '9')}, {"notification_count", 4},
                              {"feedback_count", QVariantMap{{"x", QString(100000, 'x')}}}}}},
      FamilySession::current());
  // Even entries are short ("词0", "词2"), odd ones are 2,000 letters long. Kept whole, the 2,500
  // long ones alone would take 5,000,000 characters.
  QVariantList words;
  for (int i = 0; i < 5000; ++i)
    words << QVariantMap{{"qiv_keyword", i % 2 ? QString(2000, 'w') : QStringLiteral("词%1").arg(i)}};
  AppDelegate::saveHotKeywordsFrom({{"3-4岁_ab", words}});
  // The archive is written in the background and the defaults are flushed by synchronize(); both
  // must be on disk before the sizes are taken.
  Dispatch::waitForGlobal();
  defaults().synchronize();
  // The limit is 65,536 bytes, so the count of 6,000,000 digits could not be stored whole without
  // passing it.
  EXPECT_LT(QFileInfo(defaults().filePath()).size(), 64 * 1024);
  EXPECT_LT(QFileInfo(QivFileUtil::tempFilePathWithType("hotKeywords")).size(), 64 * 1024);
  // The reset comes before the reads, so they depend on what was written to the file above.
  UserDefaults::resetStandard();
  EXPECT_EQ(defaults().stringForKey("app_token"), "tk-4711");
  EXPECT_EQ(defaults().stringForKey(k(QivConfigUtil::kDeviceId)), "DEVICE-1");
  // The three counts are judged one by one: the huge text and the object are not stored, while the
  // plain 4 from the same answer is.
  EXPECT_FALSE(defaults().contains(k(QivConfigUtil::kNotifitionCountForPublic)));
  EXPECT_EQ(defaults().integerForKey(k(QivConfigUtil::kNotifitionCountForSystem)), 4);
  EXPECT_FALSE(defaults().contains(k(QivConfigUtil::kNotifitionCountForFeedback)));
  const auto stored = QivFileUtil::unarchiveObjectFromFilePath(QivFileUtil::tempFilePathWithType("hotKeywords"));
  ASSERT_TRUE(stored.has_value());
  const QStringList kept = stored->toMap().value(QStringLiteral("3-4岁")).toStringList();
  // Of 5,000 words 100 are kept, beginning with the first one sent.
  EXPECT_EQ(kept.size(), 100);
  EXPECT_EQ(kept.value(0), QStringLiteral("词0"));
}

// The parts are joined by underscores. Once a read time is stored for the system messages, it
// follows their part after a comma, as in "notification,2024-01-02 03:04:05", and the other parts
// stay as they were.
TEST_F(HubTest, TheStatusRequestAsksForWhatWasReadSince) {
  EXPECT_EQ(AppDelegate::statusNeedText(), "checkvip_announcement_notification_feedback");
  defaults().setString("2024-01-02 03:04:05", k(QivConfigUtil::kReadTimeForSystem));
  EXPECT_EQ(AppDelegate::statusNeedText(), "checkvip_announcement_notification,2024-01-02 03:04:05_feedback");
}

TEST_F(HubTest, BackgroundStopsThePollAndForegroundStartsOneAgain) {
  app()->setUpdateVIPStateTimer();
  ASSERT_TRUE(waitUntil([] { return StatusPollThread::runningCount() == 1; }, 3000));
  // A QPointer turns null when its object is destroyed, which is how the test sees the first
  // thread go after the restart.
  QPointer<StatusPollThread> first = app()->updateVIPStatusTimer;
  app()->setUpdateVIPStateTimer();  // a restart: the first one goes
  ASSERT_TRUE(waitUntil([&] { return first.isNull(); }, 3000));
  // Back to one running thread, not two: the restart replaces the poll instead of adding to it.
  EXPECT_TRUE(waitUntil([] { return StatusPollThread::runningCount() == 1; }, 3000));
  app()->applicationDidEnterBackground();
  // Waited for, because a thread needs a moment to end after it was told to stop.
  EXPECT_TRUE(waitUntil([] { return StatusPollThread::runningCount() == 0; }, 3000));
  EXPECT_FALSE(app()->updateVIPStatusTimer);
  app()->applicationWillEnterForeground();
  EXPECT_TRUE(waitUntil([] { return StatusPollThread::runningCount() == 1; }, 3000));
  // Ten minutes, 600,000 ms.
  EXPECT_EQ(app()->updateVIPStatusTimer->intervalMs(), 10 * 60 * 1000);
}

TEST_F(HubTest, VersionsAreComparedPartByPartAsNumbers) {
  struct Case {
    const char* offered;
    const char* current;
    bool newer;
  };
  // As text "1.10" sorts before "1.9", but as numbers 10 is greater than 9. A missing part counts
  // as 0, so "1.0.0" is not newer than "1.0" while "1.0.1" is. An empty offer is not newer.
  for (const Case& c : {Case{"1.10", "1.9", true}, Case{"2.0", "1.9", true}, Case{"1.9", "1.10", false},
                        Case{"1.0.0", "1.0", false}, Case{"1.0.1", "1.0", true}, Case{"", "1.0", false}})
    EXPECT_EQ(AppDelegate::isNewerVersion(c.offered, c.current), c.newer) << c.offered << " vs " << c.current;
}

// Both expected keys fit a name that loses its last three characters: "3-4岁_ab" becomes "3-4岁",
// and "abc" becomes the empty key.
TEST_F(HubTest, HotKeywordsAreArchivedByShortenedAge) {
  AppDelegate::saveHotKeywordsFrom(
      {{"3-4岁_ab", QVariantList{QVariantMap{{"qiv_keyword", "小熊"}}, QVariantMap{{"qiv_keyword", "月亮"}}}},
       {"abc", QVariantList{QVariantMap{{"qiv_keyword", "x"}}}}});
  // Declared outside the wait so that the value read by the last, successful try is still there
  // afterwards.
  std::optional<QVariant> stored;
  ASSERT_TRUE(waitUntil([&] {
    stored = QivFileUtil::unarchiveObjectFromFilePath(QivFileUtil::tempFilePathWithType("hotKeywords"));
    return stored.has_value();
  }));
  const QVariantMap map = stored->toMap();
  EXPECT_EQ(map.value(QStringLiteral("3-4岁")).toStringList(), (QStringList{"小熊", "月亮"}));
  EXPECT_EQ(map.value("").toStringList(), QStringList{"x"});

  // When the keywords must be fetched again.
  EXPECT_TRUE(AppDelegate::isUpdatehotkeywords());
  // The clock is fixed first, so "now" and "a day later" below keep their distance however long
  // the test takes.
  Clock::setNow(QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
  const QDateTime later = Clock::now().addDays(1);
  // The stored entry is a list of two: the keywords as JSON text, then the time until which they
  // hold. A time one day ahead with a non-empty list needs no fetch.
  defaults().setObject(QVariantList{R"(["a"])", later}, k(QivConfigUtil::kHotKeywordsArray));
  EXPECT_FALSE(AppDelegate::isUpdatehotkeywords());
  // An empty keyword list asks for a fetch although its time has not run out.
  defaults().setObject(QVariantList{R"([])", later}, k(QivConfigUtil::kHotKeywordsArray));
  EXPECT_TRUE(AppDelegate::isUpdatehotkeywords());
  // The limit itself counts as expired: a time equal to now asks for a fetch.
  defaults().setObject(QVariantList{R"(["a"])", Clock::now()}, k(QivConfigUtil::kHotKeywordsArray));
  EXPECT_TRUE(AppDelegate::isUpdatehotkeywords());
  // An entry without its time is treated as out of date.
  defaults().setObject(QVariantList{R"(["a"])"}, k(QivConfigUtil::kHotKeywordsArray));
  EXPECT_TRUE(AppDelegate::isUpdatehotkeywords());
}

TEST_F(HubTest, TheCategoriesArchiveRoundTrips) {
  app()->catListArray = {QVariantMap{{"cat_code", "1"}}};
  app()->saveCatListToFile();
  std::optional<QVariant> read;
  // The assignment inside the condition keeps the last read. Until the file is there the read
  // gives no value and the wait goes on.
  ASSERT_TRUE(waitUntil([&] { return (read = AppDelegate::readObjectsFromFileNamed("catlist.tmp")).has_value(); }));
  // The list is archived inside a map under "playlist", not as a bare list.
  EXPECT_EQ(read->toMap().value("playlist").toList(), app()->catListArray);
  EXPECT_FALSE(AppDelegate::readObjectsFromFileNamed("nothing.tmp").has_value());
}

TEST_F(HubTest, HeadBarTabsBringTheirPanesForwardAndKeepThem) {
  AppDelegate* hub = appWithRootScreen();
  HeadViewController* head = hub->headVC;
  EXPECT_EQ(head->selectedTab(), "moreStories");
  // Remembered to show at the end that the same pane object comes back after visits to the other
  // tabs.
  QPointer<MoreStoriesViewController> store = head->moreStoriesViewController;
  ASSERT_TRUE(store);
  int hides = 0;
  QObject owner;
  NotificationCenter::defaultCenter().addObserver(&owner, Notifications::hideKeyBoard, [&](const Notification&) { ++hides; });

  head->searchBtnClick(head->searchBtn);
  EXPECT_EQ(head->selectedTab(), "search");
  EXPECT_TRUE(hub->isSearchController);
  // Again: the hot keywords of the child's age (4 without a birthday) are read once more.
  QivFileUtil::archiveTempObject(QVariantMap{{"4", QStringList{"恐龙", "晚安"}}}, QStringLiteral("hotKeywords"));
  Dispatch::waitForGlobal();  // the archive is written in the background
  head->searchBtnClick(head->searchBtn);
  EXPECT_EQ(head->searchController->topSearchListArray, QStringList({"恐龙", "晚安"}));

  // The gate is on by default: video waits for it, the selection stays.
  QivConfigUtil::updateChangeSureParents(true);
  // Taken just before the click, because the tabs opened earlier may have posted the notification
  // already.
  const int hidesBefore = hides;
  head->videoBtnClick(head->videoBtn);
  EXPECT_EQ(hides, hidesBefore);  // video posts no "hideKeyBoard"
  auto* gate = qobject_cast<SureParentsViewController*>(head->presentedViewController());
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(head->selectedTab(), "search");
  // Calling the callback stands for a parent who passed the gate; the tab changes only at this
  // point.
  gate->callback();  // passed
  EXPECT_EQ(head->selectedTab(), "video");
  ASSERT_TRUE(head->videoController);
  // The first opening loads the page without counting as a reload; coming back to it later makes
  // the count 1.
  EXPECT_EQ(head->videoController->reloads, 0);
  EXPECT_FALSE(hub->isSearchController);

  // Back to mine, then video again: the page reloads.
  head->mineBtnClick(head->mineBtn);
  EXPECT_EQ(head->selectedTab(), "mine");
  // With the gate off the next click reaches the video tab at once.
  QivConfigUtil::updateChangeSureParents(false);
  head->videoBtnClick(head->videoBtn);
  EXPECT_EQ(head->videoController->reloads, 1);
  head->morestoriesBtnClick(head->moreStoriesBtn);
  EXPECT_EQ(head->moreStoriesViewController, store);  // made once, kept
  // Qt's raise() moves a widget to the end of its parent's children, so the last child is the pane
  // in front.
  EXPECT_EQ(hub->homeVC->bodyView->children().last(), store->view());
}

// With or without a store ID (0 and 12345) the address goes to the browser, and no screen is
// presented inside the app.
TEST_F(HubTest, StorePagesOpenInTheBrowser) {
  AppDelegate* hub = appWithRootScreen();
  hub->homeVC->presentAppStoreForID(0, nullptr, nullptr, "http://store.example/app");
  hub->homeVC->presentAppStoreForID(12345, nullptr, nullptr, "http://store.example/12345");
  EXPECT_EQ(openedUrls, (QStringList{"http://store.example/app", "http://store.example/12345"}));
  EXPECT_EQ(hub->homeVC->presentedViewController(), nullptr);
}

TEST_F(HubTest, TheMineTabPopsItsPanesAndShowsTheRatingScreenWhenDue) {
  AppDelegate* hub = appWithRootScreen();
  HeadViewController* head = hub->headVC;
  // Two panes are pushed without animation, so the tab has more than one to pop.
  hub->psstackedVC->pushViewController(new ViewController(), nullptr, false);
  hub->psstackedVC->pushViewController(new ViewController(), nullptr, false);
  hub->shouldShowRate = true;
  head->mineBtnClick(head->mineBtn);
  // The panes may leave with an animation, so the empty stack is waited for.
  EXPECT_TRUE(waitUntil([&] { return hub->psstackedVC->viewControllers().isEmpty(); }, 3000));
  EXPECT_NE(head->presentedViewController(), nullptr);
  // The flag is used up by showing the screen, so the next visit to the tab is not interrupted
  // again by the same request.
  EXPECT_FALSE(hub->shouldShowRate);
  EXPECT_TRUE(hub->shadowAnimate);
}

}  // namespace
