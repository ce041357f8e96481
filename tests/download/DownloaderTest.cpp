#include "DownloadTestSupport.h"
#include "platform/Archiver.h"
#include "platform/Crypto.h"

using Mode = LoopbackFileServer::Mode;

class DownloaderTest : public DownloadEngineTest {};

TEST_F(DownloaderTest, AStoryAndAChapterDownloadIntoTheirFilesAndFolders) {
  const QByteArray body = randomBytes(300 * 1024);
  LoopbackFileServer server(body);
  SongPtr single = story(101, server.url("/files/audio/101.mp3"), body);
  single->md5hash = Crypto::md5Hex(body);
  SongPtr multi = story(200, server.url("/files/audio/200.mp3"));
  ChapterPtr ch1 = chapter(multi, 201, 1, server.url("/files/audio/200_201.mp3"));
  ChapterPtr ch2 = chapter(multi, 202, 2, server.url("/files/audio/200_202.mp3"));

  app()->startDownloadSong(single);
  app()->startDownloadSong(ch1);
  EXPECT_EQ(app()->orderedDownloaders.size(), 2);
  EXPECT_TRUE(ScreenSaverInhibitor::shared().isIdleTimerDisabled());
  ASSERT_TRUE(waitUntilUnregistered(single));
  ASSERT_TRUE(waitUntilUnregistered(ch1));

  EXPECT_EQ(fileBytes(QivFileUtil::filePathAtSong(QStringLiteral("101"))), body);
  EXPECT_EQ(fileBytes(QivFileUtil::filePathAtSong(QStringLiteral("200_201"))), body);
  EXPECT_FALSE(QFile::exists(QivFileUtil::tempFilePathAtSong(QStringLiteral("101"))));
  EXPECT_TRUE(QivDBUtil::isSong(101, -1));
  EXPECT_FALSE(QivDBUtil::isSong(101, -7));
  // A chapter links itself into -7 and its story into -1.
  EXPECT_TRUE(QivDBUtil::isSong(201, -7));
  EXPECT_TRUE(QivDBUtil::isSong(200, -1));
  EXPECT_TRUE(app()->downloaders.isEmpty());
  EXPECT_TRUE(app()->orderedDownloaders.isEmpty());
  EXPECT_FALSE(ScreenSaverInhibitor::shared().isIdleTimerDisabled()) << "the screen may sleep again";
  EXPECT_TRUE(events().contains("audio_validate:succeed"));
  EXPECT_EQ(events().count("download_done"), 2);
  EXPECT_EQ(badgeCounts.last(), 0);
  EXPECT_TRUE(posted.contains("DownloadingListChanged"));
  EXPECT_TRUE(posted.contains("ChangePlayViewDownloadButton"));

  // A second chapter of the same story adds only its own link.
  const qint64 before = QivDBUtil::countSongAtFolderId(-1);
  app()->startDownloadSong(ch2);
  ASSERT_TRUE(waitUntilUnregistered(ch2));
  EXPECT_TRUE(QivDBUtil::isSong(202, -7));
  EXPECT_EQ(QivDBUtil::countSongAtFolderId(-1), before);

  // The saved list follows the registry: empty now.
  Dispatch::waitForGlobal();
  const auto saved = Archiver::unarchiveObjectWithFile(AppDelegate::downloadersFilePath());
  ASSERT_TRUE(saved.has_value());
  EXPECT_TRUE(Audio::decodeList(*saved).isEmpty());
}

