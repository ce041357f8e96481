// A damaged store found by a start on a disk with too little room for its
// copy: it stays where it is, as it was, the family is told, and the next
// start with room copies it whole. The disk is a real small tmpfs mounted
// over the documents folder; the rows are counted by the sqlite3 tool.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "DbTestSupport.h"
#include "StoreTestFiles.h"
#include "model/Song.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/StorageTrouble.h"
#include "store/QivDBUtil.h"
#include "store/WLDBManager.h"

namespace {

using StoreTestFiles::readAll;
using StoreTestFiles::writeAll;

QString run(const QString& program, const QStringList& args, int* code = nullptr) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(60000);
  if (code) *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

// A tmpfs of a given size over a folder, for as long as it lives.
class SmallDisk {
 public:
  explicit SmallDisk(const QString& folder) : folder_(folder) {}
  ~SmallDisk() {
    if (mounted_) run("umount", {"-l", folder_});
  }
  // Empty when it is mounted, else why not.
  QString mount(qint64 bytes) {
    int code = 0;
    const QString out = run("mount", {"-t", "tmpfs", "-o", QStringLiteral("size=%1k").arg(bytes / 1024), "tmpfs", folder_}, &code);
    mounted_ = code == 0;
    return mounted_ ? QString() : QStringLiteral("cannot mount a tmpfs (exit %1): %2").arg(code).arg(out);
  }
  bool resize(qint64 bytes) {
    int code = 0;
    run("mount", {"-o", QStringLiteral("remount,size=%1k").arg(bytes / 1024), folder_}, &code);
    return code == 0;
  }

 private:
  QString folder_;
  bool mounted_ = false;
};

// A story with a description of its own length, so that the library spans
// many pages.
SongPtr describedStory(qint64 id) {
  SongPtr s = StoreTestFiles::story(id);
  s->text = QString(int(200 + id % 300), QChar(u'讲'));
  return s;
}

// table → rows, as the sqlite3 tool counts them in the file at path.
QMap<QString, qint64> countRows(const QString& path) {
  QMap<QString, qint64> out;
  for (const char* table : {"SONG", "FOLDERSONG", "FOLDER", "SCENE", "GUESTBOOK"}) {
    int code = 0;
    const QString n = run("sqlite3", {"-readonly", path, QStringLiteral("SELECT count(*) FROM %1").arg(table)}, &code);
    out.insert(table, code == 0 ? n.toLongLong() : -1);
  }
  return out;
}

}  // namespace

TEST_F(DbTest, ADamagedStoreOnAFullDiskIsKeptAndCopiedWholeAtTheNextStartWithRoom) {
  if (QStandardPaths::findExecutable("sqlite3").isEmpty()) GTEST_SKIP() << "no sqlite3 tool to count the rows";
  // The family's library, its page 1 zeroed as a failing disk leaves it.
  QList<SongPtr> stories;
  for (qint64 id = 1; id <= 1300; ++id) stories << describedStory(id);
  QivDBUtil::addSongsList(stories, -1);
  WLDBManager::resetShareInstance();
  const QString path = WLDBManager::databasePath();
  const QMap<QString, qint64> sound = countRows(path);
  ASSERT_EQ(sound.value("SONG"), 1300);
  ASSERT_GT(sound.value("FOLDERSONG"), 1299);
  QByteArray damaged = readAll(path);
  damaged.replace(0, 4096, QByteArray(4096, '\0'));
  const QString folder = QFileInfo(path).absolutePath();
  for (const QString& name : QDir(folder).entryList(QDir::Files)) QFile::remove(folder + "/" + name);

  SmallDisk disk(folder);
  // Room for the damaged file and a quarter of it more.
  if (const QString why = disk.mount(damaged.size() * 5 / 4 + 64 * 1024); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
  ASSERT_TRUE(writeAll(path, damaged));
  StorageTrouble::reset();
  int told = 0;
  QObject observer;
  NotificationCenter::defaultCenter().addObserver(&observer, Notifications::StoreSalvageWaitsForRoom,
                                                  [&told](const Notification&) { ++told; });

  WLDBManager* m = WLDBManager::shareInstance();
  // The damaged file is where it was, as it was; no copy, nothing half-done.
  EXPECT_EQ(readAll(path), damaged);
  EXPECT_EQ(QDir(folder).entryList({"WenloSong.db.salvage*", "WenloSong.db.damaged*", "WenloSong.db-*"}, QDir::Files),
            QStringList());
  EXPECT_TRUE(m->movedAsidePath().isEmpty());
  EXPECT_TRUE(WLDBManager::salvageWaitsForRoom());
  EXPECT_TRUE(StorageTrouble::reported());
  EXPECT_TRUE(waitUntil([&] { return told == 1; }));
  // The start goes on with it: no new store over it.
  m->getDatabase();
  EXPECT_EQ(readAll(path), damaged);

  // The next start, with room, copies it.
  WLDBManager::resetShareInstance();
  ASSERT_TRUE(disk.resize(damaged.size() * 12));
  m = WLDBManager::shareInstance();
  EXPECT_FALSE(WLDBManager::salvageWaitsForRoom());
  EXPECT_FALSE(m->movedAsidePath().isEmpty());
  EXPECT_EQ(readAll(m->movedAsidePath()), damaged) << "the damaged file is kept aside as it was";
  WLDBManager::resetShareInstance();
  const QMap<QString, qint64> copied = countRows(path);
  EXPECT_EQ(copied, sound);
  EXPECT_EQ(QDir(folder).entryList({"WenloSong.db.salvage*"}, QDir::Files), QStringList());
}
