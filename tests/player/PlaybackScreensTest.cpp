// The playback screens over the engine: the queue badge, the playing list in
// its overlay, the now-playing view's action row and lyrics, the sleep-timer
// picker and the volume popover.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QTest>

#include "EngineTestSupport.h"
#include "app/AppDelegate.h"
#include "app/HomeViewController.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Reachability.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Popover.h"
#include "platform/ui/Slider.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/Window.h"
#include "player/PlayListCell.h"
#include "player/PlayModeTableViewController.h"
#include "player/PlayViewController.h"
#include "player/PlayingListController.h"
#include "player/SongLyricsView.h"
#include "player/SongPlayPanelView.h"
#include "player/VolumeViewController.h"
#include "store/QivConfigUtil.h"
#include "store/QivFileUtil.h"

namespace {

bool sameImage(const QPixmap& a, const QString& name) { return a.toImage() == UIImage::named(name).toImage(); }

QList<AudioPtr> storiesList(int n) {
  QList<AudioPtr> list;
  for (int i = 1; i <= n; ++i) {
    auto s = std::make_shared<Song>();
    s->sid = 1000 + i;
    s->songId = QString::number(1000 + i);
    s->name = QStringLiteral("S%1").arg(i);
    s->url = QStringLiteral("http://127.0.0.1:9/audio/%1.mp3").arg(1000 + i);
    list << s;
  }
  return list;
}

class PlaybackScreensTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    nowPlaying = new PlayViewController(AppDelegate::shared());
    nowPlaying->attachEngine(engine);
    nowPlaying->view();  // as after it first slid in
  }
  PlayingListController* list() const { return engine->playingListController; }
  PlayListCell* row(qint64 r) const {
    return static_cast<PlayListCell*>(list()->songListTableView->cellForRowAtIndexPath(IndexPath::forRow(r)));
  }
  // The root screen shown in a window, as the app shows it: the panel in its foot.
  static std::unique_ptr<Window> showRootScreen() {
    AppDelegate* hub = AppDelegate::shared();
    std::unique_ptr<Window> window(new Window());
    hub->window = window.get();
    hub->buildRootControllers();
    window->setRootViewController(hub->homeVC);
    window->makeKeyAndVisible();
    return window;
  }
  PlayViewController* nowPlaying = nullptr;
};

}  // namespace

TEST_F(PlaybackScreensTest, BadgeShowsTheQueueSizeWithItsFittedWidth) {
  struct Case {
    int queue;
    QString text;
  };
  for (const Case& c : {Case{7, "7"}, Case{120, "99+"}}) {
    engine->loadSceneAllSongs(storiesList(c.queue), storiesList(c.queue).first(), -4);
    EXPECT_EQ(engine->playlistSongs->text(), c.text);
    EXPECT_FALSE(engine->playlistSongsImg->isHidden());
    const int fitted = QFontMetrics(engine->playlistSongs->font()).horizontalAdvance(c.text);
    EXPECT_NEAR(engine->playlistSongsImg->width(), qMax(20, fitted + 14), 2) << c.queue;
    EXPECT_EQ(engine->playlistSongsImg->geometry().topLeft(), QPoint(20, -1));
  }
  engine->setPlaylistSongsCount(0);
  engine->updateSongsCountsLabelAdd(0);
  EXPECT_TRUE(engine->playlistSongsImg->isHidden());
}

TEST_F(PlaybackScreensTest, OverlayOpensOnlyWithAQueueAndClosesOnATouchOutsideTheList) {
  View* overlay = engine->playListPopover;
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->frame(), QRect(0, 0, 1024, 768));
  engine->playingListClick();
  EXPECT_TRUE(overlay->isHidden());
  EXPECT_EQ(messages.value(0), QStringLiteral("无故事播放哦，先挑选故事吧！"));

  engine->loadSceneAllSongs(storiesList(3), nullptr, -4);
  engine->playingListClick();
  EXPECT_FALSE(overlay->isHidden());
  EXPECT_EQ(analyticsLabels("enter_playing_list"), QStringList({"enter", "enter"}));
  // The list itself sits at (669, 118), 345 x 590; a touch on it keeps the overlay.
  EXPECT_EQ(list()->view()->mapTo(overlay, QPoint(0, 0)), QPoint(669, 118));
  QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(700, 300));
  EXPECT_FALSE(overlay->isHidden());
  QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(300, 300));
  EXPECT_TRUE(overlay->isHidden());
}

