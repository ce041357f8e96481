// Web pages out of sight rest: the page of a tab that is not shown is frozen
// and runs again when its tab comes back; a resting page goes away cleanly.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "WebFixture.h"
#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/WebEngineLibrary.h"
#include "platform/ui/WebView.h"
#include "store/QivConfigUtil.h"
#include "web/FullScreenWebViewController.h"
#include "web/SquareViewController.h"
#include "web/TopAtvViewController.h"
#include "web/VideoViewController.h"

namespace {
using State = QWebEnginePage::LifecycleState;

class RestingPageTest : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    QivConfigUtil::updateChangeSureParents(false);
    QivConfigUtil::setSettingMoreSwitch(true);
    buildRootScreen();
    head = AppDelegate::shared()->headVC;
    ASSERT_TRUE(head);
  }
  // Changes tab with the head bar's own button.
  void tap(QPointer<Button> HeadViewController::*button) {
    ASSERT_TRUE(head && (head.data()->*button));
    (head.data()->*button)->sendActionsForEvent();
  }
  static State state(WebView* view) { return view->engineView()->page()->lifecycleState(); }
  static bool becomes(WebView* view, State wanted) {
    return waitUntil([&] { return view && state(view) == wanted; }, 10000);
  }
  QPointer<HeadViewController> head;
};
}  // namespace

TEST_F(RestingPageTest, PagesOfTabsNotShownAreFrozenAndRunAgainWhenTheirTabComesBack) {
  tap(&HeadViewController::videoBtn);
  ASSERT_TRUE(head->videoController);
  QPointer<WebView> video = head->videoController->webView;
  ASSERT_TRUE(video);
  ASSERT_TRUE(waitForPage(video, QStringLiteral("document.getElementById('probe').textContent"), QStringLiteral("1")));
  EXPECT_EQ(state(video), State::Active);

  // The square's tile opens a page on the square's stack; the video tab rests.
  tap(&HeadViewController::squareBtn);
  EXPECT_TRUE(becomes(video, State::Frozen));
  ASSERT_TRUE(head->squareController);
  head->squareController->openTile(6);
  auto* activity = qobject_cast<TopAtvViewController*>(head->squareController->psstackedVC->topViewController());
  ASSERT_NE(activity, nullptr);
  QPointer<WebView> square = activity->myWebView;
  ASSERT_TRUE(square);
  ASSERT_TRUE(waitUntil([&] { return activity->isLoad; }, 15000));
  EXPECT_EQ(state(square), State::Active);

  // Back to the store front: both pages rest.
  tap(&HeadViewController::moreStoriesBtn);
  EXPECT_TRUE(becomes(square, State::Frozen));
  EXPECT_EQ(state(video), State::Frozen);

  // The square comes back as it was left, and its page runs again.
  tap(&HeadViewController::squareBtn);
  EXPECT_TRUE(becomes(square, State::Active));
  EXPECT_EQ(evaluate(square, QStringLiteral("1 + 1")).toInt(), 2);
  EXPECT_EQ(state(video), State::Frozen);

  // The video tab makes its page afresh: the resting one is deleted.
  tap(&HeadViewController::videoBtn);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(video.isNull());
  QPointer<WebView> again = head->videoController->webView;
  ASSERT_TRUE(again);
  EXPECT_TRUE(waitForPage(again, QStringLiteral("document.getElementById('probe').textContent"), QStringLiteral("1")));
  EXPECT_EQ(state(again), State::Active);
  EXPECT_TRUE(becomes(square, State::Frozen));
}

