// The download buttons of the screens that work on a copy of a story: the
// detail popup opened from 故事 → 最新故事, the same popup turned to a
// related story, and the now-playing view. Each fetches the story's file and
// links it into the downloaded folder.
#include <gtest/gtest.h>

#include "CatalogFixture.h"
#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "catalog/InforBriefView.h"
#include "catalog/MoreStoriesViewController.h"
#include "catalog/SongInfoViewController.h"
#include "catalog/SongListViewController.h"
#include "player/PlayViewController.h"
#include "player/SongPlayPanelView.h"
#include "player/SongViewController.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"
#include "views/SceneSongCell.h"
#include "views/TapSeriesGuard.h"

namespace {
class CopyDownloadTest : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    QivConfigUtil::setSettingMoreSwitch(true);  // the download buttons show
    // The first start's age page, left at its date: a four-year-old's lists.
    UserDefaults::standard().setString(QivConfigUtil::fourYearsAgoDate(), QString::fromLatin1(QivConfigUtil::kKidBirthday));
  }

  // 故事 → 最新故事, its rows there.
  SongListViewController* latestStories() {
    HeadViewController* head = rootScreen();
    MoreStoriesViewController* store = head ? head->moreStoriesViewController.data() : nullptr;
    if (!waitUntil([&] { return store && store->isViewLoaded() && store->view()->isVisible(); }, 10000)) return nullptr;
    auto* latest = store->view()->findChild<Button*>(QStringLiteral("latestBtn"));
    if (!latest || !waitUntil([&] { return latest->isVisible(); }, 10000)) return nullptr;
    tap(latest);
    SongListViewController* pane = nullptr;
    waitUntil([&] {
      pane = qobject_cast<SongListViewController*>(store->psstackedVC->topViewController());
      return pane && !pane->isLoading && pane->songListArray.size() > 2 && Animator::runningCount() == 0;
    }, 15000);
    // A tap right after the one that opened the list belongs to its series
    // and is swallowed; a person's next tap comes after a pause.
    if (!waitUntil([&] { return !TapSeriesGuard::isGuarding(store->psstackedVC->view()); }, 5000)) return nullptr;
    return pane;
  }
  SceneSongCell* row(SongListViewController* pane, int i) {
    return qobject_cast<SceneSongCell*>(pane->songListTable->cellForRowAtIndexPath(IndexPath::forRow(i)));
  }
  // A tap on the texts of a row opens its popup; it shows the story once the
  // details have come.
  SongInfoViewController* openPopup(SongListViewController* pane, int i, const QString& name) {
    SceneSongCell* cell = row(pane, i);
    if (!cell) return nullptr;
    tapWindowAt(cell->mapTo(window, QPoint(400, cell->height() / 2)));
    auto* popup = qobject_cast<SongInfoViewController*>(pane->presentedViewController());
    return popup && showsStory(popup, name) ? popup : nullptr;
  }
  static bool showsStory(SongInfoViewController* popup, const QString& name) {
    return waitUntil([&] {
      return popup->nameLabel && popup->nameLabel->text() == name && popup->songBtnsPanel &&
             !ProgressHUD::HUDForView(popup->showView) && Animator::runningCount() == 0;
    }, 15000);
  }
  void tap(QWidget* w) { tapWindowAt(w->mapTo(window, w->rect().center())); }
  // The file is there and the story linked into the downloaded folder.
  static bool downloaded(qint64 id) {
    return waitUntil([&] { return QivFileUtil::fileExistsAtSong(QString::number(id)) && QivDBUtil::isSong(id, -1); },
                     20000);
  }
  // The row of a story in the list.
  static int rowOf(SongListViewController* pane, const QString& id) {
    for (int i = 0; i < pane->songListArray.size(); ++i)
      if (pane->songListArray.at(i)->songId == id) return i;
    return -1;
  }
  static QStringList texts(QWidget* over) {
    QStringList out;
    for (ProgressHUD* hud : over->findChildren<ProgressHUD*>()) out << hud->labelText();
    return out;
  }
};
}  // namespace

