/*
 * Drives the app's single and batch download entries against a loopback server and checks what the
 * user would see, which tasks exist afterwards and which usage events were recorded. Small helpers
 * fake the state an entry consults: the daily counter on disk, an audio file, a database record,
 * free space and reachability. The table test puts several of these in place at once and rebuilds
 * the fixture between rows, so the answer shows which check came first. The remaining tests follow
 * a started download into the saved list and the badge, count what a batch starts, and show the
 * limit alert twice.
 */
#include <QDir>

#include "DownloadTestSupport.h"
#include "SandboxServer.h"
#include "download/QivSongUtil.h"
#include "platform/Archiver.h"
#include "platform/Clock.h"
#include "store/WenloConfig.h"

namespace {

// Writes today's entry of the daily download counter the way earlier versions
// of the app kept it.
void setTodaysDownloadCount(qint64 count) {
  const QString today = Clock::now().toString(QStringLiteral("yyyy-MM-dd"));
  QFile f(WenloConfig::babyStoryDirectory() + QStringLiteral("/everyDayDict.plist"));
  // A failed ASSERT leaves only this helper, which is why it returns void; the calling test
  // carries on. Truncating makes the new count replace an earlier one.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // Each arg() fills the lowest marker left, so the date becomes the key and the count its value,
  // stored as a string. The file is flushed when f goes out of scope, before the caller goes on.
  f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                         "<plist version=\"1.0\"><dict><key>%1</key><string>%2</string></dict></plist>\n")
              .arg(today)
              .arg(count)
              .toUtf8());
}

// Puts a three-byte file where the song's audio belongs, without any database record. The
// directory is made first because QFile does not create missing parents.
void writeAudioFile(const QString& songId) {
  QDir().mkpath(QivFileUtil::SongDocumentDirectory());
  QFile f(QivFileUtil::filePathAtSong(songId));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("mp3");
}

}  // namespace

class DownloadEntryTest : public DownloadEngineTest {
 protected:
  void SetUp() override {
    DownloadEngineTest::SetUp();
    // Transfers that start stay queued: the entries are what is looked at.
    server.setPace(1024, 20);
  }
  // A member rather than part of SetUp(), so the same server and port survive when the table test
  // calls TearDown() and SetUp() itself.
  LoopbackFileServer server{randomBytes(64 * 1024)};
};

