// Saves over a good file when the disk takes only part of the new one. A
// child process stands in for a full disk: its file-size limit (RLIMIT_FSIZE,
// with SIGXFSZ ignored) lets a write reach that many bytes and no more, as a
// disk with that many bytes free does. No root needed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <cstdio>
#include <functional>

#include "TestHome.h"
#include "platform/Archiver.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/QivFileUtil.h"
#include "TestFiles.h"

namespace {

constexpr qint64 kNoLimit = -1;

// A picture whose PNG takes about bytes (noise does not compress).
QImage noise(qint64 bytes, quint32 seed) {
  const int side = qMax(4, int(std::sqrt(double(bytes) / 3)));
  QImage image(side, side, QImage::Format_RGB888);
  QRandomGenerator random(seed);
  for (int y = 0; y < side; ++y) {
    uchar* line = image.scanLine(y);
    for (int x = 0; x < side * 3; ++x) line[x] = uchar(random.bounded(256));
  }
  return image;
}

// One way the app saves a file: where, how to save content of about size
// bytes (the seed tells one content from another), and whether the file
// holds the content of that seed.
struct Saver {
  const char* name;
  QString (*path)();
  bool (*save)(qint64 size, quint32 seed);
  bool (*holds)(quint32 seed);
};

QString archivePath() { return Paths::documentPath(QStringLiteral("playlist.tmp")); }
bool saveArchive(qint64 size, quint32 seed) {
  return Archiver::archiveRootObject(QVariantMap{{"playlist", QByteArray(size, char('a' + seed))}}, archivePath());
}
bool archiveHolds(quint32 seed) {
  const auto root = Archiver::unarchiveObjectWithFile(archivePath());
  const QByteArray list = root ? root->toMap().value("playlist").toByteArray() : QByteArray();
  return !list.isEmpty() && list.count(char('a' + seed)) == list.size();
}

QString picturePath() { return Paths::documentPath(QStringLiteral("launchAD.png")); }
bool savePicture(qint64 size, quint32 seed) { return QivFileUtil::saveImage(noise(size, seed), "launchAD.png"); }
bool pictureHolds(quint32 seed) {
  const QImage read(picturePath());
  return !read.isNull() && read.convertToFormat(QImage::Format_RGB888) == noise(qint64(read.width()) * read.width() * 3, seed);
}

// The settings: the account's token and device id, and values of the seed.
QString settingsPath() { return UserDefaults::standard().filePath(); }
// Read as bytes: the settings opened in the child would write the values
// they have in memory for the file.
bool settingsHold(quint32 seed) {
  const QByteArray file = "\n" + readAll(settingsPath());
  return file.endsWith('\n') && file.contains("\n{\"app_token\":\"tk-" + QByteArray::number(seed) + "\"}\n") &&
         file.contains("\n{\"qiv_device_id\":\"DEVICE-" + QByteArray::number(seed) + "\"}\n");
}
bool saveSettings(qint64 size, quint32 seed) {
  UserDefaults& d = UserDefaults::standard();
  d.setString(QStringLiteral("tk-%1").arg(seed), "app_token");
  d.setString(QStringLiteral("DEVICE-%1").arg(seed), "qiv_device_id");
  for (int i = 0; i * 16000 < size; ++i) d.setString(QString(16000, QChar('a' + seed)), QStringLiteral("pad%1").arg(i));
  d.synchronize();
  return settingsHold(seed);
}

const Saver kSavers[] = {
    {"saved queue (archive)", archivePath, saveArchive, archiveHolds},
    {"picture (launchAD.png)", picturePath, savePicture, pictureHolds},
    {"settings (token, device id)", settingsPath, saveSettings, settingsHold},
};

// Runs save in a child whose files cannot grow past limit bytes; answers its
// exit code: 0 saved, 1 reported as not saved, anything else a crash.
int saveInChild(const Saver& saver, qint64 size, qint64 limit) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    if (limit != kNoLimit) {
      const rlimit r{rlim_t(limit), rlim_t(limit)};
      setrlimit(RLIMIT_FSIZE, &r);
    }
    _exit(saver.save(size, 2) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

}  // namespace

TEST(FullDisk, ASaveThatDoesNotFitLeavesTheLastGoodFile) {
  struct Case {
    qint64 size;   // about the size of the new content
    qint64 free;   // bytes the disk still takes for one file
    bool fits;
  };
  // The queue of the hand check (11,960 bytes) with 0 to 2 pages free; a
  // large file with room for part of it; and saves with room enough.
  const Case cases[] = {{11960, 0, false},      {11960, 4096, false},    {11960, 8192, false},
                        {300000, 8192, false},  {300000, 131072, false}, {3000, 262144, true},
                        {300000, kNoLimit, true}};
  std::printf("%-30s %10s %10s %8s %12s %s\n", "saver", "size", "free", "saved", "file after", "file holds");
  for (const Saver& saver : kSavers) {
    for (const Case& c : cases) {
      TestHome home;
      SCOPED_TRACE(QStringLiteral("%1: %2 bytes, %3 free").arg(saver.name).arg(c.size).arg(c.free).toStdString());
      // The good file: an earlier save of another content (seed 1).
      ASSERT_TRUE(saver.save(c.size, 1));
      ASSERT_TRUE(saver.holds(1));
      const QByteArray good = readAll(saver.path());
      const int code = saveInChild(saver, c.size, c.free);
      const QByteArray after = readAll(saver.path());
      std::printf("%-30s %10lld %10s %8s %12lld %s\n", saver.name, c.size,
                  c.free == kNoLimit ? "plenty" : QByteArray::number(c.free).constData(),
                  code == 0 ? "yes" : code == 1 ? "no" : "crash", qint64(after.size()),
                  after == good ? "the last good one" : saver.holds(2) ? "the new one" : "neither");
      ASSERT_LT(code, 2) << "the child crashed";
      if (c.fits) {
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(saver.holds(2));
      } else {
        EXPECT_EQ(code, 1) << "a save that did not fit was reported as done";
        EXPECT_EQ(after, good) << "the last good file was replaced by " << after.size() << " bytes";
      }
      UserDefaults::resetStandard();
    }
  }
}