// The playing list's panel is drawn when the list first shows, at the pixels
// it takes, and shows its picture.
TEST_F(PlaybackScreensTest, TheListsPanelIsDrawnWhenTheListFirstShows) {
  ImageView* panel = nullptr;
  for (auto* v : list()->view()->findChildren<ImageView*>(QString(), Qt::FindDirectChildrenOnly))
    if (v->geometry() == list()->view()->rect()) panel = v;
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->image().isNull());
  engine->loadSceneAllSongs(storiesList(3), nullptr, -4);
  engine->playingListClick();
  ASSERT_FALSE(engine->playListPopover->isHidden());
  const QImage shown = panel->grab().toImage();
  const qreal scale = Window::pixelScaleOf(panel);
  const QSize natural = UIImage::naturalSize(QStringLiteral("playList_popover"));
  EXPECT_EQ(panel->image().size(), (QSizeF(natural) * scale).toSize());
  const QImage picture =
      UIImage::named(QStringLiteral("playList_popover"), natural, scale).toImage().convertToFormat(shown.format());
  for (const QPoint at : {QPoint(172, 30), QPoint(100, 300), QPoint(300, 560)}) {
    const QPoint px = (QPointF(at) * scale).toPoint();
    EXPECT_EQ(shown.pixelColor(px).name(), picture.pixelColor(px).name()) << at.x() << "," << at.y();
  }
}

TEST_F(PlaybackScreensTest, BookWithThreeChaptersGivesFourRowsAndATapPlaysAChapter) {
  SongPtr b = book(7, 3);
  b->time = QStringLiteral("30:00");
  for (const ChapterPtr& c : b->chapterSongs) c->time = QStringLiteral("10:00");
  QList<AudioPtr> queue{story(5, "Before"), b};
  for (const ChapterPtr& c : b->chapterSongs) queue << c;
  engine->loadSceneAllSongs(queue, b, -4);
  list()->view()->show();
  ASSERT_EQ(list()->showListArray.size(), 5);
  EXPECT_EQ(list()->resultArray.size(), 4);  // the book itself is not played

  const qreal heights[] = {70, 70, 55, 55, 55};
  for (int r = 0; r < 5; ++r)
    EXPECT_EQ(list()->heightForRowAtIndexPath(list()->songListTableView, IndexPath::forRow(r)), heights[r]) << r;
  PlayListCell* bookRow = row(1);
  ASSERT_NE(bookRow, nullptr);
  EXPECT_EQ(bookRow->chapterNumberLabel->text(), QStringLiteral("共3集"));
  EXPECT_TRUE(bookRow->timeLabel->isHidden());
  EXPECT_EQ(bookRow->selectionStyle(), TableViewCell::SelectionStyle::None);
  EXPECT_TRUE(bookRow->playIcon->image().isNull());  // a book row is never marked
  const QColor playing = QColor::fromRgbF(0, 0.63, 0.64);
  for (int r = 2; r <= 4; ++r) {
    EXPECT_EQ(row(r)->nameNumber->text(), QString::number(r - 1));
    EXPECT_TRUE(row(r)->iconView->isHidden());
    EXPECT_EQ(row(r)->timeLabel->text(), "10:00");
  }
  // The first chapter plays: its row, and only it, is marked.
  EXPECT_EQ(engine->currentSong->songId, b->chapterSongs.at(0)->songId);
  EXPECT_EQ(row(2)->nameLabel->textColor(), playing);
  EXPECT_FALSE(row(2)->playIcon->image().isNull());
  EXPECT_NE(row(3)->nameLabel->textColor(), playing);

  // A tap on the book does nothing but count; a tap on chapter 3 plays it.
  list()->didSelectRowAtIndexPath(list()->songListTableView, IndexPath::forRow(1));
  EXPECT_EQ(engine->currentSong->songId, b->chapterSongs.at(0)->songId);
  list()->didSelectRowAtIndexPath(list()->songListTableView, IndexPath::forRow(4));
  EXPECT_EQ(engine->currentSong->songId, b->chapterSongs.at(2)->songId);
  EXPECT_EQ(list()->index, 4);
  EXPECT_FALSE(list()->isManualScroll);  // the change that followed the tap used it up
  EXPECT_EQ(row(4)->nameLabel->textColor(), playing);
  EXPECT_NE(row(2)->nameLabel->textColor(), playing);
  EXPECT_EQ(analyticsLabels("audio_play"), QStringList({"playlist", "playlist"}));
  EXPECT_EQ(analyticsLabels("audio_click"), QStringList{"play_list"});
}

