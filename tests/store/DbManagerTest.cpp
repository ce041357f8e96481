#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include "DbTestSupport.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/sql/SqlDatabase.h"
#include "store/SqlConfigDao.h"
#include "store/WLDBManager.h"

namespace {

// The current schema as PRAGMA table_info reports it: name, type, default, pk.
const QMap<QString, QStringList>& expectedSchema() {
  static const QMap<QString, QStringList> schema = {
      {"SCENE",
       {"scene_id TEXT - 1", "scene_name TEXT - 0", "scene_icon TEXT - 0", "is_custom_scene INTEGER 0 0",
        "is_local INTEGER 0 0", "scene_head_image TEXT - 0"}},
      {"FOLDER",
       {"folder_id INTEGER - 1", "folder_name TEXT - 0", "folder_time_tag INT UNSIGNED - 0",
        "folder_count INTEGER - 0", "auto_syn INTEGER 0 0", "create_time INT UNSIGNED 0 0",
        "list_order INTEGER 0 0"}},
      {"CHAPTER",
       {"id BIGINT - 1", "audio_id BIGINT 0 0", "name TEXT - 0", "name_index TEXT - 0", "author TEXT - 0",
        "author_index TEXT - 0", "author_id INTEGER - 0", "album TEXT - 0", "album_index TEXT - 0",
        "lyrics TEXT - 0", "face_url TEXT - 0", "play_url TEXT - 0", "down_url TEXT - 0", "file_url TEXT - 0",
        "html_url TEXT - 0", "filesize INTEGER -1 0", "filesize_label TEXT - 0", "time TEXT - 0",
        "price REAL - 0", "price_label TEXT - 0", "err INTEGER 0 0", "chapter_number TEXT - 0",
        "disallow_download INTEGER 0 0", "has_lyrics INTEGER 0 0", "is_original INTEGER 0 0",
        "isFree INTEGER 1 0", "chapter_index INTEGER - 0", "md5hash TEXT - 0"}},
      {"FOLDERSONG",
       {"folder_id INTEGER - 1", "id BIGINT - 2", "type INTEGER - 3", "add_time INT UNSIGNED - 0",
        "op_type INTEGER 0 0", "need_syn INTEGER 0 0", "list_order INTEGER 0 0"}},
      {"SONG",
       {"id BIGINT - 1", "type INTEGER - 0", "name TEXT - 0", "name_index TEXT - 0", "author TEXT - 0",
        "author_index TEXT - 0", "author_id INTEGER - 0", "album TEXT - 0", "album_index TEXT - 0",
        "lyrics TEXT - 0", "taxonomy TEXT - 0", "face_url TEXT - 0", "play_url TEXT - 0", "down_url TEXT - 0",
        "file_url TEXT - 0", "html_url TEXT - 0", "filesize INTEGER -1 0", "filesize_label TEXT - 0",
        "time TEXT - 0", "age INTEGER - 0", "age_label TEXT - 0", "price REAL - 0", "price_label TEXT - 0",
        "rank TEXT - 0", "rank_count INTEGER 0 0", "err INTEGER 0 0", "description TEXT - 0",
        "chapter_number TEXT - 0", "disallow_download INTEGER 0 0", "has_lyrics INTEGER 0 0",
        "is_original INTEGER 0 0", "is_multichapter INTEGER 0 0", "audio_id BIGINT 0 0",
        "diggup_times INTEGER 0 0", "md5hash TEXT - 0", "editor_comment TEXT - 0"}},
      {"DBCONFIG", {"version INTEGER - 0"}},
      {"GUESTBOOK",
       {"id INTEGER - 1", "guestbook VARCHAR - 0", "in_or_out INTEGER - 0", "content VARCHAR - 0",
        "user_id VARCHAR - 0", "reply_id VARCHAR - 0", "file_type VARCHAR - 0", "file_url VARCHAR - 0",
        "send_status VARCHAR - 0", "is_new SMALLINT - 0", "create_time_stamp VARCHAR - 0"}},
      {"SONGPLAYPROGRESS", {"audio_id BIGINT - 1", "chapter_index INTEGER - 0", "progress REAL - 0"}},
  };
  return schema;
}

// The layout of the first stored version, written down as it was.
const char* const kVersion1Schema =
    "CREATE TABLE SCENE (scene_id TEXT, scene_name TEXT, scene_icon TEXT, is_custom_scene Integer DEFAULT (0), "
    "PRIMARY KEY(scene_id));"
    "CREATE TABLE FOLDER (folder_id INTEGER, folder_name TEXT, folder_time_tag INT UNSIGNED, folder_count INTEGER, "
    "auto_syn INTEGER DEFAULT (0), create_time INT UNSIGNED DEFAULT (0), list_order INTEGER DEFAULT (0), "
    "PRIMARY KEY(folder_id));"
    "CREATE TABLE FOLDERSONG (folder_id INTEGER, id BIGINT, type INTEGER, add_time INT UNSIGNED, "
    "op_type INTEGER DEFAULT (0), need_syn INTEGER DEFAULT (0), list_order INTEGER DEFAULT (0), "
    "PRIMARY KEY(folder_id, id, type));"
    "CREATE TABLE SONG (id BIGINT, type INTEGER, name TEXT, name_index TEXT, author TEXT, author_index TEXT, "
    "author_id INTEGER, album TEXT, album_index TEXT, lyrics TEXT, taxonomy TEXT, face_url TEXT, play_url TEXT, "
    "down_url TEXT, file_url TEXT, html_url TEXT, filesize INTEGER DEFAULT (-1), filesize_label TEXT, time TEXT, "
    "age INTEGER, age_label TEXT, price REAL, price_label TEXT, rank TEXT, rank_count INTEGER DEFAULT 0, "
    "err INTEGER DEFAULT 0, description TEXT, PRIMARY KEY(id));"
    "CREATE TABLE DBCONFIG (version INTEGER);"
    "INSERT INTO FOLDER (folder_id, folder_name, folder_time_tag, folder_count, auto_syn, create_time) "
    "SELECT 0, '本地', 0, 0, 0, 0 UNION ALL SELECT -1, '已缓存', 0, 0, 0, 0 UNION ALL SELECT -2, '缓存中', 0, 0, 0, 0 "
    "UNION ALL SELECT -3, '最近播放', 0, 0, 0, 0 UNION ALL SELECT -4, '最近加入', 0, 0, 0, 0;"
    "INSERT INTO DBCONFIG VALUES (1);";

// Builds a store of the given older version at the app's database path with
// the user's rows of that version: stories, links, a scene and, from version
// 2 on, feedback messages; from version 4 on, chapters.
void buildOldStore(int version) {
  SqlDatabase db(WLDBManager::databasePath());
  ASSERT_TRUE(db.open());
  ASSERT_TRUE(db.executeStatements(QString::fromUtf8(kVersion1Schema)));
  ASSERT_TRUE(db.executeStatements(
      "INSERT INTO SONG (id, type, name, taxonomy, face_url) VALUES (11, 0, '小兔子', '童话', 'http://c/11.jpg');"
      "INSERT INTO SONG (id, type, name) VALUES (12, 0, '大灰狼');"
      "INSERT INTO FOLDERSONG (folder_id, id, type, add_time) VALUES (-1, 11, 1, 100), (-4, 12, 1, 200);"
      "UPDATE FOLDER SET folder_count = 1 WHERE folder_id IN (-1, -4);"
      "INSERT INTO SCENE (scene_id, scene_name) VALUES ('s1', '睡前');"));
  for (int n = 1; n < version; ++n) {
    QFile f(QStringLiteral(":/sql/%1.sql").arg(n));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(db.executeStatements(QString::fromUtf8(f.readAll()))) << n << db.lastErrorMessage().toStdString();
  }
  if (version >= 2) {
    ASSERT_TRUE(db.executeStatements(
        "INSERT INTO GUESTBOOK (guestbook, in_or_out, content, reply_id) VALUES ('g1', 1, '你好', 'r1');"));
  }
  if (version >= 4) {
    ASSERT_TRUE(db.executeStatements(
        "UPDATE SONG SET is_multichapter = 1 WHERE id = 12;"
        "INSERT INTO CHAPTER (id, audio_id, name, chapter_index) VALUES (501, 12, '第一集', 1);"
        "INSERT INTO FOLDERSONG (folder_id, id, type, add_time) VALUES (-7, 501, 1, 300);"));
  }
  db.close();
}

void expectUserRowsIntact(SqlDatabase& db, int version) {
  EXPECT_EQ(DbTest::scalarText(db, "SELECT name FROM SONG WHERE id = 11"), "小兔子");
  EXPECT_EQ(DbTest::scalarText(db, "SELECT face_url FROM SONG WHERE id = 11"), "http://c/11.jpg");
  EXPECT_EQ(DbTest::scalarText(db, "SELECT taxonomy FROM SONG WHERE id = 11"), "童话");
  EXPECT_EQ(DbTest::scalar(db, "SELECT count(*) FROM SONG"), 2);
  EXPECT_EQ(DbTest::scalar(db, "SELECT add_time FROM FOLDERSONG WHERE folder_id = -1 AND id = 11"), 100);
  EXPECT_EQ(DbTest::scalar(db, "SELECT add_time FROM FOLDERSONG WHERE folder_id = -4 AND id = 12"), 200);
  EXPECT_EQ(DbTest::scalar(db, "SELECT folder_count FROM FOLDER WHERE folder_id = -4"), 1);
  EXPECT_EQ(DbTest::scalarText(db, "SELECT scene_name FROM SCENE WHERE scene_id = 's1'"), "睡前");
  if (version >= 2) {
    EXPECT_EQ(DbTest::scalarText(db, "SELECT content FROM GUESTBOOK WHERE reply_id = 'r1'"), "你好");
  }
  if (version >= 4) {
    EXPECT_EQ(DbTest::scalarText(db, "SELECT name FROM CHAPTER WHERE id = 501"), "第一集");
    EXPECT_EQ(DbTest::scalar(db, "SELECT is_multichapter FROM SONG WHERE id = 12"), 1);
  }
}

void expectCurrentSchema(SqlDatabase& db) {
  for (auto it = expectedSchema().begin(); it != expectedSchema().end(); ++it)
    EXPECT_EQ(DbTest::columnsOf(db, it.key()), it.value()) << it.key().toStdString();
}

}  // namespace

