#include <QTimer>

#include "DownloadTestSupport.h"
#include "api/ApiDeployment.h"
#include "platform/Archiver.h"
#include "platform/Crypto.h"
#include "download/QivSongUtil.h"

class DownloaderTest : public StandInDownloadTest {};

TEST_F(DownloaderTest, AStoryAndAChapterDownloadIntoTheirFilesAndFolders) {
  SongPtr single = catalogueStory(1002);
  SongPtr multi = catalogueStory(1001);
  ASSERT_TRUE(single && multi);
  ASSERT_GE(multi->chapterSongs.size(), 2);
  ChapterPtr ch1 = multi->chapterSongs.at(0);
  ChapterPtr ch2 = multi->chapterSongs.at(1);
  ASSERT_FALSE(single->md5hash.isEmpty());
  ASSERT_FALSE(single->downUrl.isEmpty());

  app()->startDownloadSong(single);
  app()->startDownloadSong(ch1);
  EXPECT_EQ(app()->orderedDownloaders().size(), 2);
  EXPECT_TRUE(ScreenSaverInhibitor::shared().isIdleTimerDisabled());
  ASSERT_TRUE(waitUntilUnregistered(single));
  ASSERT_TRUE(waitUntilUnregistered(ch1));

  // Documents/iMusic/<text id>.mp3, the server's bytes.
  EXPECT_EQ(QivFileUtil::filePathAtSong(*single), Paths::documentPath("iMusic/1002.mp3"));
  EXPECT_EQ(fileBytes(QivFileUtil::filePathAtSong(*single)), serverBytes("1002"));
  EXPECT_EQ(fileBytes(QivFileUtil::filePathAtSong(*ch1)), serverBytes(ch1->songId));
  EXPECT_FALSE(QFile::exists(QivFileUtil::tempFilePathAtSong(*single)));
  EXPECT_TRUE(QivDBUtil::isSong(1002, -1));
  EXPECT_FALSE(QivDBUtil::isSong(1002, -7));
  // A chapter links itself into -7 and its story into -1.
  EXPECT_TRUE(QivDBUtil::isSong(ch1->sid, -7));
  EXPECT_TRUE(QivDBUtil::isSong(1001, -1));
  EXPECT_TRUE(app()->downloaders().isEmpty());
  EXPECT_TRUE(app()->orderedDownloaders().isEmpty());
  EXPECT_FALSE(ScreenSaverInhibitor::shared().isIdleTimerDisabled()) << "the screen may sleep again";
  EXPECT_EQ(events().count("audio_validate:succeed"), 2);
  EXPECT_EQ(events().count("download_done"), 2);
  EXPECT_EQ(badgeCounts.last(), 0);
  EXPECT_TRUE(posted.contains("DownloadingListChanged"));
  EXPECT_TRUE(posted.contains("ChangePlayViewDownloadButton"));

  // A second chapter of the same story adds only its own link.
  const qint64 before = QivDBUtil::countSongAtFolderId(-1);
  app()->startDownloadSong(ch2);
  ASSERT_TRUE(waitUntilUnregistered(ch2));
  EXPECT_TRUE(QivDBUtil::isSong(ch2->sid, -7));
  EXPECT_EQ(QivDBUtil::countSongAtFolderId(-1), before);

  // The saved list follows the registry: empty now.
  Dispatch::waitForGlobal();
  const auto saved = Archiver::unarchiveObjectWithFile(AppDelegate::downloadersFilePath());
  ASSERT_TRUE(saved.has_value());
  EXPECT_TRUE(Audio::decodeList(*saved).isEmpty());
}