// Each case makes several checks true at once; the first in the entry's
// order must be the one that answers.
TEST_F(DownloadEntryTest, TheSingleEntryChecksInOrder) {
  // What one call must leave behind. An empty string means that kind of message must not appear,
  // so every row also checks that the other channels stayed silent.
  struct Expect {
    QString overlay, toast, alert;
    bool taskRegistered;      // a task for the item exists afterwards
    bool newTransfer;         // the item's task got a transfer from this call
    QStringList events;       // usage events of this call
    bool saved;               // downloaders.tmp written by this call
  };
  struct Case {
    const char* name;
    std::function<void(const SongPtr&)> setup;
    Expect expect;
  };
  auto offline = [](const SongPtr&) { Reachability::setStatusOverride(Reachability::Status::NotReachable); };
  auto registeredPaused = [this](const SongPtr& s) { Downloader::initWithDownloadSong(s)->pause(); };
  auto registeredWaiting = [this](const SongPtr& s) { Downloader::initWithDownloadSong(s); };
  auto ceiling = [](const SongPtr&) { setTodaysDownloadCount(99999); };
  // 99998 in the file plus one queued transfer makes 99999, the number the plain ceiling step
  // stores directly. Id 999 lies outside the ids given to the rows, so the extra task is never
  // taken for the row's own.
  auto ceilingWithQueue = [this](const SongPtr&) {
    setTodaysDownloadCount(99998);
    app()->startDownloadSong(story(999, server.url("/files/audio/999.mp3")));
  };
  // Only the database record is made here and only the file in the next step, so a row can have a
  // record whose file is gone.
  auto downloaded = [](const SongPtr& s) { QivDBUtil::insertAtFolderID(-1, s->sid); };
  auto present = [](const SongPtr& s) { writeAudioFile(s->songId); };
  // One byte short: 2048 needed, 2047 free.
  auto noSpace = [](const SongPtr& s) { s->filesize = 2048; setFreeBytes(2047); };
  auto noUrl = [](const SongPtr& s) { s->downUrl.clear(); };
  // Joins steps into one setup that runs them in the order given. They are copied into a vector
  // held by the returned lambda, because an initializer_list's storage ends with the expression
  // that made it.
  auto all = [](std::initializer_list<std::function<void(const SongPtr&)>> steps) {
    std::vector<std::function<void(const SongPtr&)>> v(steps);
    return [v](const SongPtr& s) {
      for (const auto& f : v) f(s);
    };
  };

  const QStringList started = {"audio_download:story_list"};
  // A row adds conditions of later checks to the one it tests, so a check moved forward would
  // answer in its place. In the row with the missing file, a transfer starts although space is
  // short, and it does so without message, event or save.
  const std::vector<Case> cases = {
      {"1 offline", all({offline, registeredPaused, ceiling, downloaded, noSpace}),
       {"似乎已断开与互联网的连接", "", "", true, false, {}, false}},
      {"2 queued and paused: resumed", all({registeredPaused, ceiling, downloaded, noSpace}),
       {"已加入下载队列中", "", "", true, true, {}, false}},
      {"2 queued and waiting: left alone", all({registeredWaiting, ceiling, downloaded}),
       {"已加入下载队列中", "", "", true, false, {}, false}},
      {"3 daily ceiling", all({ceiling, downloaded, present, noSpace}),
       {"", "", "已达今日下载量上限", false, false, {}, false}},
      {"3 daily ceiling counts queued transfers", all({ceilingWithQueue, downloaded}),
       {"", "", "已达今日下载量上限", false, false, {}, false}},
      {"4 downloaded and present", all({downloaded, present, noSpace}),
       {"", "已下载", "", false, false, {}, false}},
      {"4 downloaded but the file is gone: fetched again", all({downloaded, noSpace}),
       {"", "", "", true, true, {}, false}},
      {"6 too little disk space", all({noSpace, noUrl}), {"", "", "提醒", false, false, {}, false}},
      {"no download address", noUrl, {"该故事暂不支持下载", "", "", false, false, {}, false}},
      {"7 started", [](const SongPtr&) {}, {"开始下载，请稍候", "", "", true, true, started, true}},
  };

  qint64 id = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // GoogleTest calls SetUp() once per test, not per row. This first TearDown() pairs with that
    // call, and the last SetUp() below pairs with the framework's own TearDown(), so one row's
    // offline state or counter does not reach the next.
    TearDown();
    SetUp();
    ++id;
    SongPtr s = story(id, server.url(QStringLiteral("/files/audio/%1.mp3").arg(id)));
    // Set before the row's setup, which may replace it with 2048.
    s->filesize = 1024;
    c.setup(s);
    // Remembered so that a new transfer can be told from one the setup had already made: a task
    // that is left alone keeps the same request pointer.
    DownloadQueueRequest* before = task(s) ? task(s)->request() : nullptr;
    const qsizetype eventsBefore = events().size();
    // Setup may itself have caused a save; with the file removed, finding it later proves that
    // this call wrote it.
    QFile::remove(AppDelegate::downloadersFilePath());

    app()->downloadSong(s, &view, 4, "story_list");
    // Background work must be done before the saved file is looked for.
    Dispatch::waitForGlobal();

    EXPECT_EQ(overlayText(), c.expect.overlay);
    EXPECT_EQ(toastText(), c.expect.toast);
    EXPECT_EQ(alertTitle(), c.expect.alert);
    EXPECT_EQ(task(s) != nullptr, c.expect.taskRegistered);
    const bool newTransfer = task(s) && task(s)->request() && task(s)->request() != before;
    EXPECT_EQ(newTransfer, c.expect.newTransfer);
    if (newTransfer) {
      EXPECT_NE(task(s)->state(), quint64(Downloader::StatePaused));
      // The two collections of tasks must stay the same size when a transfer is added.
      EXPECT_EQ(app()->downloaders().size(), app()->orderedDownloaders().size());
    }
    EXPECT_EQ(events().mid(eventsBefore), c.expect.events);
    EXPECT_EQ(QFile::exists(AppDelegate::downloadersFilePath()), c.expect.saved);
  }
}

TEST_F(DownloadEntryTest, TheStartedDownloadIsSavedAndCounted) {
  SandboxServer api;
  ASSERT_TRUE(api.start());
  // Must point at the sandbox before the download starts, since the click statistic is sent there
  // while the audio comes from the fixture's server.
  app()->selectedAPIURL = api.apiUrl();
  SongPtr s = story(601, server.url("/files/audio/601.mp3"));
  app()->downloadSong(s, &view, 0, "play_view");
  // The click statistic reaches the server.
  ASSERT_TRUE(waitUntil([&] { return !api.events().isEmpty(); }));
  const QVariantMap click = api.events().first();
  EXPECT_EQ(click.value("event").toString(), "click_download");
  EXPECT_EQ(click.value("tag").toString(), "play_view");
  EXPECT_EQ(click.value("obj_type").toString(), "audio");
  EXPECT_EQ(click.value("obj_id").toString(), "601");
  Dispatch::waitForGlobal();
  const auto saved = Archiver::unarchiveObjectWithFile(AppDelegate::downloadersFilePath());
  ASSERT_TRUE(saved.has_value());
  const auto items = Audio::decodeList(*saved);
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items.first()->songId, "601");
  // Exactly one report, with the value 1.
  EXPECT_EQ(badgeCounts, QList<qint64>({1}));
  EXPECT_TRUE(ScreenSaverInhibitor::shared().isIdleTimerDisabled());

  // Tapping again while it waits or runs changes nothing.
  DownloadQueueRequest* request = task(s)->request();
  // The same request pointer and a single ordered entry show that the second tap neither restarted
  // nor duplicated the task.
  app()->downloadSong(s, &view, 0, "play_view");
  EXPECT_EQ(task(s)->request(), request);
  EXPECT_EQ(app()->orderedDownloaders().size(), 1);
}