TEST_F(DbTest, NewFileHasTheSchemaTheSeededRowsAndVersion5) {
  EXPECT_FALSE(QFile::exists(WLDBManager::databasePath()));
  WLDBManager* m = WLDBManager::shareInstance();
  EXPECT_EQ(WLDBManager::shareInstance(), m);
  SqlDatabase* db = m->getDatabase();
  ASSERT_NE(db, nullptr);

  EXPECT_EQ(tablesOf(*db), QStringList({"SCENE", "FOLDER", "CHAPTER", "FOLDERSONG", "SONG", "DBCONFIG", "GUESTBOOK",
                                        "SONGPLAYPROGRESS"}));
  expectCurrentSchema(*db);
  // Declared types keep their spelling (they decide the column affinity).
  EXPECT_TRUE(scalarText(*db, "SELECT sql FROM sqlite_master WHERE name = 'SCENE'")
                  .contains("is_custom_scene Integer DEFAULT (0)"));
  EXPECT_TRUE(scalarText(*db, "SELECT sql FROM sqlite_master WHERE name = 'SONGPLAYPROGRESS'")
                  .startsWith("CREATE TABLE SONGPLAYPROGRESS"));

  QStringList folders;
  SqlResultSet rs = db->executeQuery("SELECT folder_id, folder_name, folder_count, list_order FROM FOLDER ORDER BY folder_id DESC");
  while (rs.next())
    folders << QStringLiteral("%1 %2 %3 %4").arg(rs.intForColumnIndex(0)).arg(rs.stringForColumnIndex(1))
                   .arg(rs.intForColumnIndex(2)).arg(rs.intForColumnIndex(3));
  rs.close();
  EXPECT_EQ(folders, QStringList({"0 本地 0 0", "-1 已缓存 0 0", "-2 缓存中 0 0", "-3 最近播放 0 0", "-4 最近加入 0 0"}));
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM DBCONFIG"), 1);
  EXPECT_EQ(SqlConfigDao().getCurrentDBVersion(), 5);
  EXPECT_EQ(WLDBManager::version(), "5");
  EXPECT_TRUE(WLDBManager::checkIfDBVersionIsNewest());
  EXPECT_EQ(scalarText(*db, "PRAGMA journal_mode"), "wal");
}