TEST_F(PlaybackScreensTest, ClearingEmptiesQueueBadgePanelAndSavedList) {
  const QList<AudioPtr> four = storiesList(4);
  engine->loadSceneAllSongs(four, four.first(), -4);
  ASSERT_NE(engine->currentSong, nullptr);
  AppDelegate::shared()->savePlayListToFile();
  Dispatch::waitForGlobal();
  ASSERT_TRUE(AppDelegate::readObjectsFromFileNamed("playlist.tmp")->toMap().contains("playlist"));
  engine->toShowPlayView();
  ASSERT_TRUE(AppDelegate::shared()->isShowPlayView);
  int changed = 0;
  NotificationCenter::defaultCenter().addObserver(list(), Notifications::PlayListChanged, [&](const Notification&) { ++changed; });

  // "取消" leaves everything as it was.
  list()->clearPlayList();
  ASSERT_EQ(AlertView::visibleAlerts().size(), 1);
  AlertView* ask = AlertView::visibleAlerts().first();
  EXPECT_EQ(ask->title(), QStringLiteral("清空播放列表"));
  ask->dismissWithClickedButtonIndex(0, false);
  EXPECT_EQ(engine->songsData.size(), 4);
  EXPECT_EQ(changed, 0);

  list()->clearPlayList();
  AlertView::visibleAlerts().last()->dismissWithClickedButtonIndex(1, false);
  EXPECT_TRUE(engine->songsData.isEmpty());
  EXPECT_TRUE(engine->playListArray.isEmpty());
  EXPECT_EQ(engine->currentSong, nullptr);
  EXPECT_EQ(list()->songListTableView->numberOfRowsInSection(0), 0);
  EXPECT_TRUE(engine->playlistSongsImg->isHidden());
  EXPECT_EQ(engine->playlistSongsCount, 0);
  EXPECT_EQ(engine->songPlayPanelView->songName->text(), "BrevinWenlo");
  EXPECT_TRUE(engine->songPlayPanelView->lyric->isHidden());
  EXPECT_FALSE(AppDelegate::shared()->isShowPlayView);
  EXPECT_EQ(changed, 1);
  Dispatch::waitForGlobal();
  const QVariantMap saved = AppDelegate::readObjectsFromFileNamed("playlist.tmp")->toMap();
  EXPECT_TRUE(saved.value("playlist").toList().isEmpty());
  EXPECT_FALSE(saved.contains("playingsong"));
  // The list button no longer opens the overlay.
  engine->playingListClick();
  EXPECT_TRUE(engine->playListPopover->isHidden());
}

// The playing list's 清空 while the next story loads (its alert opened
// before, answered during the load), all taps through the shown window: the
// spinner over the cover stops with the queue, over the placeholder cover.
TEST_F(PlaybackScreensTest, ClearingWhileTheNextStoryLoadsStopsTheSpinner) {
  AppDelegate* hub = AppDelegate::shared();
  const std::unique_ptr<Window> window = showRootScreen();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  const auto tap = [&](QWidget* w) {
    ASSERT_TRUE(w && w->isVisible());
    const QPoint at = w->mapTo(window.get(), w->rect().center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      window->windowHandle()->mapFromGlobal(window->mapToGlobal(at)));
  };
  const QList<AudioPtr> queue = storiesList(3);
  engine->loadSceneAllSongs(queue, queue.first(), -4);
  ready(60);
  player()->current = 5;
  engine->updatePlayProgress();
  ASSERT_FALSE(engine->activty->isAnimating());

  tap(engine->songPlayPanelView->playListButton);
  ASSERT_FALSE(engine->playListPopover->isHidden());
  tap(list()->clearButton);
  ASSERT_EQ(AlertView::visibleAlerts().size(), 1);
  AlertView* ask = AlertView::visibleAlerts().first();
  // The next story begins to load while the alert is open.
  engine->nextSong();
  ASSERT_EQ(engine->currentSong->name, "S2");
  ASSERT_TRUE(engine->activty->isAnimating());
  Button* clear = nullptr;
  for (Button* b : ask->findChildren<Button*>())
    if (b->titleForState(Button::Normal) == QStringLiteral("清空")) clear = b;
  tap(clear);
  ASSERT_TRUE(engine->songsData.isEmpty());
  EXPECT_FALSE(engine->activty->isAnimating());
  EXPECT_FALSE(engine->activty->isVisible());
  EXPECT_EQ(engine->songPlayPanelView->songName->text(), "BrevinWenlo");
  // What the player might still tell of the story it was loading changes
  // nothing.
  player()->becomeReady(60);
  engine->updatePlayProgress();
  QTest::qWait(100);
  EXPECT_FALSE(engine->activty->isAnimating());
  hub->window = nullptr;
}

