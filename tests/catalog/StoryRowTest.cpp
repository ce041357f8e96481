// The shared story row: how it is filled for each case, and what its
// buttons do (play rule, favourite switch, download, delete).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "SongInfoFixture.h"
#include "app/AppDelegate.h"
#include "download/ChapterDownloadController.h"
#include "UserInput.h"
#include "download/Downloader.h"
#include "lists/AddSongToScenesController.h"
#include "model/PurchaseGoods.h"
#include "platform/NotificationCenter.h"
#include "platform/services/Analytics.h"
#include "platform/sql/SqlDatabase.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toast.h"
#include "platform/ui/UIImage.h"
#include "player/SongPlayPanelView.h"
#include "player/SongViewController.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"
#include "store/WLDBManager.h"
#include "views/SceneSongCell.h"
#include "views/cellPanel.h"
#include "TestFiles.h"

namespace {

bool shows(Button* b, const char* image) {
  return b && b->currentImage().cacheKey() == UIImage::named(QString::fromLatin1(image)).cacheKey();
}

SongPtr single(qint64 id) {
  auto s = std::make_shared<Song>();
  s->sid = id;
  s->songId = QString::number(id);
  s->name = QStringLiteral("小熊的月亮船%1").arg(id);
  s->ageLabel = QStringLiteral("3-6岁");
  s->filesizeLabel = QStringLiteral("2.4M");
  s->diggup_times = 321;
  s->playingCount = QStringLiteral("57");
  s->url = QStringLiteral("/files/audio/%1.mp3").arg(id);
  return s;
}

// The owner of the rows: records the plays and presents from the root.
class Owner : public SceneCellDelegate {
 public:
  explicit Owner(ViewController* presenter) : presenter_(presenter) {}
  ViewController* getSuperViewController() override { return presenter_; }
  void playSong(const AudioPtr& song, qint64 cellType) override { played << qMakePair(song, cellType); }
  QList<QPair<AudioPtr, qint64>> played;

 private:
  ViewController* presenter_;
};

class StoryRowTest : public SongInfoTest {
 protected:
  void SetUp() override {
    SongInfoTest::SetUp();
    QivConfigUtil::setSettingMoreSwitch(true);
    owner = std::make_unique<Owner>(root);
  }
  void TearDown() override {
    rows.clear();
    owner.reset();
    SongInfoTest::TearDown();
  }
  SceneSongCell* row(qint64 kind) {
    auto* r = new SceneSongCell(TableViewCell::Style::Default, kind, QStringLiteral("SongCell"), root->view());
    r->setGeometry(0, 0, 820, 114);
    r->setDelegate(owner.get());
    r->show();
    rows.emplace_back(r);
    return r;
  }
  std::unique_ptr<Owner> owner;
  std::vector<std::unique_ptr<SceneSongCell>> rows;
};

}  // namespace