TEST_F(DbTest, OpeningAnExistingFileAnswersYesAndCreatesNothing) {
  WLDBManager::shareInstance();
  WLDBManager::resetShareInstance();
  UserDefaults::standard().removeObjectForKey("WLDBVersion");
  WLDBManager* m = WLDBManager::shareInstance();
  EXPECT_TRUE(m->initDatabase());  // a second open of the same existing file
  EXPECT_TRUE(WLDBManager::version().isNull());  // not written on opening
  EXPECT_EQ(scalar(*m->getDatabase(), "SELECT count(*) FROM FOLDER"), 5);
}

TEST_F(DbTest, StoredVersionDecidesWhetherAnUpgradeIsDue) {
  struct Case { QVariant stored; bool newest; };
  const Case cases[] = {{QVariant(), false}, {QVariant("5"), true}, {QVariant(5), true}, {QVariant("05"), true},
                        {QVariant(" 5"), true},
                        {QVariant("3"), false}, {QVariant("6"), false}, {QVariant("abc"), false}};
  for (const Case& c : cases) {
    if (c.stored.isValid()) UserDefaults::standard().setObject(c.stored, "WLDBVersion");
    else UserDefaults::standard().removeObjectForKey("WLDBVersion");
    EXPECT_EQ(WLDBManager::checkIfDBVersionIsNewest(), c.newest) << c.stored.toString().toStdString();
  }
  UserDefaults::standard().setObject(5, "WLDBVersion");
  EXPECT_EQ(WLDBManager::version(), "5");
}