TEST_F(DownloaderTest, OnlyOneTransferRunsAtATime) {
  const QByteArray body = randomBytes(96 * 1024);
  LoopbackFileServer server(body);
  server.setPace(8 * 1024, 5);
  QList<AudioPtr> items;
  for (int id = 1; id <= 3; ++id)
    items << story(id, server.url(QStringLiteral("/files/audio/%1.mp3").arg(id)), body);
  EXPECT_EQ(app()->downloadSongs(items, &view, 3, "downAll"), 3);
  EXPECT_EQ(task(items[0])->state(), quint64(Downloader::StateInitialise));
  EXPECT_EQ(task(items[1])->state(), quint64(Downloader::StateWaiting));
  EXPECT_EQ(task(items[2])->state(), quint64(Downloader::StateWaiting));
  EXPECT_EQ(app()->downloadQueue()->operationCount(), 3);
  ASSERT_TRUE(waitForState(items[0], Downloader::StateDownloading));
  EXPECT_EQ(task(items[1])->state(), quint64(Downloader::StateWaiting));
  ASSERT_TRUE(waitUntil([&] { return app()->downloaders.isEmpty(); }, 15000));
  EXPECT_EQ(server.maxConcurrent(), 1);
  EXPECT_EQ(server.paths(), QStringList({"/files/audio/1.mp3", "/files/audio/2.mp3", "/files/audio/3.mp3"}));
}

TEST_F(DownloaderTest, ADroppedTransferFailsAndResumesByteIdentical) {
  const QByteArray body = randomBytes(1024 * 1024);
  LoopbackFileServer server(body);
  server.setMode(Mode::DropAfter, 400 * 1024, 1);
  SongPtr s = story(7, server.url("/files/audio/7.mp3"), body);
  s->md5hash = Crypto::md5Hex(body);
  app()->downloadSong(s, &view, 4, "scene_list");
  ASSERT_TRUE(waitForState(s, Downloader::StateError));
  EXPECT_EQ(Downloader::stateText(task(s)->state()), QStringLiteral("请求超时，点击重试"));
  const qint64 partial = QFileInfo(QivFileUtil::tempFilePathAtSong(s->songId)).size();
  EXPECT_GT(partial, 0);
  EXPECT_FALSE(QivFileUtil::fileExistsAtSong(s->songId));
  EXPECT_FALSE(ScreenSaverInhibitor::shared().isIdleTimerDisabled()) << "a failed task lets the screen sleep";

  // A tap on the failed row restarts it: the rest comes by a Range request.
  task(s)->restart();
  EXPECT_TRUE(ScreenSaverInhibitor::shared().isIdleTimerDisabled());
  ASSERT_TRUE(waitUntilUnregistered(s));
  EXPECT_EQ(server.ranges().last(), QStringLiteral("bytes=%1-").arg(partial));
  EXPECT_EQ(Crypto::md5HexOfFile(QivFileUtil::filePathAtSong(s->songId)), Crypto::md5Hex(body));
  EXPECT_TRUE(events().contains("audio_validate:succeed"));
  EXPECT_TRUE(QivDBUtil::isSong(7, -1));
}

TEST_F(DownloaderTest, AStalledServerLeadsToFiveRetriesThenTheErrorState) {
  DownloadQueueRequest::setDefaultTimeOutSeconds(0.15);
  LoopbackFileServer server(randomBytes(200 * 1024));
  server.setMode(Mode::StallAfter, 4096);
  SongPtr s = story(8, server.url("/files/audio/8.mp3"));
  app()->startDownloadSong(s);
  ASSERT_TRUE(waitForState(s, Downloader::StateError, 15000));
  EXPECT_EQ(server.requestCount(), 6);
  QStringList timeouts;
  for (const QString& e : events())
    if (e.startsWith("download_request_timeout")) timeouts << e;
  EXPECT_EQ(timeouts, QStringList({"download_request_timeout:1", "download_request_timeout:2",
                                   "download_request_timeout:3", "download_request_timeout:4",
                                   "download_request_timeout:5"}));
  EXPECT_FALSE(QivFileUtil::fileExistsAtSong(s->songId));
}

