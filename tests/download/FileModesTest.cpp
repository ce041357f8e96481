// What the family owns on disk is readable by its owner alone: the store with
// its journal files, the saved archives and pictures, the settings, downloaded
// stories (while they come in and once they are in place), and the files an
// older run left open to others.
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
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/net/DownloadQueue.h"
#include "platform/net/DownloadQueueDelegate.h"
#include "platform/net/DownloadQueueRequest.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"
#include "store/WLDBManager.h"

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
  const mode_t partialMode = QFile::exists(partial) ? modeOf(partial) : 0600;
  DownloadQueueRequest again(QUrl(server.url("/file")));
  again.setDownloadDestinationPath(docs + "/iMusic/3003.mp3");
  again.setTemporaryFileDownloadPath(docs + "/iMusic/3003.mp3.download");
  again.setDelegate(&ended);
  queue.addOperation(&again);
  ASSERT_TRUE(waitUntil([&] { return ended.ended > 1; }, 10000));
  ASSERT_TRUE(QFile::exists(docs + "/iMusic/3003.mp3"));

  std::printf("%-60s %s\n", "file", "mode");
  QStringList open;
  QDirIterator it(home.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  int files = 0;
  while (it.hasNext()) {
    const QString path = it.next();
    const mode_t mode = modeOf(path);
    std::printf("%-60s %04o\n", qPrintable(path.mid(home.path().size())), unsigned(mode));
    // Files; the folders at the top are the owner's (0700), which keeps
    // what is inside from others.
    if (QFileInfo(path).isFile() && (mode & 077)) open << QStringLiteral("%1 %2").arg(path.mid(home.path().size())).arg(mode, 4, 8, QLatin1Char('0'));
    ++files;
  }
  EXPECT_GE(files, 12);
  EXPECT_EQ(open, QStringList());
  EXPECT_EQ(partialMode & 077, 0u);
  for (const char* made : {"/Documents/WenloSong.db", "/Documents/WenloSong.db-wal", "/Documents/WenloSong.db-shm"})
    EXPECT_TRUE(QFile::exists(home.path() + made)) << made;
}