// A list whose answer carries no audio domain (the purchased stories) gives
// the chapters bare file names: they come from the server this run talks to,
// on whatever port it was given, not from the address built into the app.
TEST_F(DownloaderTest, ChaptersWithoutAnAudioDomainComeFromTheServerOfTheRun) {
  ASSERT_NE(sandbox.port(), ApiDeployment::defaultServerPort());
  const QJsonObject answer = CatalogueService::instance().methods().call(
      QStringLiteral("wenlo.getAudioInfo"), QJsonObject{{"audio_id", "1001"}}, sandbox.baseUrl());
  SongPtr multi = Song::buildSongObjectForDict(answer.value("audio").toObject().toVariantMap());
  ASSERT_TRUE(multi);
  ASSERT_GE(multi->chapterSongs.size(), 1);
  ChapterPtr ch = multi->chapterSongs.at(0);
  ASSERT_FALSE(ch->downUrl.startsWith("http")) << ch->downUrl.toStdString();

  app()->startDownloadSong(ch);
  ASSERT_TRUE(task(ch) && task(ch)->request());
  const QUrl asked = task(ch)->request()->url();
  EXPECT_EQ(asked.host(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(asked.port(), sandbox.port()) << asked.toString().toStdString();
  ASSERT_TRUE(waitUntilUnregistered(ch)) << "state " << (task(ch) ? task(ch)->state() : 99);
  EXPECT_EQ(fileBytes(QivFileUtil::filePathAtSong(*ch)), serverBytes(ch->songId));
  EXPECT_TRUE(QivDBUtil::isSong(ch->sid, -7));
}

TEST_F(DownloaderTest, OnlyOneTransferRunsAtATime) {
  Misbehaviour slow;
  slow.bytesPerSecond = 120 * 1024;
  sandbox.setMisbehaviour("/files/audio", slow);
  QList<AudioPtr> items = {catalogueStory(1002), catalogueStory(1003), catalogueStory(1004)};
  EXPECT_EQ(app()->downloadSongs(items, &view, 3, "downAll"), 3);
  EXPECT_EQ(task(items[0])->state(), quint64(Downloader::StateInitialise));
  EXPECT_EQ(task(items[1])->state(), quint64(Downloader::StateWaiting));
  EXPECT_EQ(task(items[2])->state(), quint64(Downloader::StateWaiting));
  EXPECT_EQ(app()->downloadQueue()->operationCount(), 3);

  // Watch the tasks while they run: never two at once, in the order given.
  int mostRunning = 0, mostDownloading = 0;
  QStringList order;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    int downloading = 0;
    for (const DownloaderPtr& t : app()->orderedDownloaders()) {
      if (t->state() != Downloader::StateDownloading) continue;
      ++downloading;
      if (!order.contains(t->song()->songId)) order << t->song()->songId;
    }
    mostDownloading = qMax(mostDownloading, downloading);
    mostRunning = qMax(mostRunning, app()->downloadQueue()->runningCount());
  });
  watch.start(5);
  ASSERT_TRUE(waitUntil([&] { return app()->downloaders().isEmpty(); }, 20000));
  EXPECT_EQ(mostRunning, 1);
  EXPECT_EQ(mostDownloading, 1);
  EXPECT_EQ(order, QStringList({"1002", "1003", "1004"}));
  for (const AudioPtr& item : items)
    EXPECT_EQ(fileBytes(QivFileUtil::filePathAtSong(*item)), serverBytes(item->songId));
}

TEST_F(DownloaderTest, ADroppedTransferFailsAndResumesByteIdentical) {
  SongPtr s = catalogueStory(1004);
  const QByteArray body = serverBytes("1004");
  ASSERT_GT(body.size(), 12000);
  Misbehaviour drop;
  drop.dropAfterBytes = 10000;
  drop.times = 1;
  sandbox.setMisbehaviour(audioPath(s), drop);
  app()->downloadSong(s, &view, 4, "scene_list");
  ASSERT_TRUE(waitForState(s, Downloader::StateError));
  EXPECT_EQ(Downloader::stateText(task(s)->state()), QStringLiteral("请求超时，点击重试"));
  const QString temp = QivFileUtil::tempFilePathAtSong(*s);
  EXPECT_EQ(temp, Paths::documentPath("iMusic/1004.mp3.download"));
  const qint64 partial = QFileInfo(temp).size();
  EXPECT_GT(partial, 0);
  EXPECT_LE(partial, 10000);
  EXPECT_FALSE(QivFileUtil::fileExistsAtSong(*s));
  EXPECT_FALSE(ScreenSaverInhibitor::shared().isIdleTimerDisabled()) << "a failed task lets the screen sleep";

  // A tap on the failed row restarts it: the rest comes by a Range request.
  task(s)->restart();
  EXPECT_TRUE(ScreenSaverInhibitor::shared().isIdleTimerDisabled());
  ASSERT_TRUE(waitUntilUnregistered(s));
  EXPECT_EQ(task(s), nullptr);
  EXPECT_EQ(fileBytes(QivFileUtil::filePathAtSong(*s)), body);
  EXPECT_EQ(Crypto::md5HexOfFile(QivFileUtil::filePathAtSong(*s)), s->md5hash);
  EXPECT_TRUE(events().contains("audio_validate:succeed"));
  EXPECT_TRUE(QivDBUtil::isSong(1004, -1));
}