TEST_F(PlaybackScreensTest, ActionRowFollowsTheFeatureSwitch) {
  const SongPtr three = story(3, "Three");
  engine->loadSceneAllSongs({three}, three, -4);
  struct Row {
    bool on;
    int fav, down, share;
  };
  for (const Row& r : {Row{false, 348, -1, -1}, Row{true, 256, 348, 716}}) {
    QivConfigUtil::setSettingMoreSwitch(r.on);
    NotificationCenter::defaultCenter().post(Notifications::PlayRemoteSwitch);
    EXPECT_EQ(nowPlaying->favButton->x(), r.fav) << r.on;
    EXPECT_EQ(nowPlaying->inforButton->x(), 440);
    EXPECT_EQ(nowPlaying->addSongToScenesBtn->x(), 532);
    EXPECT_EQ(nowPlaying->commentBtn->x(), 624);
    EXPECT_EQ(nowPlaying->downButton->isHidden(), r.down < 0) << r.on;
    EXPECT_EQ(nowPlaying->shareButton->isHidden(), r.share < 0) << r.on;
    if (r.down >= 0) EXPECT_EQ(nowPlaying->downButton->x(), r.down);
    if (r.share >= 0) EXPECT_EQ(nowPlaying->shareButton->x(), r.share);
    EXPECT_EQ(nowPlaying->favButton->y(), PlayViewController::kActionRowY);
  }
  // A story whose rights forbid downloads never offers the button.
  SongPtr locked = story(4, "Locked");
  locked->isDisallowDownload = true;
  engine->loadSceneAllSongs({locked}, locked, -4);
  EXPECT_TRUE(nowPlaying->downButton->isHidden());
  EXPECT_FALSE(nowPlaying->shareButton->isHidden());
}

TEST(SongLyricsView, HighlightsTheRowThatBracketsThePosition) {
  SongLyricsView lyrics(QRectF(0, 0, 438, 556));
  lyrics.initLRC("[ti:Title]\n[00:00.00]zero\n[00:10.00]ten\n[00:20.00]twenty\n");
  ASSERT_TRUE(lyrics.lyricsMove);
  ASSERT_EQ(lyrics.rowCount(), 3);
  EXPECT_TRUE(lyrics.lyricsLabel->isHidden());
  const std::pair<float, qint64> cases[] = {{5, 0}, {10, 0}, {15, 1}, {20, 1}, {20.5f, 2}, {3, 0}};
  for (const auto& [t, expected] : cases) {
    lyrics.displaySondWord(t);
    EXPECT_EQ(lyrics.lrcLineNumber, expected) << t;
    EXPECT_EQ(lyrics.lrcTableView->indexPathForSelectedRow().row, expected) << t;
  }
  // A plain text keeps its "\r" and its empty lines are 10 points high.
  lyrics.initLRC("first line\r\n\r\nthird\r\n");
  EXPECT_FALSE(lyrics.lyricsMove);
  EXPECT_EQ(lyrics.rowText(0), "first line\r");
  EXPECT_EQ(lyrics.rowHeight(1), 10);
  EXPECT_NEAR(lyrics.rowHeight(0), QFontMetrics(UIFont::systemFont(21)).height() + 10, 1);
  lyrics.displaySondWord(100);  // plain text does not follow the position
  EXPECT_EQ(lyrics.lrcLineNumber, 0);
}