TEST_F(RestingPageTest, APageCoveredByAnotherPaneRestsAndRunsAgainAsSoonAsItShows) {
  tap(&HeadViewController::videoBtn);
  ASSERT_TRUE(head->videoController);
  QPointer<WebView> video = head->videoController->webView;
  ASSERT_TRUE(video);
  ASSERT_TRUE(waitForPage(video, QStringLiteral("document.getElementById('probe').textContent"), QStringLiteral("1")));

  // The page's own button opens the full-screen page over the whole window:
  // the video page, still shown under it, rests; the one on top runs.
  evaluate(video, QStringLiteral("document.getElementById('open').click(); true"));
  ASSERT_TRUE(waitUntil([&] { return head->videoController->presentedViewController() != nullptr; }, 10000));
  auto* full = qobject_cast<FullScreenWebViewController*>(head->videoController->presentedViewController());
  ASSERT_NE(full, nullptr);
  ASSERT_TRUE(waitForPage(full->webView, QStringLiteral("document.title"), QStringLiteral("正在播放")));
  EXPECT_TRUE(becomes(video, State::Frozen));
  EXPECT_TRUE(video->isVisible());
  EXPECT_EQ(state(full->webView), State::Active);

  // Closed: the video page runs again as soon as it shows through the fade.
  full->backAction();
  EXPECT_TRUE(becomes(video, State::Active));
  EXPECT_TRUE(video->engineView()->page()->isVisible());
  EXPECT_TRUE(waitUntil([&] { return head->videoController->presentedViewController() == nullptr; }, 5000));
  EXPECT_EQ(evaluate(video, QStringLiteral("1 + 1")).toInt(), 2);
}

TEST_F(RestingPageTest, RestingPagesAreDeletedCleanlyWithTheirPanes) {
  // A frozen page of a pane that goes: its view, page and engine side end.
  tap(&HeadViewController::squareBtn);
  ASSERT_TRUE(head->squareController);
  for (int round = 0; round < 3; ++round) {
    head->squareController->openTile(6);
    auto* activity = qobject_cast<TopAtvViewController*>(head->squareController->psstackedVC->topViewController());
    ASSERT_NE(activity, nullptr);
    QPointer<WebView> page = activity->myWebView;
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return activity->isLoad; }, 15000));
    tap(&HeadViewController::moreStoriesBtn);
    ASSERT_TRUE(becomes(page, State::Frozen));
    tap(&HeadViewController::squareBtn);
    ASSERT_TRUE(becomes(page, State::Active));
    tap(&HeadViewController::moreStoriesBtn);
    ASSERT_TRUE(becomes(page, State::Frozen));
    // Closed while resting: the square's stack lets it go.
    head->squareController->psstackedVC->popViewControllerAnimated(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(waitUntil([&] { return page.isNull(); }, 5000));
    tap(&HeadViewController::squareBtn);
  }
}

TEST_F(RestingPageTest, TheVideoTabsPageIsLetGoAWhileAfterTheTabWasLeftAndMadeAgainOnReturn) {
  VideoViewController::setReleaseDelay(300);
  struct Restore {
    ~Restore() { VideoViewController::setReleaseDelay(30000); }
  } restore;
  tap(&HeadViewController::videoBtn);
  ASSERT_TRUE(head->videoController);
  QPointer<WebView> video = head->videoController->webView;
  ASSERT_TRUE(video);
  ASSERT_TRUE(waitForPage(video, QStringLiteral("document.getElementById('probe').textContent"), QStringLiteral("1")));

  // Left for the store front: a while later the page is gone, and with it
  // the last page of the engine.
  tap(&HeadViewController::moreStoriesBtn);
  EXPECT_TRUE(waitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return video.isNull();
  }, 5000));
  EXPECT_TRUE(waitUntil([] { return WebEngineLibrary::pageCount() == 0; }, 5000));

  // Chosen again: the start page comes in a new page.
  tap(&HeadViewController::videoBtn);
  QPointer<WebView> again = head->videoController->webView;
  ASSERT_TRUE(again);
  EXPECT_TRUE(waitForPage(again, QStringLiteral("document.getElementById('probe').textContent"), QStringLiteral("1")));
  EXPECT_EQ(state(again), State::Active);
}