TEST_F(DownloaderTest, ResumingAsksForTheRestOnly) {
  // The stand-in server keeps no log of file requests: the loopback one does.
  const QByteArray body = randomBytes(200 * 1024);
  LoopbackFileServer server(body);
  server.setMode(LoopbackFileServer::Mode::DropAfter, 70 * 1024, 1);
  SongPtr s = story(7, server.url("/files/audio/7.mp3"), body);
  app()->startDownloadSong(s);
  ASSERT_TRUE(waitForState(s, Downloader::StateError));
  const qint64 partial = QFileInfo(QivFileUtil::tempFilePathAtSong(*s)).size();
  task(s)->restart();
  ASSERT_TRUE(waitUntilUnregistered(s));
  // (Qt may ask once more on its own after the drop, for the whole file.)
  const QStringList ranges = server.ranges();
  EXPECT_EQ(ranges.first(), "");
  EXPECT_EQ(ranges.last(), QStringLiteral("bytes=%1-").arg(partial));
  EXPECT_EQ(fileBytes(QivFileUtil::filePathAtSong(*s)), body);
}

TEST_F(DownloaderTest, AStalledServerLeadsToFiveRetriesThenTheErrorState) {
  DownloadQueueRequest::setDefaultTimeOutSeconds(0.15);
  SongPtr s = catalogueStory(1005);
  Misbehaviour stall;
  stall.stallAfterBytes = 2048;
  sandbox.setMisbehaviour(audioPath(s), stall);
  app()->startDownloadSong(s);
  ASSERT_TRUE(waitForState(s, Downloader::StateError, 15000));
  QStringList timeouts;
  for (const QString& e : events())
    if (e.startsWith("download_request_timeout")) timeouts << e;
  EXPECT_EQ(timeouts, QStringList({"download_request_timeout:1", "download_request_timeout:2",
                                   "download_request_timeout:3", "download_request_timeout:4",
                                   "download_request_timeout:5"}));
  // Each attempt went on from what the ones before delivered.
  EXPECT_EQ(QFileInfo(QivFileUtil::tempFilePathAtSong(*s)).size(), 6 * 2048);
  EXPECT_FALSE(QivFileUtil::fileExistsAtSong(*s));
  EXPECT_FALSE(QivDBUtil::isSong(s->sid, -1));
}

TEST_F(DownloaderTest, AnHttpErrorLeavesNoAudioFile) {
  SongPtr s = catalogueStory(1006);
  Misbehaviour broken;
  broken.httpStatus = 500;
  sandbox.setMisbehaviour(audioPath(s), broken);
  app()->startDownloadSong(s);
  ASSERT_TRUE(waitForState(s, Downloader::StateError));
  EXPECT_FALSE(QivFileUtil::fileExistsAtSong(*s));
  EXPECT_FALSE(QFile::exists(QivFileUtil::tempFilePathAtSong(*s)));
  EXPECT_FALSE(QivDBUtil::isSong(s->sid, -1));
  EXPECT_FALSE(events().contains("download_done"));
  EXPECT_FALSE(events().contains("audio_validate:failed")) << "no file, nothing to check";
}