// The start opens the database on a worker while its first steps run, but
// only when the stored version is current: a new file stores the current
// version at once, and the steps before the upgrade read the version stored
// by the earlier run (a first-version store converts its saved downloads).
TEST_F(DbTest, AnEarlyOpenOnAWorkerHappensOnlyWhenTheStoredVersionIsCurrent) {
  struct Case { QVariant stored; bool opens; };
  for (const Case& c : {Case{QVariant("1"), false}, Case{QVariant(), false}, Case{QVariant("5"), true}}) {
    SCOPED_TRACE(c.stored.toString().toStdString());
    WLDBManager::resetShareInstance();
    QFile::remove(WLDBManager::databasePath());
    if (c.stored.isValid()) UserDefaults::standard().setObject(c.stored, "WLDBVersion");
    else UserDefaults::standard().removeObjectForKey("WLDBVersion");
    WLDBManager::openSoon();
    // Long enough for a worker on a loaded machine to open it; a wrong open
    // would have made the file within the shorter wait.
    EXPECT_EQ(waitUntil([] { return QFile::exists(WLDBManager::databasePath()); }, c.opens ? 5000 : 500), c.opens);
    EXPECT_EQ(WLDBManager::version(), c.stored.isValid() ? c.stored.toString() : QString());
    if (c.opens) EXPECT_TRUE(tablesOf(*WLDBManager::shareInstance()->getDatabase()).contains("SONG"));
  }
}

