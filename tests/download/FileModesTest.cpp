// What the family owns on disk is readable by its owner alone: the store with
// its journal files, the saved archives and pictures, the settings, downloaded
// stories (while they come in and once they are in place), the files an older
// run left open to others, and every folder the app makes for them, also the
// ones it makes long after the start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <cstdio>

#include "LoopbackFileServer.h"
#include "TestHome.h"
#include "platform/Archiver.h"
#include "platform/Dispatch.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/services/CrashReporter.h"
#include "platform/ui/DrawnPictureStore.h"
#include "player/SongViewController.h"
#include "platform/net/DownloadQueue.h"
#include "platform/net/DownloadQueueDelegate.h"
#include "platform/net/DownloadQueueRequest.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"
#include "store/WLDBManager.h"
#include "store/WenloConfig.h"

namespace {

mode_t modeOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

void writeOpen(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(content);
  f.close();
  ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
}

struct Ended : DownloadQueueDelegate {
  int ended = 0;
  void requestFinished(DownloadQueueRequest*) override { ++ended; }
  void requestFailed(DownloadQueueRequest*) override { ++ended; }
};

}  // namespace

TEST_F(HomeTest, TheFamilysFilesAreReadableByTheirOwnerAlone) {
  // The mask a desktop session usually has: with a stricter one every file
  // would come out private whatever the app does.
  struct Mask {
    mode_t was = ::umask(022);
    ~Mask() { ::umask(was); }
  } mask;
  const QString docs = home.path() + "/Documents";
  // An older run left these open to others (files 0644, a folder 0755).
  writeOpen(docs + "/iMusic/1001.mp3", "story");
  writeOpen(docs + "/BookRoom", "room");
  writeOpen(docs + "/playlist.tmp", "old queue");
  writeOpen(docs + "/iMusic/2002.mp3.download", "part");
  QFile::setPermissions(docs + "/iMusic", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);

  // The app at work: the store, the saved queues, pictures, settings.
  WLDBManager::shareInstance();
  QivDBUtil::insertAtFolderID(1, 1001);
  ASSERT_TRUE(Archiver::archiveRootObject(QVariantMap{{"playlist", QVariantList{1, 2}}}, docs + "/playlist.tmp"));
  ASSERT_TRUE(Archiver::archiveRootObject(QVariantList{3}, docs + "/downloaders.tmp"));
  ASSERT_TRUE(QivFileUtil::archiveTempObject(QVariantList{"a"}, "hotKeywords"));
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::green);
  ASSERT_TRUE(QivFileUtil::saveImage(picture, "userBabyIcon.png"));
  UserDefaults::standard().setString("tk", "app_token");
  UserDefaults::standard().synchronize();

  // A download: its partial file while it comes in, then the story.
  const QByteArray body(256 * 1024, 's');
  LoopbackFileServer server(body);
  server.setMode(LoopbackFileServer::Mode::DropAfter, 64 * 1024, 1);
  DownloadQueue queue;
  Ended ended;
  DownloadQueueRequest request(QUrl(server.url("/file")));
  request.setDownloadDestinationPath(docs + "/iMusic/2002.mp3");
  request.setTemporaryFileDownloadPath(docs + "/iMusic/2002.mp3.download");
  request.setAllowResumeForFileDownloads(true);
  request.setNumberOfTimesToRetryOnTimeout(0);
  request.setDelegate(&ended);
  queue.addOperation(&request);
  ASSERT_TRUE(waitUntil([&] { return ended.ended > 0; }, 10000));
  const QString partial = docs + "/iMusic/2002.mp3.download";
  // The transfer broke off: its partial file stays for the resume.
  ASSERT_TRUE(QFile::exists(partial));
  const mode_t partialMode = modeOf(partial);
  // The next one into folders that are not there yet.
  DownloadQueueRequest again(QUrl(server.url("/file")));
  again.setDownloadDestinationPath(docs + "/iStories/30/3003.mp3");
  again.setTemporaryFileDownloadPath(docs + "/iParts/30/3003.mp3.download");
  again.setDelegate(&ended);
  queue.addOperation(&again);
  ASSERT_TRUE(waitUntil([&] { return ended.ended > 1; }, 10000));
  ASSERT_TRUE(QFile::exists(docs + "/iStories/30/3003.mp3"));

  // Folders made later in a run: a story's text, the artists' pictures, the
  // older stories' folder, drawn pictures, crash reports, an archive in a
  // folder of its own.
  SongViewController::saveLyrics(QStringLiteral("从前"), QStringLiteral("2002"));
  QivFileUtil::SongArtistDirectory();
  WenloConfig::babyStoryDirectory();
  DrawnPictureStore::save(QStringLiteral("card"), picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  DrawnPictureStore::waitForWrites();
  CrashReporter::reportsFolder();
  // The listening events waiting to be sent.
  Analytics::event(QStringLiteral("play"), QStringLiteral("2002"));
  ASSERT_FALSE(Analytics::pendingRecords().isEmpty());
  ASSERT_TRUE(Archiver::archiveRootObject(QVariantList{4}, docs + "/iRoom/shelf/room.tmp"));

  // What the older run left open is closed by a worker.
  ASSERT_TRUE(Dispatch::waitForGlobal(30000));
  std::printf("%-60s %s\n", "file", "mode");
  QStringList open;
  QDirIterator it(home.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  int files = 0;
  while (it.hasNext()) {
    const QString path = it.next();
    const mode_t mode = modeOf(path);
    std::printf("%-60s %04o\n", qPrintable(path.mid(home.path().size())), unsigned(mode));
    // Files and folders alike (a folder others may read tells them the
    // stories downloaded and the pictures kept).
    if (mode & 077) open << QStringLiteral("%1 %2").arg(path.mid(home.path().size())).arg(mode, 4, 8, QLatin1Char('0'));
    ++files;
  }
  EXPECT_GE(files, 20);
  EXPECT_EQ(open, QStringList());
  EXPECT_EQ(partialMode & 077, 0u);
  for (const char* made : {"/Documents/WenloSong.db", "/Documents/WenloSong.db-wal", "/Documents/WenloSong.db-shm",
                           "/Documents/iCache", "/Documents/iLyrics", "/Documents/iRoom/shelf", "/Documents/iParts/30",
                           "/Caches/crash-reports", "/Caches/analytics-queue.jsonl"})
    EXPECT_TRUE(QFile::exists(home.path() + made)) << made;
  EXPECT_TRUE(QFileInfo(DrawnPictureStore::folder()).isDir()) << DrawnPictureStore::folder().toStdString();
}