TEST_F(PlaybackScreensTest, ANewItemNeverShowsThePreviousItemsLines) {
  SongPtr first = story(11, "With lyrics");
  first->hasLyrics = true;
  SongViewController::saveLyrics("[00:01.00]Alpha line\n[00:05.00]Beta line\n", first->songId);
  engine->loadSceneAllSongs({first}, first, -4);
  SongLyricsView* lyrics = nowPlaying->songLyricsView;
  ASSERT_EQ(lyrics->rowCount(), 2);
  EXPECT_EQ(lyrics->rowText(0), "Alpha line");
  EXPECT_TRUE(nowPlaying->showLyric);

  // Offline, a story whose text is neither stored nor cached: the failure
  // label, and no row of the story before.
  Reachability::setStatusOverride(Reachability::Status::NotReachable);
  SongPtr second = story(12, "Offline");
  second->hasLyrics = true;
  engine->loadSceneAllSongs({second}, second, -4);
  EXPECT_EQ(nowPlaying->currentSong->songId, "12");
  EXPECT_EQ(lyrics->rowCount(), 0);
  EXPECT_FALSE(lyrics->lyricsLabel->isHidden());
  EXPECT_EQ(lyrics->lyricsLabel->text(), QString::fromUtf8(SongLyricsView::kFailedText));

  // An item without a text takes the lyrics view away and hides its button.
  const SongPtr plain = story(13, "Plain");
  engine->loadSceneAllSongs({plain}, plain, -4);
  EXPECT_FALSE(nowPlaying->showLyric);
  EXPECT_TRUE(nowPlaying->lyricButton->isHidden());
  EXPECT_EQ(lyrics->rowCount(), 0);
}

// The now-playing view is made when it first slides in, not with the engine;
// it then shows the item and the text that arrived before.
TEST_F(PlaybackScreensTest, TheNowPlayingViewIsMadeWhenItFirstSlidesInWithWhatCameBefore) {
  auto* late = new PlayViewController(AppDelegate::shared());
  late->attachEngine(engine);
  EXPECT_FALSE(late->isViewLoaded());
  SongPtr first = story(21, "Sung");
  first->hasLyrics = true;
  SongViewController::saveLyrics("[00:01.00]Alpha line\n[00:05.00]Beta line\n", first->songId);
  engine->loadSceneAllSongs({first}, first, -4);
  EXPECT_FALSE(late->isViewLoaded());

  engine->songPlayPanelView->songIconBtn->sendActionsForEvent();
  ASSERT_TRUE(late->isViewLoaded());
  EXPECT_EQ(late->songNameLabel->text(), QStringLiteral("Sung"));
  ASSERT_EQ(late->songLyricsView->rowCount(), 2);
  EXPECT_EQ(late->songLyricsView->rowText(0), "Alpha line");
  EXPECT_TRUE(late->showLyric);
}

// The playing row keeps its colour while paused, but its waveform shows only
// while the item plays: the play panel's button pauses and plays again.
TEST_F(PlaybackScreensTest, PlayingRowsWaveformShowsOnlyWhilePlaying) {
  const QList<AudioPtr> queue = storiesList(3);
  engine->loadSceneAllSongs(queue, queue.at(1), -4);
  list()->view()->show();
  ready(60);
  const QColor playing = QColor::fromRgbF(0, 0.63, 0.64);
  ASSERT_TRUE(engine->isPlay);
  EXPECT_TRUE(sameImage(row(1)->playIcon->image(), "scene_play_selected"));
  Button* playButton = engine->songPlayPanelView->playButton;
  playButton->sendActionsForEvent();  // pause
  ASSERT_FALSE(engine->isPlay);
  EXPECT_TRUE(row(1)->playIcon->image().isNull());
  EXPECT_EQ(row(1)->nameLabel->textColor(), playing);
  playButton->sendActionsForEvent();  // play on
  ASSERT_TRUE(engine->isPlay);
  EXPECT_TRUE(sameImage(row(1)->playIcon->image(), "scene_play_selected"));
  EXPECT_TRUE(row(0)->playIcon->image().isNull());
}

