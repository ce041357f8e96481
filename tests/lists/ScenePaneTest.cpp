// The scene pane against the stand-in server and the real store: the first
// opening, later openings, the guide, failures, playing and download all.
#include "ScenesFixture.h"
#include "UserInput.h"
#include <QTest>
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Window.h"
#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "catalog/MoreStoriesViewController.h"
#include "player/SongViewController.h"
#include "download/Downloader.h"
#include "lists/EditSceneController.h"
#include "lists/SceneViewController.h"
#include "model/Chapter.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Window.h"
#include "platform/ui/StackedViewController.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"

namespace {
const QString kAudioList = QStringLiteral("wenlo.getAudioList");
}

class ScenePaneTest : public ScenesTest {
 protected:
  SceneViewController* open(const ScenePtr& scene) {
    AppDelegate* hub = AppDelegate::shared();
    // Scenes open on the mine tab's stack; the root screen starts on the store front.
    if (hub->headVC && hub->headVC->mineBtn) hub->headVC->mineBtnClick(hub->headVC->mineBtn);
    auto* pane = new SceneViewController(scene);
    hub->psstackedVC->pushViewController(pane, nullptr, false);
    pane->view();
    return pane;
  }
  static bool loaded(SceneViewController* pane) { return pane && !pane->resultListArray.isEmpty(); }
};

// The first opening of a standard scene asks the server once, stores the
// list behind a story the user had put in before, and marks the scene local;
// the story in both shows once. A later opening reads the store alone, even
// with the server gone.
TEST_F(ScenePaneTest, FirstOpeningStoresTheServerListThenTheStoreAnswersAlone) {
  const ScenePtr scene = storeScene(QStringLiteral("103"), QStringLiteral("睡前故事"));
  const qint64 folder = QivDBUtil::SceneFolderId(QStringLiteral("103"));
  // 1013 is also in the server's list; 1001 is not. Added a second apart.
  Clock::setNow(QDateTime::currentDateTime());
  QivDBUtil::addSong(catalogueStory(1013), folder);
  Clock::advance(1000);
  QivDBUtil::addSong(catalogueStory(1001), folder);
  Clock::reset();

  SceneViewController* pane = open(scene);
  ASSERT_TRUE(waitUntil([&] { return loaded(pane); }, 8000));
  ASSERT_EQ(calls(kAudioList).size(), 1);
  const SandboxCall call = calls(kAudioList).first();
  EXPECT_EQ(call.param("listtype"), QStringLiteral("byscene"));
  EXPECT_EQ(call.param("scene_id"), QStringLiteral("103"));
  const QStringList shown = ids(pane->resultListArray);
  EXPECT_EQ(shown, (QStringList{"1009", "1010", "1011", "1018", "1017", "1013", "1001"}));
  // Stored: the server's stories carry the add times 0..n and so come before
  // the user's additions, in the server's order.
  EXPECT_EQ(ids(QivDBUtil::getSongList(folder)), shown);
  const ScenePtr stored = QivDBUtil::getScene(QStringLiteral("103"));
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->isLocal);
  EXPECT_FALSE(stored->headImageUrl.isEmpty());
  EXPECT_EQ(analyticsLabels(QStringLiteral("time_request_scene_audiolist")).size(), 1);

  AppDelegate::shared()->psstackedVC->popToRootViewControllerAnimated(false);
  settle(100);
  server.clearReceivedCalls();
  server.stop();
  SceneViewController* again = open(scene);
  EXPECT_EQ(ids(again->resultListArray), shown);
  settle(300);
  EXPECT_TRUE(server.receivedCalls().isEmpty());
  EXPECT_TRUE(again->settingBtn->isVisible());
}

// An answer without stories still makes the scene local: the guide shows,
// and the next opening shows it again without asking.
TEST_F(ScenePaneTest, EmptyAnswerShowsTheGuideAndMarksTheSceneLocal) {
  const ScenePtr scene = storeScene(QStringLiteral("999"), QStringLiteral("没有故事"));
  SceneViewController* pane = open(scene);
  ASSERT_TRUE(waitUntil([] { return QivDBUtil::getScene(QStringLiteral("999"))->isLocal; }, 8000));
  settle(100);
  EXPECT_TRUE(pane->warningView->isVisible());
  EXPECT_FALSE(pane->settingBtn->isVisible());
  ASSERT_TRUE(pane->myPage);
  EXPECT_EQ(pane->myPage->numberOfPages(), 3);
  EXPECT_EQ(pane->songTableView->numberOfRowsInSection(0), 0);
}