TEST_F(DownloaderTest, AnHttpErrorLeavesNoAudioFile) {
  LoopbackFileServer server(randomBytes(10 * 1024));
  server.setMode(Mode::Status500);
  SongPtr s = story(9, server.url("/files/audio/9.mp3"));
  s->md5hash = QStringLiteral("null");
  app()->startDownloadSong(s);
  ASSERT_TRUE(waitForState(s, Downloader::StateError));
  EXPECT_FALSE(QivFileUtil::fileExistsAtSong(s->songId));
  EXPECT_FALSE(QFile::exists(QivFileUtil::tempFilePathAtSong(s->songId)));
  EXPECT_FALSE(QivDBUtil::isSong(9, -1));
  EXPECT_FALSE(events().contains("download_done"));
}

TEST_F(DownloaderTest, AFileThatFailsItsMd5IsNotKept) {
  const QByteArray body = randomBytes(64 * 1024);
  LoopbackFileServer server(body);
  SongPtr s = story(10, server.url("/files/audio/10.mp3"), body);
  s->md5hash = Crypto::md5Hex("something else");
  app()->startDownloadSong(s);
  ASSERT_TRUE(waitForState(s, Downloader::StateError));
  EXPECT_TRUE(events().contains("audio_validate:failed"));
  EXPECT_FALSE(QivFileUtil::fileExistsAtSong(s->songId));
  EXPECT_FALSE(QivDBUtil::isSong(10, -1));
  EXPECT_FALSE(events().contains("download_done"));

  // The server's answer matches once it is uppercase hex of the right file.
  s->md5hash = Crypto::md5Hex(body).toUpper();
  task(s)->restart();
  ASSERT_TRUE(waitUntilUnregistered(s));
  EXPECT_TRUE(QivDBUtil::isSong(10, -1));
  EXPECT_EQ(fileBytes(QivFileUtil::filePathAtSong(s->songId)), body);
}

TEST_F(DownloaderTest, SavedTasksComeBackPausedAtTheirProgressAndResume) {
  const QByteArray body = randomBytes(600 * 1024);
  LoopbackFileServer server(body);
  server.setMode(Mode::DropAfter, 250 * 1024, 1);
  SongPtr s = story(11, server.url("/files/audio/11.mp3"), body);
  SongPtr multi = story(12, server.url("/files/audio/12.mp3"));
  ChapterPtr ch = chapter(multi, 13, 1, server.url("/files/audio/12_13.mp3"));
  app()->startDownloadSong(s);
  ASSERT_TRUE(waitForState(s, Downloader::StateError));
  task(s)->setDownloadProgress(0.4f);
  app()->downloadQueue()->setSuspended(true);
  app()->startDownloadSong(ch);  // resumes the queue
  app()->stopAllDownloading();
  app()->saveDownloadingSongsToFile();
  Dispatch::waitForGlobal();

  // A new run of the app.
  AppDelegate::resetShared();
  app()->exportDownloadingDataToDownloaders();
  ASSERT_EQ(app()->orderedDownloaders.size(), 2);
  DownloaderPtr first = app()->orderedDownloaders.at(0);
  DownloaderPtr second = app()->orderedDownloaders.at(1);
  EXPECT_EQ(first->song()->songId, "11");
  EXPECT_EQ(second->song()->songId, "12_13");
  EXPECT_NE(std::dynamic_pointer_cast<Chapter>(second->song()), nullptr);
  EXPECT_EQ(first->state(), quint64(Downloader::StatePaused));
  EXPECT_EQ(second->state(), quint64(Downloader::StatePaused));
  EXPECT_FLOAT_EQ(first->downloadProgress(), 0.4f);
  EXPECT_EQ(first->request(), nullptr) << "no transfer is built";
  EXPECT_EQ(app()->downloadQueue()->operationCount(), 0);
  EXPECT_FALSE(ScreenSaverInhibitor::shared().isIdleTimerDisabled());

  const qint64 partial = QFileInfo(QivFileUtil::tempFilePathAtSong("11")).size();
  ASSERT_GT(partial, 0);
  first->restart();
  second->restart();
  ASSERT_TRUE(waitUntil([&] { return app()->downloaders.isEmpty(); }, 15000));
  EXPECT_TRUE(server.ranges().contains(QStringLiteral("bytes=%1-").arg(partial)));
  EXPECT_EQ(fileBytes(QivFileUtil::filePathAtSong("11")), body);
  EXPECT_EQ(fileBytes(QivFileUtil::filePathAtSong("12_13")), body);
  EXPECT_TRUE(QivDBUtil::isSong(13, -7));
}