TEST_F(PlaybackScreensTest, SleepPickerSendsItsRowAndMarksTheEnginesSetting) {
  auto markedText = [this] {
    PlayModeTableViewController* picker = engine->playModeVC;
    TableViewCell* cell = picker->playModeTableView->cellForRowAtIndexPath(IndexPath::forRow(picker->selectIndex));
    Label* text = cell ? cell->findChild<Label*>("selectedRowText") : nullptr;
    return text ? text->text() : QString();
  };
  engine->changeTimeQuantity();
  PlayModeTableViewController* picker = engine->playModeVC;
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->cellHeight, 45);
  EXPECT_EQ(picker->playModelList.size(), 10);
  EXPECT_EQ(markedText(), QStringLiteral("一直放，不限时"));
  ASSERT_TRUE(engine->popover);
  EXPECT_EQ(engine->popover->popoverContentSize(), QSize(290, 514));

  picker->didSelectRowAtIndexPath(picker->playModeTableView, IndexPath::forRow(7));
  EXPECT_EQ(engine->timeQuantity, 7);  // 30 minutes
  EXPECT_FALSE(engine->popover && engine->popover->isPopoverVisible());
  engine->changeTimeQuantity();
  EXPECT_EQ(engine->playModeVC, picker);  // kept between openings
  EXPECT_EQ(markedText(), QStringLiteral("30分钟"));

  // Once the timer has run out the engine plays on without limit, and the
  // picker says so.
  engine->statPlayTimeInterval -= 31 * 60;
  engine->updateTimingTipsLabel();
  EXPECT_EQ(engine->timeQuantity, 0);
  engine->popover->dismissPopoverAnimated(false);
  engine->changeTimeQuantity();
  EXPECT_EQ(markedText(), QStringLiteral("一直放，不限时"));
}

namespace {

// First and last column of the sleep-timer button where its clock and where
// its text are drawn. The clock is what lies on the white pill with the text
// taken away (in the middle rows, clear of the pill's outline); the text is
// what the text changes.
struct Extent {
  int first = -1, last = -1;
  void add(int x) {
    if (first < 0) first = x;
    last = x;
  }
};
struct ClockAndText {
  Extent clock, text;
};
ClockAndText clockAndText(Button* button) {
  const QString title = button->titleForState(Button::Normal);
  const QImage shown = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
  button->setTitle(QString());
  const QImage bare = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
  button->setTitle(title);
  ClockAndText out;
  const qreal scale = qreal(shown.width()) / button->width();
  const int edge = qCeil(3 * scale), middle = shown.height() / 2, rows = qFloor(4 * scale);
  for (int x = 0; x < shown.width(); ++x) {
    bool clock = false, text = false;
    for (int y = 0; y < shown.height(); ++y) {
      text = text || shown.pixel(x, y) != bare.pixel(x, y);
      const bool inside = x >= edge && x < shown.width() - edge && qAbs(y - middle) <= rows;
      clock = clock || (inside && bare.pixelColor(x, y).red() < 200);
    }
    if (clock) out.clock.add(x);
    if (text) out.text.add(x);
  }
  return out;
}

}  // namespace