// The guide's pages under the wheel as it arrives through the window: two
// notches 30 ms apart turn two pages, every time; so do two half a second
// apart; the page dots follow.
TEST_F(ScenePaneTest, TwoWheelNotchesTurnTwoGuidePages) {
  UserDefaults::standard().setBool(true, QString::fromLatin1(QivConfigUtil::kSettingMoreSwitch));
  const ScenePtr scene = storeScene(QStringLiteral("12abd"), QStringLiteral("洗澡"), true);
  SceneViewController* pane = open(scene);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(AppDelegate::shared()->window.data()));
  settle(300);
  ScrollView* guide = pane->guideScroll;
  ASSERT_TRUE(guide && guide->isVisible());
  for (int gap : {30, 500}) {
    int two = 0;
    const int tries = gap < 100 ? 6 : 2;
    for (int i = 0; i < tries; ++i) {
      guide->setContentOffset(QPointF(0, 0));
      QTest::qWait(WheelScroll::kGesturePause + 20);
      UserInput::wheelNotches(guide, 1, Qt::ShiftModifier);
      QTest::qWait(gap);
      UserInput::wheelNotches(guide, 1, Qt::ShiftModifier);
      waitUntil([&] { return guide->contentOffset().x() == 2 * 780; }, 1500);
      QTest::qWait(50);
      if (guide->contentOffset().x() == 2 * 780 && pane->myPage->currentPage() == 2) ++two;
    }
    EXPECT_EQ(two, tries) << gap << " ms apart";
  }
}