TEST_F(DbTest, EachOlderVersionUpgradesTo5WithItsRowsIntact) {
  for (int version = 1; version <= 4; ++version) {
    SCOPED_TRACE(version);
    WLDBManager::resetShareInstance();
    QFile::remove(WLDBManager::databasePath());
    buildOldStore(version);
    UserDefaults::standard().setString(QString::number(version), "WLDBVersion");
    ASSERT_FALSE(WLDBManager::checkIfDBVersionIsNewest());

    WLDBManager* m = WLDBManager::shareInstance();
    EXPECT_TRUE(m->upgradeDB());
    EXPECT_EQ(WLDBManager::version(), "5");
    SqlDatabase* db = m->getDatabase();
    expectCurrentSchema(*db);
    expectUserRowsIntact(*db, version);
    EXPECT_EQ(scalar(*db, "SELECT version FROM DBCONFIG"), 5);
  }
}

TEST_F(DbTest, FileWithoutStoredVersionStartsWithScript0) {
  // A store from before the version key: tables of version 1, no version.
  buildOldStore(1);
  {
    SqlDatabase db(WLDBManager::databasePath());
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.executeUpdate("DELETE FROM FOLDER WHERE folder_id = -3"));
  }
  WLDBManager* m = WLDBManager::shareInstance();
  EXPECT_TRUE(m->upgradeDB());
  EXPECT_EQ(WLDBManager::version(), "5");
  expectCurrentSchema(*m->getDatabase());
  expectUserRowsIntact(*m->getDatabase(), 1);
  EXPECT_EQ(scalar(*m->getDatabase(), "SELECT count(*) FROM FOLDER"), 5);  // the missing folder is back
  EXPECT_EQ(scalar(*m->getDatabase(), "SELECT count(*) FROM DBCONFIG"), 1);

  // An empty file (its tables were never made) is treated as a new one.
  WLDBManager::resetShareInstance();
  QFile::remove(WLDBManager::databasePath());
  { QFile f(WLDBManager::databasePath()); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }
  UserDefaults::standard().removeObjectForKey("WLDBVersion");
  expectCurrentSchema(*WLDBManager::shareInstance()->getDatabase());
  EXPECT_EQ(WLDBManager::version(), "5");
}

TEST_F(DbTest, FailingScriptKeepsTheStoredVersionAndTheData) {
  buildOldStore(3);
  {
    // A stray chapter table makes 3.sql fail after its first statements ran.
    SqlDatabase db(WLDBManager::databasePath());
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.executeUpdate("CREATE TABLE CHAPTER (id BIGINT)"));
  }
  UserDefaults::standard().setString("3", "WLDBVersion");
  WLDBManager* m = WLDBManager::shareInstance();
  EXPECT_FALSE(m->upgradeDB());
  EXPECT_EQ(WLDBManager::version(), "3");
  SqlDatabase* db = m->getDatabase();
  // The columns the script added before failing were taken back with it.
  EXPECT_FALSE(columnsOf(*db, "SONG").join(',').contains("is_multichapter"));
  expectUserRowsIntact(*db, 3);
  EXPECT_EQ(scalar(*db, "SELECT version FROM DBCONFIG"), 3);

  // Once the obstacle is gone the next start runs the same script again.
  ASSERT_TRUE(db->executeUpdate("DROP TABLE CHAPTER"));
  EXPECT_TRUE(m->upgradeDB());
  EXPECT_EQ(WLDBManager::version(), "5");
  expectCurrentSchema(*db);
}