// What each kind of row is built with.
TEST_F(StoryRowTest, KindCodesFixLayoutViewNameAndUsageLabel) {
  struct Case {
    qint64 kind;
    const char* viewName;
    const char* usageLabel;
    bool like, listener, age, extra, download, panel, deleteInPanel;
  };
  const Case cases[] = {
      {-1, "my_downloaded_view", "downloaded", false, false, true, true, false, true, true},
      {-2, "my_latest_play_view", "latestPlay", false, false, true, true, true, true, false},
      {-3, "favirate_view", "fav", true, false, true, false, true, true, false},
      {-4, "scene_list_view", "scene", true, false, true, false, true, true, false},
      {-5, "store_list_view", "store", true, false, true, false, true, true, false},
      {-9, "cloudstory_view", "cloudstory", false, false, true, false, true, true, false},
      {-10, "unkown", "sameageplay", false, true, false, false, true, true, false},
      {-11, "unkown", "", false, false, true, false, false, false, false},
      {7, "unkown", "", false, false, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    SceneSongCell* r = row(c.kind);
    EXPECT_EQ(r->getCurrentViewFromCellType(), QString::fromLatin1(c.viewName)) << c.kind;
    EXPECT_EQ(r->UMEventStr, QString::fromLatin1(c.usageLabel)) << c.kind;
    EXPECT_EQ(r->favLabel != nullptr, c.like) << c.kind;
    EXPECT_EQ(r->sameAgePlayLabel != nullptr, c.listener) << c.kind;
    EXPECT_EQ(r->ageLabel->isVisibleTo(r), c.age) << c.kind;
    EXPECT_EQ(r->optionalInfoLabel != nullptr, c.extra) << c.kind;
    EXPECT_EQ(r->downloadBtn != nullptr, c.download) << c.kind;
    EXPECT_EQ(r->moreButtonView != nullptr, c.panel) << c.kind;
    EXPECT_EQ(r->deleteBtn != nullptr, c.deleteInPanel) << c.kind;
    if (c.panel) {
      // The panel waits beyond the right edge; the toggle lies above it.
      EXPECT_EQ(r->moreButtonView->geometry(), QRect(820, 0, 210, 114)) << c.kind;
      const QObjectList kids = r->contentView()->children();
      EXPECT_GT(kids.indexOf(r->showMoreBtn), kids.indexOf(r->moreButtonView)) << c.kind;
    }
  }
  // -10 moves the chapter line up into the hidden age line's place.
  EXPECT_EQ(row(-10)->taxonomyLabel->y(), 40);  // 39.5, whole points
  // The downloaded list has its add button where the others download.
  EXPECT_EQ(row(-1)->addToListBtn->geometry(), QRect(625, 0, 45, 114));
  // With the feature switch off when a row is built, it never downloads.
  QivConfigUtil::setSettingMoreSwitch(false);
  SceneSongCell* r = row(-4);
  QivConfigUtil::setSettingMoreSwitch(true);
  r->setSongData(single(1), nullptr, -4, 0);
  EXPECT_FALSE(r->downloadBtn->isVisibleTo(r));
}

// The fill cases: resume chapter, chapter count, likes, listeners, playing
// mark, favourite, download image and mark (a missing file included), and
// the bought-story record.
TEST_F(StoryRowTest, FillCases) {
  struct Case {
    const char* name;
    qint64 kind;
    std::function<SongPtr()> story;
    const char* extra;     // nullptr: the row has no extra line
    const char* chapters;
    int countY;            // like line (or listener line for -10)
    const char* download;  // download button picture
    qint64 mark;
    bool playing;
    bool favourite;
  };
  const QList<Case> cases = {
      {"book with a saved position", -2,
       [] {
         SongPtr b = book(501, 12);
         QivDBUtil::savePlayProgressForSong(501, 3, 0.4f);
         return b;
       },
       "续播第3集", "共12集", 0, "scene_download", -3, false, false},
      {"book without a position", -2, [] { return book(502, 12); }, "", "共12集", 0, "scene_download", -3, false,
       false},
      {"single story in the downloaded list, file on disk", -1,
       [] {
         SongPtr s = single(503);
         QivDBUtil::addSong(s, -1);
         touchFile(QivFileUtil::filePathAtSong(s->songId));
         return s;
       },
       "2.4M", "", 0, nullptr, 0, false, false},
      {"single story recently played", -2, [] { return single(504); }, "", "", 0, "scene_download", -3, false, false},
      {"like line of a book", -4, [] { return book(505, 4); }, nullptr, "共4集", 87, "scene_download", -3, false,
       false},
      {"like line of a single story", -4, [] { return single(506); }, nullptr, "", 67, "scene_download", -3, false,
       false},
      {"listener line of a book", -10, [] { return book(507, 4); }, nullptr, "共4集", 67, "scene_download", -3, false,
       false},
      {"listener line of a single story", -10, [] { return single(508); }, nullptr, "", 47, "scene_download", -3,
       false, false},
      {"linked as downloaded but its file is missing", -4,
       [] {
         SongPtr s = single(509);
         QivDBUtil::addSong(s, -1);
         return s;
       },
       nullptr, "", 67, "scene_download", -3, false, false},
      {"downloading, though also linked as downloaded", -4,
       [] {
         SongPtr s = single(510);
         QivDBUtil::addSong(s, -1);
         touchFile(QivFileUtil::filePathAtSong(s->songId));
         Downloader::initWithDownloadSong(s);
         return s;
       },
       nullptr, "", 67, "scene_downloading", -1, false, false},
      {"every chapter of a book downloaded", -4,
       [] {
         SongPtr b = book(511, 2);
         QivDBUtil::addSong(b);
         QivDBUtil::addChapterList(b->chapterSongs);
         for (const ChapterPtr& c : b->chapterSongs) QivDBUtil::insertAtFolderID(-7, c->sid);
         return b;
       },
       nullptr, "共2集", 87, "scene_downloaded", 0, false, false},
      {"the rights holder forbids downloads", -4,
       [] {
         SongPtr s = single(512);
         s->isDisallowDownload = true;
         return s;
       },
       // Not the downloaded picture: nothing of it is on the device.
       nullptr, "", 67, "scene_download_disallowed", -3, false, false},
      {"playing and a favourite", -4,
       [this] {
         SongPtr s = single(513);
         QivDBUtil::addSong(s, -4);
         engine->loadSceneAllSongs({s}, s, -4);
         return s;
       },
       nullptr, "", 67, "scene_download", -3, true, true},
  };
  SceneSongCell* reused = nullptr;
  for (const Case& c : cases) {
    SongPtr story = c.story();
    // One row per kind, reused like a table does: marks never linger.
    SceneSongCell* r = reused && reused->UMEventStr == SceneSongCell::usageLabelForCellType(c.kind) ? reused : row(c.kind);
    reused = r;
    r->setSongData(story, nullptr, c.kind, 3);
    EXPECT_EQ(r->nameLabel->text(), story->name) << c.name;
    if (c.extra) EXPECT_EQ(r->optionalInfoLabel->text(), QString::fromUtf8(c.extra)) << c.name;
    else EXPECT_EQ(r->optionalInfoLabel, nullptr) << c.name;
    EXPECT_EQ(r->taxonomyLabel->text(), QString::fromUtf8(c.chapters)) << c.name;
    if (r->favLabel) {
      EXPECT_EQ(r->favLabel->y(), c.countY) << c.name;
      EXPECT_EQ(r->favLabel->text(), QString::number(story->diggup_times)) << c.name;
    }
    if (r->sameAgePlayLabel) {
      EXPECT_EQ(r->sameAgePlayLabel->y(), c.countY) << c.name;
      EXPECT_EQ(r->sameAgePlayLabel->text(), story->playingCount + QStringLiteral("人正在听")) << c.name;
    }
    if (c.download) EXPECT_TRUE(shows(r->downloadBtn, c.download)) << c.name;
    EXPECT_EQ(r->songState(), c.mark) << c.name;
    EXPECT_EQ(r->songStateImage->isVisibleTo(r), c.mark != -3) << c.name;
    EXPECT_EQ(r->nameLabel->x(), c.mark != -3 ? 152 : 130) << c.name;
    EXPECT_EQ(r->playBtn->isSelected(), c.playing) << c.name;
    EXPECT_TRUE(shows(r->playBtn, c.playing ? "scene_play_selected" : "scene_play_nomal")) << c.name;
    EXPECT_TRUE(shows(r->favBtn, c.favourite ? "scene_fav" : "scene_unFav")) << c.name;
    EXPECT_EQ(r->rowNumber, 3) << c.name;
    EXPECT_EQ(r->moreButtonView->tag(), 3) << c.name;
    AppDelegate::shared()->downloadRegistry().clear();
  }

  // A bought-story record: the buyer on the age line, the payment time on
  // the chapter line.
  auto goods = std::make_shared<PurchaseGoods>();
  goods->song = single(520);
  goods->buyerId = QStringLiteral("80017");
  goods->lastPayTime = QStringLiteral("2026-11-30 20:15:00");
  SceneSongCell* bought = row(-9);
  bought->setPurchaseGoodsData(goods, nullptr, -9, 0);
  EXPECT_EQ(bought->song, goods->song);
  EXPECT_EQ(bought->ageLabel->text(), QStringLiteral("TavikID:80017"));
  EXPECT_EQ(bought->taxonomyLabel->text(), QStringLiteral("2026-11-30 20:15:00"));
  EXPECT_EQ(bought->nameLabel->text(), goods->song->name);

  // The mark moves the name line once, whatever the order of marks.
  SceneSongCell* r = row(-4);
  r->setSongData(single(530), nullptr, -4, 0);
  r->changeSongState(0);
  r->changeSongState(-1);
  EXPECT_EQ(r->nameLabel->x(), 152);
  r->changeSongState(7);
  EXPECT_EQ(r->songState(), -1);
  r->changeSongState(-3);
  EXPECT_EQ(r->nameLabel->x(), 130);
}

// Play: the story in the player does nothing; off Wi-Fi only a downloaded
// story plays; a played row marks itself and tells its owner.
TEST_F(StoryRowTest, PlayRule) {
  SongPtr s = single(601);
  SceneSongCell* r = row(-4);
  r->setSongData(s, nullptr, -4, 0);

  setNetwork(Reachability::Status::ReachableViaWWAN);
  r->playBtn->sendActionsForEvent();
  EXPECT_TRUE(owner->played.isEmpty());
  EXPECT_FALSE(r->playBtn->isSelected());
  EXPECT_EQ(Toast::currentText(r->window()), QStringLiteral("似乎已断开与互联网的连接"));
  EXPECT_EQ(analyticsLabels("audio_play"), QStringList{"scene"});
  EXPECT_TRUE(serverEvents("click_play").isEmpty());

  // A downloaded story plays off Wi-Fi.
  QivDBUtil::addSong(s, -1);
  r->playBtn->sendActionsForEvent();
  ASSERT_EQ(owner->played.size(), 1);
  EXPECT_EQ(owner->played.first().first, s);
  EXPECT_EQ(owner->played.first().second, -4);
  EXPECT_TRUE(r->playBtn->isSelected());
  EXPECT_TRUE(shows(r->playBtn, "scene_play_selected"));
  EXPECT_FALSE(r->playBtn->adjustsImageWhenHighlighted());
  ASSERT_TRUE(waitUntil([&] { return !serverEvents("click_play").isEmpty(); }, 10000));
  EXPECT_EQ(serverEvents("click_play"), QStringList{"scene_list_view/601"});

  // The row of a category of downloaded stories plays with -8.
  setNetwork(Reachability::Status::ReachableViaWiFi);
  SceneSongCell* own = row(-1);
  own->listType = -5;
  own->setSongData(single(602), nullptr, -1, 0);
  own->playBtn->sendActionsForEvent();
  EXPECT_EQ(owner->played.last().second, -8);

  // The story in the player: the usage event and nothing else.
  engine->loadSceneAllSongs({s}, s, -4);
  owner->played.clear();
  r->playBtn->sendActionsForEvent();
  EXPECT_TRUE(owner->played.isEmpty());
  EXPECT_EQ(analyticsLabels("audio_play").size(), 4);
}

// The row of the story in the player shows the waveform while it plays and
// the play picture while it is paused; the row follows the play panel.
TEST_F(StoryRowTest, WaveformOnlyWhileTheRowsStoryPlays) {
  SongPtr s = single(611), other = single(612);
  SceneSongCell* r = row(-4);
  r->setSongData(s, nullptr, -4, 0);
  SceneSongCell* o = row(-4);
  o->setSongData(other, nullptr, -4, 0);
  EXPECT_TRUE(shows(r->playBtn, "scene_play_nomal"));
  engine->loadSceneAllSongs({s, other}, s, -4);
  ASSERT_TRUE(engine->isPlay);
  EXPECT_TRUE(shows(r->playBtn, "scene_play_selected"));
  EXPECT_TRUE(r->playBtn->isSelected());
  Button* panelPlay = engine->songPlayPanelView->playButton;
  panelPlay->sendActionsForEvent();  // pause
  ASSERT_FALSE(engine->isPlay);
  EXPECT_TRUE(shows(r->playBtn, "scene_play_nomal"));
  EXPECT_FALSE(r->playBtn->isSelected());
  panelPlay->sendActionsForEvent();  // play on
  EXPECT_TRUE(shows(r->playBtn, "scene_play_selected"));
  EXPECT_TRUE(shows(o->playBtn, "scene_play_nomal"));
}

// The favourite switch changes the store off the main thread; then the play
// panel, the statistics, the toast and the two notices, in this order.
TEST_F(StoryRowTest, FavouriteSwitchChangesTheStoreThenTellsInOrder) {
  SongPtr s = single(701);
  QivDBUtil::addSong(s);
  // A partial download of the story is being written.
  const QString partial = QivFileUtil::tempFilePathAtSong(s->songId);
  touchFile(partial);
  SceneSongCell* r = row(-4);
  r->setSongData(s, nullptr, -4, 0);
  QStringList notices;
  QObject observer;
  for (NotificationName name : {Notifications::FavoritedListChanged, Notifications::ChangePlayViewFavButton})
    NotificationCenter::defaultCenter().addObserver(&observer, name, [&](const Notification& n) {
      // The store has changed by the time anybody hears of it.
      notices << n.name + (QivDBUtil::isSong(701, -4) ? "+" : "-");
    });

  r->favBtn->sendActionsForEvent();
  EXPECT_TRUE(shows(r->favBtn, "scene_fav"));  // at once
  ASSERT_TRUE(waitUntil([&] { return notices.size() == 2; }, 5000));
  EXPECT_EQ(notices, QStringList({"FavoritedListChanged+", "ChangePlayViewFavButton+"}));
  EXPECT_TRUE(QivDBUtil::isSong(701, -4));
  EXPECT_TRUE(shows(engine->songPlayPanelView->favButton.get(), "scene_fav"));
  EXPECT_EQ(analyticsLabels("audio_favorite"), QStringList{"scene_list_view"});
  EXPECT_EQ(Toast::currentText(r->window()), QStringLiteral("已收藏"));
  ASSERT_TRUE(waitUntil([&] { return !serverEvents("click_favorite").isEmpty(); }, 10000));
  EXPECT_EQ(serverEvents("click_favorite"), QStringList{"scene_list_view/701"});

  notices.clear();
  r->favBtn->sendActionsForEvent();
  EXPECT_TRUE(shows(r->favBtn, "scene_unFav"));
  ASSERT_TRUE(waitUntil([&] { return notices.size() == 2; }, 5000));
  EXPECT_EQ(notices, QStringList({"FavoritedListChanged-", "ChangePlayViewFavButton-"}));
  EXPECT_TRUE(shows(engine->songPlayPanelView->favButton.get(), "scene_unFav"));
  EXPECT_EQ(Toast::currentText(r->window()), QStringLiteral("已取消"));
  // Unfavouriting counts nothing, and leaves the partial download alone.
  EXPECT_EQ(analyticsLabels("audio_favorite").size(), 1);
  QTest::qWait(300);
  EXPECT_EQ(serverEvents("click_favorite").size(), 1);
  EXPECT_TRUE(QFile::exists(partial));
}

// A favourite change the store refuses claims no success: no toast, the
// button says what is stored, the lists are still told to look again.
TEST_F(StoryRowTest, AFailedFavouriteChangeShowsNoSuccess) {
  SongPtr s = single(702);
  QivDBUtil::addSong(s);
  ASSERT_TRUE(WLDBManager::shareInstance()->getDatabase()->executeUpdate(
      "CREATE TRIGGER refuse_favourites BEFORE INSERT ON FOLDERSONG WHEN NEW.folder_id = -4 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  SceneSongCell* r = row(-4);
  r->setSongData(s, nullptr, -4, 0);
  int notices = 0;
  QObject observer;
  NotificationCenter::defaultCenter().addObserver(&observer, Notifications::FavoritedListChanged,
                                                  [&](const Notification&) { ++notices; });
  r->favBtn->sendActionsForEvent();
  ASSERT_TRUE(waitUntil([&] { return notices == 1; }, 5000));
  EXPECT_FALSE(QivDBUtil::isSong(702, -4));
  EXPECT_TRUE(shows(r->favBtn, "scene_unFav"));
  EXPECT_TRUE(Toast::currentText(r->window()).isEmpty());
  EXPECT_TRUE(analyticsLabels("audio_favorite").isEmpty());
}

// Download: a forbidden story says so and goes nowhere; a book opens the
// chapter picker; a single story goes to the hub's entry with the row's
// view name.
TEST_F(StoryRowTest, DownloadAndAddOpenTheirSheets) {
  SongPtr forbidden = single(801);
  forbidden->isDisallowDownload = true;
  SceneSongCell* r = row(-4);
  r->setSongData(forbidden, nullptr, -4, 0);
  r->downloadBtn->sendActionsForEvent();
  EXPECT_TRUE(AlertCenter::pendingMessages().contains(QStringLiteral("版权方要求，暂不提供离线下载")));
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_TRUE(AppDelegate::shared()->downloaders().isEmpty());

  r->setSongData(book(802, 3), nullptr, -4, 0);
  r->downloadBtn->sendActionsForEvent();
  auto* picker = qobject_cast<ChapterDownloadController*>(root->presentedViewController());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->currentSong->songId, QStringLiteral("802"));
  EXPECT_EQ(picker->modalTransitionStyle(), ViewController::TransitionStyle::CrossDissolve);
  // Escape cancels the picker as its cancel button does.
  root->view()->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(root->view()->window()));
  UserInput::key(root->view(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }, 3000));
  EXPECT_TRUE(AppDelegate::shared()->downloaders().isEmpty());

  r->addToListBtn->sendActionsForEvent();
  auto* sheet = qobject_cast<AddSongToScenesController*>(root->presentedViewController());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->song->songId, QStringLiteral("802"));
  root->dismissViewControllerAnimated(false);

  // A single story of a list goes to the hub's download entry.
  SandboxCall call;
  call.method = call.xmlMethod = QStringLiteral("wenlo.getAudioList");
  call.params = {{"listtype", "update"}, {"catfilter", "all"}, {"page", "1"}, {"pagesize", "20"}};
  const QVariantMap answer = server.dispatch(call);
  SongPtr story;
  for (const QVariant& record : answer.value("audios").toList()) {
    story = Song::initWithDictionary(record, answer.value("audio_domain").toString());
    if (!story->isMultichapter) break;
  }
  ASSERT_FALSE(story->downUrl.isEmpty());
  r->setSongData(story, nullptr, -4, 0);
  r->downloadBtn->sendActionsForEvent();
  EXPECT_TRUE(AppDelegate::shared()->downloaders().contains(story->songId));
  EXPECT_EQ(analyticsLabels("audio_download"), QStringList{"scene_list_view"});

  // Enter in the chapter picker takes the chapters chosen (all, at first) as 确定 does.
  SongPtr chapters = book(803, 3);
  for (const AudioPtr& c : chapters->chapterSongs) c->downUrl = server.baseUrl() + c->url;
  r->setSongData(chapters, nullptr, -4, 0);
  r->downloadBtn->sendActionsForEvent();
  ASSERT_NE(qobject_cast<ChapterDownloadController*>(root->presentedViewController()), nullptr);
  QTest::qWait(400);  // it fades in
  const qsizetype before = AppDelegate::shared()->downloaders().size();
  UserInput::key(root->view(), Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }, 3000));
  EXPECT_EQ(AppDelegate::shared()->downloaders().size(), before + 3);
}