TEST_F(DownloaderTest, AnAnswerLargerThanTheFreeSpaceStopsTheQueueWithTheAlert) {
  const QByteArray body = randomBytes(512 * 1024);
  LoopbackFileServer server(body);
  server.setPace(16 * 1024, 5);
  SongPtr a = story(21, server.url("/files/audio/21.mp3"));  // sizes unknown to the entry
  SongPtr b = story(22, server.url("/files/audio/22.mp3"));
  app()->startDownloadSong(a);
  app()->startDownloadSong(b);
  setFreeBytes(100 * 1024);  // the disk filled up meanwhile
  ASSERT_TRUE(waitUntil([] { return !alertTitle().isEmpty(); }, 10000));
  EXPECT_EQ(alertTitle(), QStringLiteral("提醒"));
  EXPECT_EQ(AlertView::visibleAlerts().last()->message(),
            QStringLiteral("没有足够的磁盘空间可供下载，请清理磁盘后重试"));
  EXPECT_EQ(task(a)->state(), quint64(Downloader::StatePaused));
  EXPECT_EQ(task(b)->state(), quint64(Downloader::StatePaused));
  waitUntil([] { return false; }, 100);
  EXPECT_EQ(app()->downloadQueue()->operationCount(), 0);
  EXPECT_EQ(server.requestCount(), 1) << "the waiting task never started";
  EXPECT_FALSE(QivFileUtil::fileExistsAtSong(a->songId));
  EXPECT_FALSE(ScreenSaverInhibitor::shared().isIdleTimerDisabled());
}

TEST_F(DownloaderTest, RemovingTasksUnregistersThemAndDeletesTheirPartialFiles) {
  const QByteArray body = randomBytes(256 * 1024);
  LoopbackFileServer server(body);
  server.setPace(4 * 1024, 5);
  SongPtr running = story(31, server.url("/files/audio/31.mp3"));
  SongPtr waiting = story(32, server.url("/files/audio/32.mp3"));
  app()->startDownloadSong(running);
  app()->startDownloadSong(waiting);
  ASSERT_TRUE(waitUntil([&] { return QFileInfo(QivFileUtil::tempFilePathAtSong("31")).size() > 0; }));
  task(running)->remove();
  EXPECT_FALSE(QFile::exists(QivFileUtil::tempFilePathAtSong("31")));
  EXPECT_FALSE(app()->downloaders.contains("31"));
  EXPECT_EQ(app()->orderedDownloaders.size(), 1);
  EXPECT_TRUE(ScreenSaverInhibitor::shared().isIdleTimerDisabled());
  task(waiting)->remove();
  EXPECT_TRUE(app()->orderedDownloaders.isEmpty());
  EXPECT_FALSE(ScreenSaverInhibitor::shared().isIdleTimerDisabled())
      << "the screen may sleep once the last task left the list";
  waitUntil([] { return false; }, 100);
  EXPECT_FALSE(QFile::exists(QivFileUtil::tempFilePathAtSong("31")));
  EXPECT_FALSE(QivFileUtil::fileExistsAtSong("31"));

  // A restored task without a transfer goes as quietly.
  SongPtr restored = story(33, server.url("/files/audio/33.mp3"));
  DownloaderPtr t = Downloader::initWithDownloadSong(restored);
  t->pause();
  t->remove();
  EXPECT_TRUE(app()->downloaders.isEmpty());

  // Creating a task for a registered id leaves the first one registered.
  DownloaderPtr one = Downloader::initWithDownloadSong(restored);
  DownloaderPtr two = Downloader::initWithDownloadSong(restored);
  EXPECT_EQ(app()->downloaders.value("33"), one);
  EXPECT_EQ(app()->orderedDownloaders.size(), 1);
}