TEST_F(DownloaderTest, AnAnswerThatNeverEndsStopsNearTheAnnouncedSizeAndLeavesNoFile) {
  // A 35 KB chapter whose server goes on sending after the file.
  const QByteArray body = randomBytes(35 * 1024);
  LoopbackFileServer server(body);
  server.setMode(LoopbackFileServer::Mode::Endless);
  SongPtr s = story(7001, server.url(), body);
  ASSERT_EQ(s->filesize, body.size());
  app()->startDownloadSong(s);
  ASSERT_TRUE(waitForState(s, Downloader::StateError, 20000)) << "state " << (task(s) ? task(s)->state() : 99);
  EXPECT_EQ(task(s)->request()->failureKind(), DownloadQueueRequest::FailureKind::TooLarge);
  EXPECT_FALSE(QivFileUtil::fileExistsAtSong(*s));
  EXPECT_FALSE(QFile::exists(QivFileUtil::tempFilePathAtSong(*s)));
  EXPECT_FALSE(QivDBUtil::isSong(s->sid, -1));
  EXPECT_FALSE(events().contains("download_done"));
  // The transfer stopped within a margin of the announced size (what the
  // sockets held on top of it aside).
  EXPECT_LT(server.endlessBytesSent(), Downloader::largestAcceptedFileSize(s) + 8 * 1024 * 1024);
}

TEST_F(DownloaderTest, AFileThatFailsItsMd5IsFetchedOnceMoreFromTheStart) {
  // The first transfer delivers something else than the audio (a proxy's
  // page, say): the file is fetched again, whole, and then it is right.
  SongPtr s = catalogueStory(1002);
  Misbehaviour wrong;
  wrong.httpStatus = 200;  // a body of "200" in place of the audio
  wrong.times = 1;
  sandbox.setMisbehaviour(audioPath(s), wrong);
  app()->startDownloadSong(s);
  ASSERT_TRUE(waitUntilUnregistered(s)) << "state " << (task(s) ? task(s)->state() : 99);
  EXPECT_EQ(fileBytes(QivFileUtil::filePathAtSong(*s)), serverBytes("1002"));
  EXPECT_TRUE(QivDBUtil::isSong(1002, -1));
  EXPECT_EQ(events().count("audio_validate:succeed"), 1);
  EXPECT_FALSE(events().contains("audio_validate:failed"));
  EXPECT_EQ(events().count("download_done"), 1);

  // The server's MD5 matches whatever the case of its hex digits.
  SongPtr upper = catalogueStory(1004);
  upper->md5hash = upper->md5hash.toUpper();
  app()->startDownloadSong(upper);
  ASSERT_TRUE(waitUntilUnregistered(upper));
  EXPECT_EQ(events().count("audio_validate:succeed"), 2);
}

TEST_F(DownloaderTest, AStaleMd5KeepsTheSecondWholeDownloadAndReportsIt) {
  // The catalogue's checksum is of an older recording: no download can
  // match it. The second whole download is kept, linked and reported.
  SongPtr s = catalogueStory(1003);
  s->md5hash = Crypto::md5Hex("an older recording");
  Misbehaviour wrong;
  wrong.httpStatus = 200;  // the first transfer brings other bytes still
  wrong.times = 1;
  sandbox.setMisbehaviour(audioPath(s), wrong);
  app()->startDownloadSong(s);
  ASSERT_TRUE(waitUntilUnregistered(s)) << "state " << (task(s) ? task(s)->state() : 99);
  // The second transfer started from nothing: the file is the server's, whole.
  EXPECT_EQ(fileBytes(QivFileUtil::filePathAtSong(*s)), serverBytes("1003"));
  EXPECT_FALSE(QFile::exists(QivFileUtil::tempFilePathAtSong(*s)));
  EXPECT_TRUE(QivDBUtil::isSong(1003, -1));
  EXPECT_TRUE(QivSongUtil::isSongDownloaded(s));
  EXPECT_EQ(events().count("audio_validate:failed"), 1);
  EXPECT_FALSE(events().contains("audio_validate:succeed"));
  EXPECT_EQ(events().count("download_done"), 1);
  EXPECT_TRUE(posted.contains("DownloadingListChanged"));
}

