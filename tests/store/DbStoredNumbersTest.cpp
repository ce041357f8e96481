// The numbers the store keeps beside the family's stories (the tables'
// version, a folder's count and order, a story's size, a saved chapter and
// position), each with a bit flipped in the real file, over two starts: every
// start opens the store at its current version and finds every story of the
// family's lists where it was; nothing is copied or made twice.
#include <gtest/gtest.h>

#include "DbTestSupport.h"
#include "StoreTestFiles.h"
#include "model/Song.h"
#include "store/QivDBUtil.h"
#include "store/WLDBManager.h"

namespace {

// The family's lists, as the app reads them: the stories of each folder (a
// damaged order or time may change their order, not what they hold).
QStringList lists() {
  QStringList out;
  for (const qint64 folder : {-1, -3, -4}) {
    QStringList ids;
    for (const SongPtr& s : QivDBUtil::getSongList(folder)) ids << QString::number(s->sid);
    ids.sort();
    out << QStringLiteral("%1: %2").arg(folder).arg(ids.join(','));
  }
  return out;
}

}  // namespace

TEST_F(DbTest, AFlippedBitInAStoredNumberCostsNoStoryOverTwoStarts) {
  const struct {
    const char* table;
    const char* column;
    const char* where;
  } numbers[] = {
      {"DBCONFIG", "version", "1"},
      {"FOLDER", "folder_count", "folder_id = -1"},
      {"FOLDER", "list_order", "folder_id = -4"},
      {"FOLDERSONG", "list_order", "folder_id = -1 AND id = 12"},
      {"FOLDERSONG", "add_time", "folder_id = -4 AND id = 21"},
      {"SONG", "filesize", "id = 13"},
      {"SONGPLAYPROGRESS", "chapter_index", "audio_id = 12"},
  };
  for (const auto& n : numbers) {
    for (const int bit : {0, 2, 30, 62, 63}) {
      SCOPED_TRACE(::testing::Message() << n.table << "." << n.column << " bit " << bit);
      WLDBManager::resetShareInstance();
      QFile::remove(WLDBManager::databasePath());
      for (qint64 id = 11; id <= 14; ++id) QivDBUtil::addSong(StoreTestFiles::story(id), -1);
      for (qint64 id = 21; id <= 23; ++id) QivDBUtil::addSong(StoreTestFiles::story(id), -4);
      QivDBUtil::addSong(StoreTestFiles::story(12), -3);
      QivDBUtil::savePlayProgressForSong(12, 2, 0.5f);
      const QStringList sound = lists();
      ASSERT_EQ(sound.join(' '), "-1: 11,12,13,14 -3: 12 -4: 21,22,23");
      {
        SqlDatabase* db = WLDBManager::shareInstance()->getDatabase();
        ASSERT_TRUE(db);
        const qint64 mask = qint64(1) << bit;
        ASSERT_TRUE(db->executeUpdate(QStringLiteral("UPDATE %1 SET %2 = (coalesce(%2, 0) | ?) - (coalesce(%2, 0) & ?) WHERE %3")
                                          .arg(n.table, n.column, n.where),
                                      {mask, mask}));
        ASSERT_EQ(db->changes(), 1);
      }
      for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(::testing::Message() << "start " << start);
        WLDBManager::resetShareInstance();
        SqlDatabase* db = WLDBManager::shareInstance()->getDatabase();
        ASSERT_TRUE(db);
        EXPECT_EQ(WLDBManager::versionFromFile(*db), 5);
        EXPECT_TRUE(WLDBManager::shareInstance()->movedAsidePath().isEmpty());
        EXPECT_EQ(lists(), sound);
        EXPECT_EQ(scalar(*db, "SELECT count(*) FROM FOLDER"), 5);
        EXPECT_EQ(scalar(*db, "SELECT count(*) FROM DBCONFIG"), 1);
        EXPECT_EQ(scalar(*db, "SELECT count(*) FROM SONGPLAYPROGRESS"), 1);
      }
    }
  }
}