TEST_F(DbTest, UpgradeThatStopsHalfWayCanBeRunAgainFromTheStoredVersion) {
  // From version 1, scripts 1.sql and 2.sql succeed and 3.sql fails. The
  // stored version stays "1", so the tables must stay at version 1 too:
  // otherwise the next start runs 1.sql again on tables that already have
  // its columns and the store never reaches version 5.
  buildOldStore(1);
  {
    SqlDatabase db(WLDBManager::databasePath());
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.executeUpdate("CREATE TABLE CHAPTER (id BIGINT)"));
  }
  UserDefaults::standard().setString("1", "WLDBVersion");
  WLDBManager* m = WLDBManager::shareInstance();
  EXPECT_FALSE(m->upgradeDB());
  EXPECT_EQ(WLDBManager::version(), "1");
  SqlDatabase* db = m->getDatabase();
  EXPECT_FALSE(columnsOf(*db, "SCENE").join(',').contains("is_local"));
  EXPECT_FALSE(tablesOf(*db).contains("GUESTBOOK"));
  EXPECT_EQ(scalar(*db, "SELECT version FROM DBCONFIG"), 1);
  expectUserRowsIntact(*db, 1);

  // The next start, with the obstacle gone, gets all the way.
  ASSERT_TRUE(db->executeUpdate("DROP TABLE CHAPTER"));
  EXPECT_TRUE(m->upgradeDB());
  EXPECT_EQ(WLDBManager::version(), "5");
  expectCurrentSchema(*db);
  expectUserRowsIntact(*db, 1);
}

TEST_F(DbTest, StoredVersionThisAppNeverWroteIsReadFromTheFile) {
  // A damaged settings file: texts that are no version, or versions beyond
  // any script, would fail the upgrade at every start and never be mended.
  for (const char* stored : {"abc", "7", "-3", "99999999999999999999", "1e300"}) {
    SCOPED_TRACE(stored);
    WLDBManager::resetShareInstance();
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(WLDBManager::databasePath() + suffix);
    buildOldStore(3);
    UserDefaults::standard().setString(QString::fromLatin1(stored), "WLDBVersion");
    EXPECT_FALSE(WLDBManager::checkIfDBVersionIsNewest());
    WLDBManager* m = WLDBManager::shareInstance();
    EXPECT_TRUE(m->upgradeDB());
    EXPECT_EQ(WLDBManager::version(), "5");
    expectCurrentSchema(*m->getDatabase());
    expectUserRowsIntact(*m->getDatabase(), 3);
    // The next start finds the version mended.
    EXPECT_TRUE(WLDBManager::checkIfDBVersionIsNewest());
  }
}

// The stored version is one damaged byte away from the current one ("5" is
// a bit of "1" or "4"): a store that claims to be current is brought up to
// date by what its tables say, at the open, whichever way it is opened.
TEST_F(DbTest, AnOlderStoreWhoseStoredVersionReadsCurrentIsUpgradedAtTheOpen) {
  for (int version = 1; version <= 4; ++version) {
    SCOPED_TRACE(version);
    WLDBManager::resetShareInstance();
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(WLDBManager::databasePath() + suffix);
    buildOldStore(version);
    UserDefaults::standard().setString("5", "WLDBVersion");
    ASSERT_TRUE(WLDBManager::checkIfDBVersionIsNewest());
    WLDBManager::openSoon();
    SqlDatabase* db = WLDBManager::shareInstance()->getDatabase();
    ASSERT_TRUE(db);
    expectCurrentSchema(*db);
    expectUserRowsIntact(*db, version);
    EXPECT_EQ(scalar(*db, "SELECT version FROM DBCONFIG"), 5);
    EXPECT_EQ(WLDBManager::version(), "5");
  }
}

TEST_F(DbTest, VersionWithoutScriptAnswersNoAndStays) {
  buildOldStore(4);
  QTemporaryDir scripts;
  WLDBManager::setScriptFolder(scripts.path());
  QFile bad(scripts.path() + "/4.sql");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("ALTER TABLE SONG ADD COLUMN extra TEXT; THIS IS NOT SQL;");
  bad.close();
  UserDefaults::standard().setString("4", "WLDBVersion");
  WLDBManager* m = WLDBManager::shareInstance();
  EXPECT_FALSE(m->upgradeDB());
  EXPECT_EQ(WLDBManager::version(), "4");
  EXPECT_FALSE(columnsOf(*m->getDatabase(), "SONG").join(',').contains("extra"));
}