// Delete asks first; only the confirmed answer tells the list, with the
// row's story.
TEST_F(StoryRowTest, DeleteAsksAndPostsSongListChanged) {
  SongPtr s = single(901);
  SceneSongCell* r = row(-1);
  r->setSongData(s, nullptr, -1, 0);
  QList<const void*> posted;
  QStringList postedIds;
  QObject observer;
  NotificationCenter::defaultCenter().addObserver(&observer, Notifications::songListChanged,
                                                  [&](const Notification& n) {
                                                    posted << n.object;
                                                    postedIds << n.userInfo.value("songId").toString();
                                                  });
  r->deleteBtn->sendActionsForEvent();
  ASSERT_FALSE(AlertView::visibleAlerts().isEmpty());
  AlertView* alert = AlertView::visibleAlerts().last();
  EXPECT_EQ(alert->title(), QStringLiteral("删除"));
  EXPECT_EQ(alert->message(), QStringLiteral("是否删除这个故事？"));
  EXPECT_EQ(alert->buttonTitleAtIndex(0), QStringLiteral("取消"));
  EXPECT_EQ(alert->buttonTitleAtIndex(1), QStringLiteral("删除"));
  alert->dismissWithClickedButtonIndex(0, false);
  EXPECT_TRUE(posted.isEmpty());

  r->deleteBtn->sendActionsForEvent();
  AlertView::visibleAlerts().last()->dismissWithClickedButtonIndex(1, false);
  ASSERT_EQ(posted.size(), 1);
  EXPECT_EQ(posted.first(), static_cast<const void*>(s.get()));
  EXPECT_EQ(postedIds, QStringList{"901"});
}