// 晚安，小兔子 (one chapter) from its row of 最新故事: the popup's
// download button fetches it; then the popup turned to a related story by its
// cover fetches that one too.
TEST_F(CopyDownloadTest, ThePopupDownloadsTheStoryItShowsAndARelatedOne) {
  SongListViewController* pane = latestStories();
  ASSERT_TRUE(pane);
  const int at = rowOf(pane, "1010");
  ASSERT_GE(at, 0);
  ASSERT_FALSE(pane->songListArray.at(at)->downUrl.isEmpty()) << "the list's answer carries the address";
  SongInfoViewController* popup = openPopup(pane, at, QStringLiteral("晚安，小兔子"));
  ASSERT_TRUE(popup);
  ASSERT_TRUE(popup->downAllBtn->isVisible());
  tap(popup->downAllBtn);
  EXPECT_FALSE(texts(popup->view()).contains(QStringLiteral("该故事暂不支持下载")));
  EXPECT_TRUE(downloaded(1010)) << texts(popup->view()).join(' ').toStdString();

  // 相关 → the cover of 小星星的被子 (1011, one chapter, same category).
  popup->songRelateBtn->sendActionsForEvent();
  ASSERT_TRUE(waitUntil([&] { return !popup->relateSongsArray.isEmpty(); }, 10000));
  int index = -1;
  for (int i = 0; i < popup->relateSongsArray.size(); ++i)
    if (popup->relateSongsArray.at(i).toMap().value("audio_id").toString() == QLatin1String("1011")) index = i;
  ASSERT_GE(index, 0);
  auto* cover = popup->relateClosePanel->findChild<Button*>(QStringLiteral("relateCover%1").arg(index));
  ASSERT_TRUE(cover);
  cover->sendActionsForEvent();
  ASSERT_TRUE(showsStory(popup, QStringLiteral("小星星的被子")));
  ASSERT_FALSE(popup->currentSong->isMultichapter);
  // The first download's message has gone from over the popup.
  ASSERT_TRUE(waitUntil([&] { return !ProgressHUD::HUDForView(popup->view()) && popup->downAllBtn->isVisible(); }, 5000));
  tap(popup->downAllBtn);
  EXPECT_FALSE(texts(popup->view()).contains(QStringLiteral("该故事暂不支持下载")));
  EXPECT_TRUE(downloaded(1011)) << texts(popup->view()).join(' ').toStdString();
}

// The popup's play button plays 晚安，小兔子; the play panel's cover opens the
// now-playing view, whose download button fetches the playing story.
TEST_F(CopyDownloadTest, TheNowPlayingViewDownloadsThePlayingStory) {
  SongListViewController* pane = latestStories();
  ASSERT_TRUE(pane);
  SongInfoViewController* popup = openPopup(pane, rowOf(pane, "1010"), QStringLiteral("晚安，小兔子"));
  ASSERT_TRUE(popup);
  tap(popup->playAllBtn);
  SongViewController* engine = AppDelegate::shared()->songVC;
  ASSERT_TRUE(waitUntil([&] { return engine->currentSong && engine->currentSong->songId == QLatin1String("1010"); }, 10000));
  if (pane->presentedViewController()) pane->dismissViewControllerAnimated(false);
  ASSERT_TRUE(waitUntil([&] { return !pane->presentedViewController() && Animator::runningCount() == 0; }, 5000));
  // The first story with a text brings its hint over the screen; a tap beside
  // its corner takes it away.
  if (QWidget* hint = window->findChild<QWidget*>(QStringLiteral("lyricFirstShow")); hint && hint->isVisible()) {
    tapWindowAt(QPoint(600, 300));
    ASSERT_TRUE(waitUntil([&] { return !window->findChild<QWidget*>(QStringLiteral("lyricFirstShow")); }, 5000));
  }
  tap(engine->songPlayPanelView->songIconBtn);
  PlayViewController* nowPlaying = AppDelegate::shared()->playVC;
  ASSERT_TRUE(waitUntil([&] {
    return AppDelegate::shared()->isShowPlayView && nowPlaying->downButton->isVisible() && Animator::runningCount() == 0;
  }, 10000));
  ASSERT_EQ(nowPlaying->currentSong->songId, QLatin1String("1010"));
  tap(nowPlaying->downButton);
  EXPECT_FALSE(texts(nowPlaying->view()).contains(QStringLiteral("该故事暂不支持下载")));
  EXPECT_TRUE(downloaded(1010)) << texts(nowPlaying->view()).join(' ').toStdString();
}