TEST_F(PlaybackScreensTest, SleepButtonTextStartsRightOfItsClockForEveryChoice) {
  // The panel in the root screen's foot, as the app shows it.
  AppDelegate* hub = AppDelegate::shared();
  const std::unique_ptr<Window> window = showRootScreen();
  Button* button = engine->songPlayPanelView->timeQuantityButton;
  ASSERT_TRUE(button->isVisible());
  const QList<AudioPtr> queue = storiesList(3);
  engine->loadSceneAllSongs(queue, queue.first(), -4);

  const int rows[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
  for (int row : rows) {
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    PlayModeTableViewController* picker = engine->playModeVC;
    ASSERT_TRUE(picker && engine->popover && engine->popover->isPopoverVisible()) << row;
    TableViewCell* cell = picker->playModeTableView->cellForRowAtIndexPath(IndexPath::forRow(row));
    ASSERT_NE(cell, nullptr) << row;
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    ASSERT_EQ(engine->timeQuantity, row);
    ASSERT_TRUE(waitUntil([&] { return !engine->popover || !engine->popover->isPopoverVisible(); })) << row;

    const QString title = button->titleForState(Button::Normal);
    EXPECT_EQ(title, SongViewController::timeQuantityTitle(row));
    const ClockAndText drawn = clockAndText(button);
    const qreal scale = qreal(button->grab().width()) / button->width();
    ASSERT_GE(drawn.clock.first, 0) << title.toStdString();
    ASSERT_GE(drawn.text.first, 0) << title.toStdString();
    // The clock keeps its shape (15 points wide, from 6), the text begins
    // after it and ends inside the button.
    EXPECT_GE(drawn.clock.last - drawn.clock.first + 1, 12 * scale) << title.toStdString();
    EXPECT_NEAR(drawn.clock.first, 6 * scale, 2 * scale) << title.toStdString();
    EXPECT_GT(drawn.text.first, drawn.clock.last + scale) << title.toStdString();
    EXPECT_LT(drawn.text.last, button->grab().width() - 3 * scale) << title.toStdString();
  }
  // The count going down as a story ends keeps the clock clear too.
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  TableViewCell* three = engine->playModeVC->playModeTableView->cellForRowAtIndexPath(IndexPath::forRow(2));
  ASSERT_NE(three, nullptr);
  QTest::mouseClick(three, Qt::LeftButton, {}, three->rect().center());
  ready(60);
  player()->reachEnd();
  ASSERT_EQ(button->titleForState(Button::Normal), QString::fromUtf8("还剩2首"));
  const ClockAndText counted = clockAndText(button);
  EXPECT_GT(counted.text.first, counted.clock.last + 1);
  hub->window = nullptr;
}

TEST_F(PlaybackScreensTest, VolumeSliderSetsTheVolumeAndTheButtonPicture) {
  AudioSession::sharedInstance()->setOutputVolume(0.6f);
  engine->changeVolume();
  VolumeViewController* volume = engine->volumeVC;
  ASSERT_NE(volume, nullptr);
  ASSERT_TRUE(volume->volumeSlider);
  EXPECT_FLOAT_EQ(volume->volumeSlider->value(), 0.6f);
  EXPECT_EQ(engine->popover->popoverContentSize(), QSize(60, 150));
  Button* button = engine->songPlayPanelView->volumeButton;
  // Upright: a touch near the bottom is near 0, the very bottom is 0.
  Slider* slider = volume->volumeSlider;
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(30, slider->height() - 1));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(30, slider->height() - 1));
  EXPECT_FLOAT_EQ(AudioSession::sharedInstance()->outputVolume(), 0.0f);
  EXPECT_TRUE(sameImage(button->backgroundImageForState(Button::Normal), "playPanel_btn_volume0"));
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(30, 2));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(30, 2));
  EXPECT_FLOAT_EQ(AudioSession::sharedInstance()->outputVolume(), 1.0f);
  EXPECT_TRUE(sameImage(button->backgroundImageForState(Button::Normal), "playPanel_btn_volume"));
  // Headphones in or out: the slider shows the volume, the picture stays.
  AudioSession::sharedInstance()->setOutputVolume(0.25f);
  NotificationCenter::defaultCenter().post(Notifications::changeVolumePhone);
  EXPECT_FLOAT_EQ(slider->value(), 0.25f);
  EXPECT_TRUE(sameImage(button->backgroundImageForState(Button::Normal), "playPanel_btn_volume"));
}

TEST_F(PlaybackScreensTest, ChaptersShowTheirStoredTextsOneAfterAnother) {
  SongPtr b = book(9, 3);
  QList<AudioPtr> queue{b};
  for (const ChapterPtr& c : b->chapterSongs) {
    c->hasLyrics = true;
    SongViewController::saveLyrics(QStringLiteral("[ti:x]\n%1\nsecond line\n").arg(c->name), c->songId);
    queue << c;
  }
  engine->loadSceneAllSongs(queue, b, -4);
  SongLyricsView* lyrics = nowPlaying->songLyricsView;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(nowPlaying->currentSong->songId, b->chapterSongs.at(i)->songId);
    EXPECT_TRUE(lyrics->lyricsLabel->isHidden()) << i;
    EXPECT_EQ(lyrics->rowText(1), b->chapterSongs.at(i)->name) << i;
    ready(6);
    player()->reachEnd();
  }
}