TEST_F(DbTest, DamagedFileIsMovedAsideAndANewOneCreated) {
  Clock::setNow(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
  const QByteArray garbage = QByteArray("this is not a database at all ").repeated(200);
  {
    QFile f(WLDBManager::databasePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(garbage);
  }
  WLDBManager* m = WLDBManager::shareInstance();
  const QString aside = m->movedAsidePath();
  EXPECT_TRUE(aside.endsWith("WenloSong.db.damaged-20260304-050607")) << aside.toStdString();
  QFile kept(aside);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), garbage);
  expectCurrentSchema(*m->getDatabase());
  EXPECT_EQ(WLDBManager::version(), "5");
  EXPECT_TRUE(m->getDatabase()->executeUpdate("INSERT INTO SONG (id, type) VALUES (1, 0)"));

  // The next start opens the new file normally.
  WLDBManager::resetShareInstance();
  EXPECT_TRUE(WLDBManager::shareInstance()->movedAsidePath().isEmpty());
  EXPECT_EQ(scalar(*WLDBManager::shareInstance()->getDatabase(), "SELECT count(*) FROM SONG"), 1);
}

TEST_F(DbTest, LostVersionIsReadFromTheTablesOfTheFile) {
  // The user defaults can be lost (the app itself starts them anew when it
  // finds them damaged): the tables tell how far the store was upgraded.
  for (int version : {2, 3, 4, 5}) {
    SCOPED_TRACE(version);
    WLDBManager::resetShareInstance();
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(WLDBManager::databasePath() + suffix);
    buildOldStore(version);
    UserDefaults::standard().removeObjectForKey("WLDBVersion");
    EXPECT_FALSE(WLDBManager::checkIfDBVersionIsNewest());
    {
      SqlDatabase plain(WLDBManager::databasePath());
      ASSERT_TRUE(plain.openReadOnly());
      EXPECT_EQ(WLDBManager::versionFromFile(plain), version);
    }
    WLDBManager* m = WLDBManager::shareInstance();
    EXPECT_TRUE(m->upgradeDB());
    EXPECT_EQ(WLDBManager::version(), "5");
    expectCurrentSchema(*m->getDatabase());
    expectUserRowsIntact(*m->getDatabase(), version);
    EXPECT_EQ(scalar(*m->getDatabase(), "SELECT version FROM DBCONFIG"), 5);
  }
}

TEST_F(DbTest, TruncatedFileIsMovedAsideAndItsReadableRowsKept) {
  {
    WLDBManager* m = WLDBManager::shareInstance();
    SqlDatabase* db = m->getDatabase();
    ASSERT_TRUE(db->beginTransaction());
    for (int i = 0; i < 3000; ++i)
      ASSERT_TRUE(db->executeUpdate("INSERT INTO SONG (id, type, name, description) VALUES (?, 0, ?, ?)",
                                    {i, QStringLiteral("故事%1").arg(i), QString(200, QChar('x'))}));
    ASSERT_TRUE(db->commit());
    WLDBManager::resetShareInstance();  // closing checkpoints the log into the file
  }
  QFile f(WLDBManager::databasePath());
  ASSERT_TRUE(f.size() > 100000);
  ASSERT_TRUE(f.resize(f.size() / 2));
  Clock::setNow(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));

  const qint64 cutSize = f.size();

  WLDBManager* m = WLDBManager::shareInstance();
  EXPECT_TRUE(m->movedAsidePath().endsWith(".damaged-20260102-030405"));
  EXPECT_EQ(QFileInfo(m->movedAsidePath()).size(), cutSize);
  SqlDatabase* db = m->getDatabase();
  // The stories stored in the half that is left are all there, whole.
  const qint64 kept = scalar(*db, "SELECT count(*) FROM SONG");
  EXPECT_GT(kept, 500);
  EXPECT_LT(kept, 3000);
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM SONG WHERE name = '故事' || id AND length(description) = 200"), kept);
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM FOLDER"), 5);
  EXPECT_EQ(scalarText(*db, "PRAGMA integrity_check"), "ok");
  EXPECT_TRUE(WLDBManager::checkIfDBVersionIsNewest());
}