TEST_F(DownloaderTest, SavedTasksComeBackPausedAtTheirProgressAndResume) {
  SongPtr s = catalogueStory(1003);
  SongPtr multi = catalogueStory(1006);
  ASSERT_FALSE(multi->chapterSongs.isEmpty());
  ChapterPtr ch = multi->chapterSongs.first();
  Misbehaviour drop;
  drop.dropAfterBytes = 8000;
  drop.times = 1;
  sandbox.setMisbehaviour(audioPath(s), drop);
  app()->startDownloadSong(s);
  ASSERT_TRUE(waitForState(s, Downloader::StateError));
  task(s)->setDownloadProgress(0.4f);
  Misbehaviour slow;
  slow.bytesPerSecond = 4096;
  slow.times = 1;
  sandbox.setMisbehaviour(audioPath(ch), slow);
  app()->startDownloadSong(ch);
  ASSERT_TRUE(waitForState(ch, Downloader::StateDownloading));
  app()->stopAllDownloading();  // as on the way to the background
  app()->saveDownloadingSongsToFile();
  Dispatch::waitForGlobal();

  // A new run of the app.
  AppDelegate::resetShared();
  app()->exportDownloadingDataToDownloaders();
  ASSERT_EQ(app()->orderedDownloaders().size(), 2);
  DownloaderPtr first = app()->orderedDownloaders().at(0);
  DownloaderPtr second = app()->orderedDownloaders().at(1);
  EXPECT_EQ(first->song()->songId, "1003");
  EXPECT_EQ(second->song()->songId, ch->songId);
  EXPECT_NE(std::dynamic_pointer_cast<Chapter>(second->song()), nullptr);
  EXPECT_EQ(first->state(), quint64(Downloader::StatePaused));
  EXPECT_EQ(second->state(), quint64(Downloader::StatePaused));
  EXPECT_EQ(Downloader::stateText(first->state()), QStringLiteral("暂停，点击开始下载"));
  EXPECT_FLOAT_EQ(first->downloadProgress(), 0.4f);
  EXPECT_EQ(first->request(), nullptr) << "no transfer is built";
  EXPECT_EQ(app()->downloadQueue()->operationCount(), 0);
  EXPECT_FALSE(ScreenSaverInhibitor::shared().isIdleTimerDisabled());

  const qint64 partial = QFileInfo(QivFileUtil::tempFilePathAtSong(*first->song())).size();
  ASSERT_GT(partial, 0);
  first->restart();
  second->restart();
  ASSERT_TRUE(waitUntil([&] { return app()->downloaders().isEmpty(); }, 15000));
  EXPECT_EQ(fileBytes(QivFileUtil::filePathAtSong(*s)), serverBytes("1003"));
  EXPECT_EQ(fileBytes(QivFileUtil::filePathAtSong(*ch)), serverBytes(ch->songId));
  EXPECT_TRUE(QivDBUtil::isSong(ch->sid, -7));
  EXPECT_TRUE(QivDBUtil::isSong(1006, -1));
}

// Quitting while a transfer runs, with no downloading list open to refresh
// the task's figure: the next start shows the share of the file that the
// transfer had, which is what it resumes from.
TEST_F(DownloaderTest, ADownloadCutShortByQuittingComesBackWithTheShareItHad) {
  SongPtr s = catalogueStory(1003);
  const qint64 whole = serverBytes(s->songId).size();
  ASSERT_GT(whole, 8000);
  Misbehaviour stall;
  stall.stallAfterBytes = 4020;
  sandbox.setMisbehaviour(audioPath(s), stall);
  app()->startDownloadSong(s);
  ASSERT_TRUE(waitUntil([&] {
    const DownloaderPtr t = task(s);
    return t && t->request() && t->request()->bytesSoFar() == 4020 && t->request()->totalLength() == whole;
  }));
  ASSERT_EQ(task(s)->state(), quint64(Downloader::StateDownloading));
  app()->applicationWillTerminate();

  // A new run of the app.
  AppDelegate::resetShared();
  app()->exportDownloadingDataToDownloaders();
  ASSERT_EQ(app()->orderedDownloaders().size(), 1);
  const DownloaderPtr back = app()->orderedDownloaders().at(0);
  EXPECT_EQ(back->state(), quint64(Downloader::StatePaused));
  EXPECT_FLOAT_EQ(back->downloadProgress(), float(4020.0 / double(whole)));
}