TEST_F(DownloadEntryTest, TheBatchEntryCountsWhatItStarted) {
  // -2: the summed sizes must stay below the free space.
  QList<AudioPtr> sized = {story(701, server.url("/files/audio/701.mp3")),
                           story(702, server.url("/files/audio/702.mp3"))};
  sized[0]->filesize = 600;
  sized[1]->filesize = 400;
  setFreeBytes(1000);
  // 600 + 400 equals the 1000 bytes free, and equality is already refused, before any task is
  // registered.
  EXPECT_EQ(app()->downloadSongs(sized, &view, 3, "multiple down chapters"), -2);
  EXPECT_EQ(alertTitle(), QStringLiteral("提醒"));
  EXPECT_TRUE(app()->downloaders().isEmpty());
  // One byte more than the sum gets past the space check, so the -1 below comes from being
  // offline.
  setFreeBytes(1001);
  Reachability::setStatusOverride(Reachability::Status::NotReachable);
  EXPECT_EQ(app()->downloadSongs(sized, &view, 3, "multiple down chapters"), -1);
  EXPECT_TRUE(app()->downloaders().isEmpty());
  Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);

  // Registered, present and address-less items are skipped; the daily
  // ceiling does not apply; a downloaded item whose file is gone starts again.
  setTodaysDownloadCount(100000);
  SongPtr queued = story(711, server.url("/files/audio/711.mp3"));
  SongPtr present = story(712, server.url("/files/audio/712.mp3"));
  SongPtr noUrl = story(713, QString());
  SongPtr fresh = story(714, server.url("/files/audio/714.mp3"));
  SongPtr lost = story(715, server.url("/files/audio/715.mp3"));
  Downloader::initWithDownloadSong(queued)->pause();
  // The file alone, without a record, is enough for the batch to skip this item.
  writeAudioFile(present->songId);
  QivDBUtil::insertAtFolderID(-1, lost->sid);
  badgeCounts.clear();
  const qsizetype eventsBefore = events().size();
  // Only fresh and lost start, hence 2; with the paused one registered earlier, three tasks are
  // listed.
  EXPECT_EQ(app()->downloadSongs({queued, present, noUrl, fresh, lost}, &view, 3, "downAll"), 2);
  EXPECT_EQ(app()->orderedDownloaders().size(), 3);
  EXPECT_TRUE(task(fresh) && task(fresh)->request());
  EXPECT_TRUE(task(lost) && task(lost)->request());
  EXPECT_EQ(task(queued)->state(), quint64(Downloader::StatePaused));
  // One event for each started item, then a single one for the batch.
  EXPECT_EQ(events().mid(eventsBefore),
            QStringList({"audio_download:downAll", "audio_download:downAll", "audio_batch_download:downAll"}));
  // The badge counts all registered tasks, the paused one included, not just the two started.
  EXPECT_EQ(badgeCounts.last(), 3);
  EXPECT_TRUE(ScreenSaverInhibitor::shared().isIdleTimerDisabled());

  // Nothing left to start: 0, and the badge still hears the count.
  badgeCounts.clear();
  // The fresh item is skipped this time because the previous call registered it.
  EXPECT_EQ(app()->downloadSongs({queued, present, fresh}, &view, 3, "downAll"), 0);
  EXPECT_EQ(badgeCounts, QList<qint64>({3}));
}

TEST_F(DownloadEntryTest, TheDailyLimitAlertRecordsItsEventOncePerRun) {
  // The value comes first and the key second; the stored 20 returns as the suffix of the event
  // checked at the end.
  UserDefaults::standard().setString(QStringLiteral("20"), QStringLiteral("download_limit_day_count"));
  for (int i = 0; i < 2; ++i) {
    QivAlertUtil::alertDownloadLimitForOk();
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1);
    AlertView* alert = AlertView::visibleAlerts().first();
    EXPECT_EQ(alert->title(), QStringLiteral("已达今日下载量上限"));
    EXPECT_EQ(alert->message(), QStringLiteral("为保证服务质量，用户每日最大下载数为30个。在线播放没有限制。"));
    EXPECT_EQ(alert->buttonTitleAtIndex(0), QStringLiteral("知道了"));
    alert->dismissWithClickedButtonIndex(0, false);
    // The alert must be gone before the next round, which expects exactly one visible.
    waitUntil([] { return AlertView::visibleAlerts().isEmpty(); }, 1000);
  }
  // Compares the whole list, so a second event from the second alert would fail here.
  EXPECT_EQ(events(), QStringList({"user_download_limit:20"}));
}