// The guide under what a desktop sends through the window: the plain wheel
// (down: the next page), and touchpad swipes either way, with the scroll
// phases a touchpad's gesture carries; one page a gesture, back with the
// opposite gesture.
TEST_F(ScenePaneTest, TheWheelAndTouchpadSwipesTurnTheGuide) {
  UserDefaults::standard().setBool(true, QString::fromLatin1(QivConfigUtil::kSettingMoreSwitch));
  const ScenePtr scene = storeScene(QStringLiteral("12abe"), QStringLiteral("洗脸"), true);
  SceneViewController* pane = open(scene);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(AppDelegate::shared()->window.data()));
  settle(300);
  ScrollView* guide = pane->guideScroll;
  ASSERT_TRUE(guide && guide->isVisible());
  auto swipe = [&](QPoint step) { UserInput::swipe(guide, step, 12); };
  struct Case {
    const char* what;
    std::function<void()> forth, back;
  };
  const Case cases[] = {
      {"wheel", [&] { UserInput::wheelNotches(guide, 1); }, [&] { UserInput::wheelNotches(guide, -1); }},
      {"touchpad, upright", [&] { swipe(QPoint(0, -10)); }, [&] { swipe(QPoint(0, 10)); }},
      {"touchpad, sideways", [&] { swipe(QPoint(-10, 0)); }, [&] { swipe(QPoint(10, 0)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    guide->setContentOffset(QPointF(0, 0));
    QTest::qWait(WheelScroll::kGesturePause + 20);
    c.forth();
    EXPECT_TRUE(waitUntil([&] { return guide->contentOffset().x() == 780 && pane->myPage->currentPage() == 1; }, 2000))
        << guide->contentOffset().x();
    QTest::qWait(WheelScroll::kGesturePause + 20);
    c.back();
    EXPECT_TRUE(waitUntil([&] { return guide->contentOffset().x() == 0 && pane->myPage->currentPage() == 0; }, 2000))
        << guide->contentOffset().x();
  }
}

// A custom scene never asks the server; its guide goes when stories come.
TEST_F(ScenePaneTest, CustomSceneGuideGoesWhenStoriesArrive) {
  UserDefaults::standard().setBool(true, QString::fromLatin1(QivConfigUtil::kSettingMoreSwitch));
  const ScenePtr scene = storeScene(QStringLiteral("12abc"), QStringLiteral("散步"), true);
  SceneViewController* pane = open(scene);
  settle(200);
  EXPECT_TRUE(calls(kAudioList).isEmpty());
  EXPECT_TRUE(pane->warningView->isVisible());
  EXPECT_FALSE(pane->settingBtn->isVisible());
  EXPECT_FALSE(pane->downAllBtn->isVisible());

  QivDBUtil::addSong(catalogueStory(1016), QivDBUtil::SceneFolderId(QStringLiteral("12abc")));
  NotificationCenter::defaultCenter().post(Notifications::ReloadSceneSongData);
  EXPECT_FALSE(pane->warningView->isVisible());
  EXPECT_TRUE(pane->settingBtn->isVisible());
  EXPECT_TRUE(pane->downAllBtn->isVisible());
  // One story row and the end row (0 high under a short list).
  EXPECT_EQ(pane->songTableView->numberOfRowsInSection(0), 2);
}

// Failures: a broken answer leaves the scene not local (no guide, no error
// page); a server that is gone shows the error page, whose retry loads.
TEST_F(ScenePaneTest, FailuresLeaveTheSceneToBeAskedAgain) {
  const ScenePtr scene = storeScene(QStringLiteral("101"), QStringLiteral("起床啦"));
  server.setMisbehaviour(kAudioList, {.retcode = -3, .times = 1});
  SceneViewController* pane = open(scene);
  ASSERT_TRUE(waitUntil([&] { return calls(kAudioList).size() == 1; }, 8000));
  settle(300);
  EXPECT_TRUE(pane->resultListArray.isEmpty());
  EXPECT_FALSE(pane->warningView->isVisible());
  EXPECT_FALSE(pane->errorPage->isVisible());
  EXPECT_FALSE(QivDBUtil::getScene(QStringLiteral("101"))->isLocal);

  server.setMisbehaviour(kAudioList, {.httpStatus = 500, .times = 1});
  pane->sendGetAudioListHelperApi();
  ASSERT_TRUE(waitUntil([&] { return calls(kAudioList).size() == 2; }, 8000));
  settle(300);
  EXPECT_EQ(analyticsLabels(QStringLiteral("http_request_code")).value(0), QStringLiteral("500"));

  // A time-out on the empty list offers the retry page.
  server.setMisbehaviour(kAudioList, {.delayMs = 2500, .times = 1});
  pane->sendGetAudioListHelperApi();
  NetworkError timedOut(NetworkError::kURLDomain, NetworkError::TimedOut);
  XmlRpcRequest request;
  request.setMethod(kAudioList);
  pane->requestDidFailWithError(request, timedOut);
  EXPECT_EQ(pane->errorPage->parentWidget(), pane->bodyView.data());
  EXPECT_EQ(pane->errorPage->errorType, ErrorPageView::LoadError);
  pane->errorPage->resendRequest();
  ASSERT_TRUE(waitUntil([&] { return loaded(pane); }, 10000));
  EXPECT_TRUE(QivDBUtil::getScene(QStringLiteral("101"))->isLocal);
}

TEST(SceneLoadingTime, BucketsIncludeTheirLowerBound) {
  const QList<std::pair<float, QString>> cases = {
      {0.0f, "0.0~0.5"}, {0.49f, "0.0~0.5"}, {0.5f, "0.5~1.0"}, {2.9f, "2.5~3.0"}, {3.0f, "3.0~4.0"},
      {9.99f, "9.0~10.0"}, {10.0f, "10.0~n"}, {42.0f, "10.0~n"}};
  for (const auto& [seconds, label] : cases)
    EXPECT_EQ(SceneViewController::loadingTimeBucket(seconds), label) << seconds;
}

// Playing a row hands the engine the whole scene, each book followed by its
// chapters; the popup plays with the same list.
TEST_F(ScenePaneTest, PlayListIsTheSceneWithTheChaptersOfEachBook) {
  const ScenePtr scene = storeScene(QStringLiteral("104"), QStringLiteral("洗澡玩水"));
  SceneViewController* pane = open(scene);
  ASSERT_TRUE(waitUntil([&] { return loaded(pane); }, 8000));
  const QList<AudioPtr> list = pane->getResultSongArray();
  qint64 expected = 0;
  for (const SongPtr& s : pane->resultListArray) expected += 1 + (s->isMultichapter ? s->chapterSongs.size() : 0);
  ASSERT_EQ(list.size(), expected);
  EXPECT_GT(expected, 3);
  EXPECT_EQ(list.first()->songId, QStringLiteral("1064"));
  EXPECT_TRUE(list.at(1)->isChapter);
  // Only the scene's own kind plays.
  pane->playSong(pane->resultListArray.last(), -3);
  EXPECT_FALSE(AppDelegate::shared()->songVC->isCurrentPlayingSongEqualTo(pane->resultListArray.last()));
  pane->playSong(pane->resultListArray.last(), -4);
  EXPECT_TRUE(AppDelegate::shared()->songVC->isCurrentPlayingSongEqualTo(pane->resultListArray.last()));
}

// Download all: a story downloaded or queued is skipped; of a book with one
// chapter downloaded the other chapters are still queued.
TEST_F(ScenePaneTest, DownloadAllQueuesWhatIsMissingChaptersOfPartlyDownloadedBooksIncluded) {
  const ScenePtr scene = storeScene(QStringLiteral("104"), QStringLiteral("洗澡玩水"));
  SceneViewController* pane = open(scene);
  ASSERT_TRUE(waitUntil([&] { return loaded(pane); }, 8000));
  ASSERT_EQ(ids(pane->resultListArray), (QStringList{"1064", "1043", "1015"}));
  const SongPtr partly = pane->resultListArray.at(0);
  const SongPtr book = pane->resultListArray.at(1);
  const SongPtr single = pane->resultListArray.at(2);
  ASSERT_TRUE(partly->isMultichapter);
  ASSERT_GE(partly->chapterSongs.size(), 2);
  // One chapter of the first book is downloaded: the book is filed as
  // downloaded and the chapter among the downloaded chapters.
  QivDBUtil::addSong(partly, -1);
  QivDBUtil::insertAtFolderID(-7, partly->chapterSongs.first()->sid);
  QivDBUtil::addSong(single, -1);

  QStringList expected;
  for (qsizetype i = 1; i < partly->chapterSongs.size(); ++i) expected << partly->chapterSongs.at(i)->songId;
  for (const ChapterPtr& c : book->chapterSongs) expected << c->songId;
  QStringList items;
  for (const AudioPtr& a : pane->downloadableItems()) items << a->songId;
  EXPECT_EQ(items, expected);

  pane->downAllSongs();
  const auto& queued = AppDelegate::shared()->downloaders();
  for (const QString& id : expected) EXPECT_TRUE(queued.contains(id)) << id.toStdString();
  EXPECT_FALSE(queued.contains(single->songId));
  EXPECT_FALSE(queued.contains(partly->chapterSongs.first()->songId));
  EXPECT_EQ(analyticsLabels(QStringLiteral("audio_batch_download")), QStringList{"downAll"});
  // Everything is queued now: nothing is left to collect.
  EXPECT_TRUE(pane->downloadableItems().isEmpty());
}

// The edit button pushes a new editor with the scene and its list.
TEST_F(ScenePaneTest, EditPushesTheEditorWithTheScenesList) {
  const ScenePtr scene = storeScene(QStringLiteral("102"), QStringLiteral("吃饭时间"));
  SceneViewController* pane = open(scene);
  ASSERT_TRUE(waitUntil([&] { return loaded(pane); }, 8000));
  pane->settingBtn->sendActionsForEvent();
  settle(100);
  auto* editor = qobject_cast<EditSceneController*>(AppDelegate::shared()->psstackedVC->topViewController());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->sceneId, QStringLiteral("102"));
  EXPECT_EQ(ids(editor->songDataArray), ids(pane->resultListArray));
}

// The guide's button leads to the store front, closing the scene pane.
TEST_F(ScenePaneTest, GuideButtonOpensTheStoreFront) {
  const ScenePtr scene = storeScene(QStringLiteral("77ff"), QStringLiteral("自己的"), true);
  SceneViewController* pane = open(scene);
  auto* go = pane->warningView->findChild<Button*>(QStringLiteral("warningBtn"));
  ASSERT_NE(go, nullptr);
  go->sendActionsForEvent();
  settle(200);
  AppDelegate* app = AppDelegate::shared();
  EXPECT_EQ(app->psstackedVC->topViewController(), app->psstackedVC->rootViewController());
  EXPECT_TRUE(app->headVC->moreStoriesBtn->isSelected());
  EXPECT_FALSE(app->headVC->mineBtn->isSelected());
  ASSERT_TRUE(app->headVC->moreStoriesViewController);
}