TEST_F(DownloaderTest, AnAnswerLargerThanTheFreeSpaceStopsTheQueueWithTheAlert) {
  Misbehaviour slow;
  slow.bytesPerSecond = 16 * 1024;
  sandbox.setMisbehaviour("/files/audio", slow);
  SongPtr a = catalogueStory(1002);
  SongPtr b = catalogueStory(1003);
  app()->startDownloadSong(a);
  app()->startDownloadSong(b);
  setFreeBytes(1000);  // the disk filled up meanwhile
  ASSERT_TRUE(waitUntil([] { return !alertTitle().isEmpty(); }, 10000));
  EXPECT_EQ(alertTitle(), QStringLiteral("提醒"));
  EXPECT_EQ(AlertView::visibleAlerts().last()->message(),
            QStringLiteral("没有足够的磁盘空间可供下载，请清理磁盘后重试"));
  EXPECT_EQ(task(a)->state(), quint64(Downloader::StatePaused));
  EXPECT_EQ(task(b)->state(), quint64(Downloader::StatePaused));
  waitUntil([] { return false; }, 100);
  EXPECT_EQ(app()->downloadQueue()->operationCount(), 0);
  EXPECT_EQ(task(b)->request()->isCancelled(), true) << "the waiting one never started";
  EXPECT_FALSE(QivFileUtil::fileExistsAtSong(*a));
  EXPECT_FALSE(ScreenSaverInhibitor::shared().isIdleTimerDisabled());
}

TEST_F(DownloaderTest, RemovingTasksUnregistersThemAndDeletesTheirPartialFiles) {
  Misbehaviour slow;
  slow.bytesPerSecond = 8 * 1024;
  sandbox.setMisbehaviour("/files/audio", slow);
  SongPtr running = catalogueStory(1002);
  SongPtr waiting = catalogueStory(1003);
  app()->startDownloadSong(running);
  app()->startDownloadSong(waiting);
  const QString temp = QivFileUtil::tempFilePathAtSong(*running);
  ASSERT_TRUE(waitUntil([&] { return QFileInfo(temp).size() > 0; }));
  task(running)->remove();
  EXPECT_FALSE(QFile::exists(temp));
  EXPECT_FALSE(app()->downloaders().contains("1002"));
  EXPECT_EQ(app()->orderedDownloaders().size(), 1);
  EXPECT_TRUE(ScreenSaverInhibitor::shared().isIdleTimerDisabled());
  task(waiting)->remove();
  EXPECT_TRUE(app()->orderedDownloaders().isEmpty());
  EXPECT_FALSE(ScreenSaverInhibitor::shared().isIdleTimerDisabled())
      << "the screen may sleep once the last task left the list";
  waitUntil([] { return false; }, 100);
  EXPECT_FALSE(QFile::exists(temp));
  EXPECT_FALSE(QivFileUtil::fileExistsAtSong(*running));

  // A restored task without a transfer goes as quietly.
  SongPtr restored = catalogueStory(1004);
  DownloaderPtr t = Downloader::initWithDownloadSong(restored);
  t->pause();
  t->remove();
  EXPECT_TRUE(app()->downloaders().isEmpty());

  // Creating a task for a registered id leaves the first one registered.
  DownloaderPtr one = Downloader::initWithDownloadSong(restored);
  DownloaderPtr two = Downloader::initWithDownloadSong(restored);
  EXPECT_EQ(app()->downloaders().value("1004"), one);
  EXPECT_EQ(app()->orderedDownloaders().size(), 1);
}
