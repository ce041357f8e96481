#include "store/WLDBManager.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>
#include <atomic>
#include <mutex>

#include "model/ServerValue.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/StorageTrouble.h"
#include "platform/UserDefaults.h"
#include "store/QivDBUtil.h"
#include "store/WLDBSalvage.h"
#include "store/WenloConfig.h"

namespace {

const char* const kVersionKey = "WLDBVersion";

std::atomic<WLDBManager*> g_instance{nullptr};
std::atomic<bool> g_salvageWaitsForRoom{false};
std::atomic<int> g_pendingMigrations{0};
std::atomic<int> g_pendingOpens{0};
QMutex g_instanceMutex;
QMutex g_scriptMutex;
QString g_scriptFolder = QStringLiteral(":/sql");

// The schema of the current version, in creation order. Only the last table is
// created "IF NOT EXISTS".
const char* const kCreateStatements[] = {
    "CREATE TABLE SCENE (scene_id TEXT, scene_name TEXT, scene_icon TEXT, "
    "is_custom_scene Integer DEFAULT (0), is_local Integer DEFAULT (0), scene_head_image TEXT, "
    "PRIMARY KEY(scene_id))",

    "CREATE TABLE FOLDER (folder_id INTEGER, folder_name TEXT, folder_time_tag INT UNSIGNED, "
    "folder_count INTEGER, auto_syn INTEGER DEFAULT (0), create_time INT UNSIGNED DEFAULT (0), "
    "list_order INTEGER DEFAULT (0), PRIMARY KEY(folder_id))",

    "CREATE TABLE CHAPTER (id BIGINT, audio_id BIGINT DEFAULT 0, name TEXT, name_index TEXT, "
    "author TEXT, author_index TEXT, author_id INTEGER, album TEXT, album_index TEXT, lyrics TEXT, "
    "face_url TEXT, play_url TEXT, down_url TEXT, file_url TEXT, html_url TEXT, "
    "filesize INTEGER DEFAULT (-1), filesize_label TEXT, time TEXT, price REAL, price_label TEXT, "
    "err INTEGER DEFAULT 0, chapter_number TEXT, disallow_download Integer DEFAULT 0, "
    "has_lyrics Integer DEFAULT 0, is_original Integer DEFAULT 0, isFree Integer DEFAULT 1, "
    "chapter_index Integer, md5hash TEXT, PRIMARY KEY(id))",

    "CREATE TABLE FOLDERSONG (folder_id INTEGER, id BIGINT, type INTEGER, add_time INT UNSIGNED, "
    "op_type INTEGER DEFAULT (0), need_syn INTEGER DEFAULT (0), list_order INTEGER DEFAULT (0), "
    "PRIMARY KEY(folder_id, id, type))",

    "CREATE TABLE SONG (id BIGINT, type INTEGER, name TEXT, name_index TEXT, author TEXT, "
    "author_index TEXT, author_id INTEGER, album TEXT, album_index TEXT, lyrics TEXT, taxonomy TEXT, "
    "face_url TEXT, play_url TEXT, down_url TEXT, file_url TEXT, html_url TEXT, "
    "filesize INTEGER DEFAULT (-1), filesize_label TEXT, time TEXT, age INTEGER, age_label TEXT, "
    "price REAL, price_label TEXT, rank TEXT, rank_count INTEGER DEFAULT 0, err INTEGER DEFAULT 0, "
    "description TEXT, chapter_number TEXT, disallow_download Integer DEFAULT 0, "
    "has_lyrics Integer DEFAULT 0, is_original Integer DEFAULT 0, is_multichapter Integer DEFAULT 0, "
    "audio_id BIGINT DEFAULT 0, diggup_times INTEGER DEFAULT 0, md5hash TEXT, editor_comment TEXT, "
    "PRIMARY KEY(id))",

    "CREATE TABLE DBCONFIG (version INTEGER)",

    "CREATE TABLE GUESTBOOK (id INTEGER PRIMARY KEY, guestbook VARCHAR, in_or_out INTEGER, "
    "content VARCHAR, user_id VARCHAR, reply_id VARCHAR, file_type VARCHAR, file_url VARCHAR, "
    "send_status VARCHAR, is_new SMALLINT, create_time_stamp VARCHAR)",

    "CREATE TABLE IF NOT EXISTS SONGPLAYPROGRESS (audio_id BIGINT PRIMARY KEY, chapter_index INTEGER, "
    "progress real)",
};

const char* const kFolderSeed =
    "INSERT INTO FOLDER (folder_id, folder_name, folder_time_tag, folder_count, auto_syn, create_time) "
    "SELECT 0, '本地', 0, 0, 0, 0 "
    "UNION ALL SELECT -1, '已缓存', 0, 0, 0, 0 "
    "UNION ALL SELECT -2, '缓存中', 0, 0, 0, 0 "
    "UNION ALL SELECT -3, '最近播放', 0, 0, 0, 0 "
    "UNION ALL SELECT -4, '最近加入', 0, 0, 0, 0";

void logError(SqlDatabase& db) {
  if (db.hadError()) qCCritical(lcStore, "Err %d: %s", db.lastErrorCode(), qUtf8Printable(db.lastErrorMessage()));
}

}  // namespace

WLDBManager* WLDBManager::shareInstance() {
  WLDBManager* m = g_instance.load(std::memory_order_acquire);
  if (m) return m;
  QMutexLocker lock(&g_instanceMutex);
  m = g_instance.load(std::memory_order_relaxed);
  if (!m) {
    m = new WLDBManager();
    m->initDatabase();
    g_instance.store(m, std::memory_order_release);
  }
  return m;
}

void WLDBManager::openSoon() {
  if (!checkIfDBVersionIsNewest() || g_instance.load(std::memory_order_acquire)) return;
  ++g_pendingOpens;
  Dispatch::global(
      [] {
        shareInstance();
        --g_pendingOpens;
      },
      Dispatch::Priority::High);
}

void WLDBManager::resetShareInstance() {
  // An open started early, or the legacy migration of a new file, may still
  // be running on a worker (it uses the manager itself).
  while (g_pendingOpens.load() > 0 || g_pendingMigrations.load() > 0) QThread::msleep(1);
  QMutexLocker lock(&g_instanceMutex);
  delete g_instance.exchange(nullptr);
  g_salvageWaitsForRoom = false;
}

QString WLDBManager::databasePath() { return Paths::documentPath(QStringLiteral("WenloSong.db")); }

void WLDBManager::setScriptFolder(const QString& folder) {
  QMutexLocker lock(&g_scriptMutex);
  g_scriptFolder = folder.isEmpty() ? QStringLiteral(":/sql") : folder;
}

WLDBManager::~WLDBManager() { closeDatabase(); }

QString WLDBManager::checkMarkerPath() { return databasePath() + QStringLiteral(".check"); }

namespace {

bool isCorruptionCode(int code) { return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB; }

// Any connection to the store that finds a damaged page (a list read on the
// main thread, the queue's work on another) leaves a mark; the next open
// checks the file and salvages it.
void watchForCorruption() {
  static std::once_flag once;
  std::call_once(once, [] {
    SqlDatabase::setCorruptionObserver([](const QString& path, const QString& message) {
      if (path != WLDBManager::databasePath()) return;
      const QString marker = WLDBManager::checkMarkerPath();
      if (QFile::exists(marker)) return;
      qCCritical(lcStore).noquote() << "the database file reports damage:" << message;
      AtomicFile::write(marker, message.toUtf8());
    });
  });
}

// The file's header promises more pages than the file holds: it was cut off.
// (While a write-ahead log is there, the header in the file may be behind.)
bool headerShowsMissingPages(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray h = f.read(100);
  if (h.size() < 100 || !h.startsWith(QByteArrayLiteral("SQLite format 3\0"))) return false;
  const QFileInfo wal(path + QStringLiteral("-wal"));
  if (wal.exists() && wal.size() > 0) return false;
  auto be32 = [&h](int at) {
    return (quint32(quint8(h[at])) << 24) | (quint32(quint8(h[at + 1])) << 16) | (quint32(quint8(h[at + 2])) << 8) |
           quint32(quint8(h[at + 3]));
  };
  quint32 pageSize = (quint32(quint8(h[16])) << 8) | quint32(quint8(h[17]));
  if (pageSize == 1) pageSize = 65536;
  const quint32 pages = be32(28);
  // The page count is valid only when written by the same change as the file.
  if (pages == 0 || be32(92) != be32(24)) return false;
  return qint64(pageSize) * pages > f.size();
}

}  // namespace

WLDBManager::WLDBManager() { watchForCorruption(); }

bool WLDBManager::isDamaged(SqlDatabase& probe) const {
  // Run only when the file is suspect: the check reads every page.
  SqlResultSet rs = probe.executeQuery(QStringLiteral("PRAGMA integrity_check(1)"));
  QString answer;
  if (rs.next()) answer = rs.stringForColumnIndex(0);
  rs.close();
  if (isCorruptionCode(probe.lastErrorCode())) return true;
  if (probe.hadError()) return false;  // busy, I/O trouble ...: not the file's fault
  return answer != QLatin1String("ok");
}

bool WLDBManager::moveDamagedFileAside(const QString& target) {
  const QString path = databasePath();
  // The log goes with the file: left behind it would be applied to the new one.
  const QString wal = path + QStringLiteral("-wal");
  if (QFile::exists(wal) && !QFile::rename(wal, target + QStringLiteral("-wal"))) {
    qCCritical(lcStore) << "the damaged database's log could not be moved aside; the file stays as it is";
    return false;
  }
  if (!QFile::rename(path, target)) {
    QFile::rename(target + QStringLiteral("-wal"), wal);
    qCCritical(lcStore) << "the damaged database file could not be moved aside; it stays as it is";
    return false;
  }
  QFile::remove(path + QStringLiteral("-shm"));  // an index of the log, rebuilt from it
  movedAside_ = target;
  qCCritical(lcStore) << "the database file was damaged and is kept as" << target;
  return true;
}

QString WLDBManager::salvageMarkerPath() { return databasePath() + QStringLiteral(".salvaging"); }

bool WLDBManager::resumeInterruptedSalvage(bool* existed) {
  QFile mark(salvageMarkerPath());
  if (!mark.exists()) return false;
  const QString aside = mark.open(QIODevice::ReadOnly) ? QString::fromUtf8(mark.readAll()) : QString();
  mark.close();
  if (aside.isEmpty() || !QFile::exists(aside)) {
    // Stopped before the damaged file was moved: it is still in its place
    // (and still marked for the check).
    QFile::remove(salvageMarkerPath());
    return false;
  }
  // Stopped while the rows were being copied (or just after): the file in
  // place, if any, is an unfinished copy. The copy starts again from the
  // damaged file kept aside.
  qCWarning(lcStore) << "salvage: the last one was interrupted; copying again from" << aside;
  const QString path = databasePath();
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(path + QLatin1String(suffix));
  movedAside_ = aside;
  copyFromMovedAside(existed);
  return true;
}

void WLDBManager::salvageDamagedFile(bool* existed) {
  // The name the damaged file goes to is written down first: a start after
  // a kill in the middle of the copy finds it and takes the copy up again.
  const QString stamp = Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString target = databasePath() + QStringLiteral(".damaged-") + stamp;
  for (int n = 2; QFile::exists(target); ++n) target = databasePath() + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
  QString why;
  if (!AtomicFile::write(salvageMarkerPath(), target.toUtf8(), &why))
    qCWarning(lcStore) << "salvage: cannot note the file kept aside:" << why;
  if (!moveDamagedFileAside(target)) {
    QFile::remove(salvageMarkerPath());
    return;  // opened as it is; checked again at the next start
  }
  copyFromMovedAside(existed);
}

bool WLDBManager::salvageWaitsForRoom() { return g_salvageWaitsForRoom.load(); }

void WLDBManager::copyFromMovedAside(bool* existed) {
  const QString path = databasePath();
  const QString fresh = path + QStringLiteral(".salvage");
  QStringList schema;
  for (const char* statement : kCreateStatements) schema << QString::fromUtf8(statement);
  const WLDBSalvage::Report report = WLDBSalvage::copyReadableRows(movedAside_, fresh, schema);
  QStringList copied;
  for (auto it = report.rowsCopied.begin(); it != report.rowsCopied.end(); ++it)
    copied << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
  if (report.cannotWrite) {
    for (const QString& loss : report.losses) qCCritical(lcStore).noquote() << "salvage:" << loss;
    qCCritical(lcStore) << "salvage: no room for the copy; the damaged file stays as it is until the next start";
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(fresh + QLatin1String(suffix));
    putDamagedFileBack();
    *existed = true;
    return;
  }
  qCWarning(lcStore).noquote() << "salvage: rows copied:" << copied.join(QStringLiteral(", "));
  for (const QString& loss : report.losses) qCCritical(lcStore).noquote() << "salvage: lost" << loss;
  for (const QString& gap : report.gaps) qCWarning(lcStore).noquote() << "salvage:" << gap;
  if (report.schemaRead && QFile::rename(fresh, path)) {
    *existed = true;
  } else {
    qCCritical(lcStore) << "salvage: nothing could be read from" << movedAside_ << "; the store starts anew";
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(fresh + QLatin1String(suffix));
    *existed = false;
  }
  QFile::remove(checkMarkerPath());
  QFile::remove(salvageMarkerPath());
}

void WLDBManager::putDamagedFileBack() {
  const QString path = databasePath();
  // Set first: a save that fails on the same full disk tells the family of
  // the store, not of its changes alone.
  const bool toldAlready = g_salvageWaitsForRoom.exchange(true);
  // Renames take no room. The log goes back with the file it belongs to.
  const QString asideLog = movedAside_ + QStringLiteral("-wal");
  const bool back = QFile::rename(movedAside_, path) &&
                    (!QFile::exists(asideLog) || QFile::rename(asideLog, path + QStringLiteral("-wal")));
  if (back) {
    movedAside_.clear();
    QFile::remove(salvageMarkerPath());
  } else {
    // The salvage marker still names the file kept aside: the next start
    // copies from it.
    qCCritical(lcStore) << "salvage: the damaged file could not be put back; it stays as" << movedAside_;
  }
  // The next start checks the file again (a mark it cannot write is made
  // again by the first connection that meets the damage).
  if (!QFile::exists(checkMarkerPath())) AtomicFile::write(checkMarkerPath(), QByteArrayLiteral("no room for the copy"));
  damagedFileKept_ = true;
  if (!toldAlready) {
    StorageTrouble::report(path, QStringLiteral("no room to copy the damaged store"));
    Dispatch::main([] {
      NotificationCenter::defaultCenter().post(Notifications::StoreSalvageWaitsForRoom);
    });
  }
}

bool WLDBManager::openSharedConnection(bool* existed) {
  const QString path = databasePath();
  const QFileInfo info(path);
  // An empty file holds nothing to keep: it is treated as a new one.
  *existed = info.exists() && info.size() > 0;
  // One connection object for the manager's life: table-access objects on
  // other threads keep pointers to it, so a retried open reopens it in place.
  if (!db) db = std::make_unique<SqlDatabase>(path);
  db->close();
  if (resumeInterruptedSalvage(existed)) return db->open();
  if (!*existed) {
    QFile::remove(checkMarkerPath());
    return db->open();
  }
  // The full check runs only on a suspect file: one that a connection found
  // damaged, one cut short, or one whose table list cannot be read.
  bool suspect = QFile::exists(checkMarkerPath()) || headerShowsMissingPages(path);
  if (db->open()) {
    if (!suspect) {
      SqlResultSet rs = db->executeQuery(QStringLiteral("SELECT count(*) FROM sqlite_master"));
      rs.next();
      rs.close();
      suspect = isCorruptionCode(db->lastErrorCode());
    }
  } else if (isCorruptionCode(db->lastErrorCode())) {
    suspect = true;
  } else {
    return false;  // busy, no permission ...: not the file's fault
  }
  if (!suspect) return true;
  if (db->isOpen() && !isDamaged(*db)) {
    QFile::remove(checkMarkerPath());
    return true;
  }
  db->close();
  if (dbQueue) dbQueue->close();
  salvageDamagedFile(existed);
  return db->open();
}

bool WLDBManager::initDatabase() {
  bool existed = false;
  const bool opened = openSharedConnection(&existed);
  bool answer = false;
  if (opened) {
    db->setShouldCacheStatements(true);
    if (existed) {
      answer = true;
      bringTablesUpToDate();
    } else {
      initTable();
    }
  } else {
    qCCritical(lcStore, "Err %d: %s", db->lastErrorCode(), qUtf8Printable(db->lastErrorMessage()));
    db->close();
  }
  // Made once: work may be running in it on another thread while a failed
  // open is retried; its own connection opens again when it is next used.
  if (!dbQueue) dbQueue = std::make_unique<SqlDatabaseQueue>(databasePath());
  return answer;
}

void WLDBManager::initTable() {
  const QString configInsert = QStringLiteral("INSERT INTO DBCONFIG VALUES (%1);").arg(kCurrentVersion);
  // The tables are made in one transaction: a failure leaves an empty file,
  // which the next start upgrades from version 0, never half a schema.
  bool created = db->beginTransaction();
  for (const char* statement : kCreateStatements) {
    if (!created) break;
    created = db->executeUpdate(QString::fromUtf8(statement));
  }
  if (created) created = db->commit();
  if (!created) {
    logError(*db);
    if (db->inTransaction()) db->rollback();
    qCCritical(lcStore) << "Create Table Faild!!!";
  } else {
    qCInfo(lcStore) << "Create Table Success!!!";
    if (db->executeUpdate(QString::fromUtf8(kFolderSeed))) {
      qCInfo(lcStore) << "init table folder data success.";
    } else {
      logError(*db);
      qCCritical(lcStore) << "init table folder data faild!!!";
    }
    if (db->executeUpdate(configInsert)) {
      qCInfo(lcStore) << "init table config data success.";
    } else {
      logError(*db);
      qCCritical(lcStore) << "init table config data faild!!!";
    }
    saveVersionByCurrentVersion();
  }
  ++g_pendingMigrations;
  Dispatch::global(
      [this] {
        localFileToSqliteStorage();
        --g_pendingMigrations;
      },
      Dispatch::Priority::High);
}

SqlDatabase* WLDBManager::getDatabase() {
  if (db && db->isOpen()) return db.get();
  QMutexLocker lock(&reopenMutex_);
  if (!db || !db->isOpen()) {
    if (!initDatabase()) return db && db->isOpen() ? db.get() : nullptr;
  }
  return db.get();
}

SqlDatabaseQueue* WLDBManager::getDatabaseQueue() {
  QMutexLocker lock(&reopenMutex_);
  if (!dbQueue) dbQueue = std::make_unique<SqlDatabaseQueue>(databasePath());
  return dbQueue.get();
}

QString WLDBManager::version() {
  const QVariant v = UserDefaults::standard().objectForKey(QString::fromLatin1(kVersionKey));
  if (!v.isValid() || v.isNull()) return QString();
  return v.toString();
}

bool WLDBManager::checkIfDBVersionIsNewest() {
  const QString v = version();
  if (v.isNull()) return false;
  return v == QString::number(kCurrentVersion) || ServerValue::integerValue(v) == kCurrentVersion;
}

void WLDBManager::bringTablesUpToDate() {
  // A damaged file kept as it is waits for its copy: nothing is written to it.
  if (damagedFileKept_) return;
  versionFoundAtOpen_ = versionFromFile();
  if (versionFoundAtOpen_ == kCurrentVersion) return;
  qCWarning(lcStore).noquote() << "the tables of the store are at version" << versionFoundAtOpen_
                               << "while the stored version is" << version().left(40) << "- upgrading";
  if (!upgradeDB()) qCWarning(lcStore) << "upgrade DB failed";
}

bool WLDBManager::upgradeDB() {
  // The tables say which version the file is at, whatever the settings
  // file says: a stored version is one damaged byte away from another (a
  // "5" from a "1" or a "4"), and scripts run from a wrong one fail at every
  // start, or are never run at all.
  if (damagedFileKept_) return false;
  const QString stored = version();
  qint64 n = versionFromFile();
  if (!stored.isNull() && stored.trimmed() != QString::number(n) && !(n == 0 && stored.trimmed() == QLatin1String("1")))
    qCWarning(lcStore).noquote() << "the stored database version" << stored.left(40) << "is not the tables'" << n;
  QString folder;
  {
    QMutexLocker lock(&g_scriptMutex);
    folder = g_scriptFolder;
  }
  if (n != kCurrentVersion) {
    // The scripts run as one unit: when one fails, the ones before it are
    // taken back too, so the tables stay at the stored version and the next
    // start can run the same scripts again.
    SqlDatabase* conn = getDatabase();
    if (!conn) {
      qCCritical(lcStore, "error occurred during update version %lld", n);
      return false;
    }
    auto lock = conn->lock();
    if (!conn->executeStatements(QStringLiteral("SAVEPOINT upgrade_db;"))) {
      qCCritical(lcStore, "%s", qUtf8Printable(conn->lastErrorMessage()));
      return false;
    }
    while (n != kCurrentVersion) {
      const QString path = QStringLiteral("%1/%2.sql").arg(folder).arg(n);
      QFile file(path);
      if (file.open(QIODevice::ReadOnly)) {
        qCInfo(lcStore).noquote() << "upgrade sql:" << QString::fromUtf8(file.readAll());
        file.close();
      }
      if (!execFile(path)) {
        qCCritical(lcStore, "error occurred during update version %lld", n);
        conn->executeStatements(QStringLiteral("ROLLBACK TO upgrade_db; RELEASE upgrade_db;"));
        return false;
      }
      ++n;
      qCInfo(lcStore, "update to version %lld success!", n);
    }
    if (!conn->executeStatements(QStringLiteral("RELEASE upgrade_db;"))) {
      qCCritical(lcStore, "%s", qUtf8Printable(conn->lastErrorMessage()));
      conn->executeStatements(QStringLiteral("ROLLBACK TO upgrade_db; RELEASE upgrade_db;"));
      return false;
    }
  }
  saveVersionByCurrentVersion();
  return true;
}

int WLDBManager::versionFromFile() {
  SqlDatabase* conn = getDatabase();
  return conn ? versionFromFile(*conn) : 0;
}

int WLDBManager::versionFromFile(SqlDatabase& db) {
  SqlDatabase* conn = &db;
  auto lock = conn->lock();
  auto columns = [conn](const char* table) {
    QStringList out;
    SqlResultSet rs = conn->executeQuery(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table)));
    while (rs.next()) out << rs.stringForColumn("name").toLower();
    return out;
  };
  const QStringList song = columns("SONG");
  // Each script adds columns to the story table; the newest one present
  // names the version. Scripts 1 to 3 also add tables, 4 adds one "IF NOT
  // EXISTS"; only the columns are checked, since a failing script is taken
  // back whole.
  if (song.contains(QLatin1String("md5hash"))) return 5;
  if (song.contains(QLatin1String("is_multichapter"))) return 4;
  if (song.contains(QLatin1String("chapter_number"))) return 3;
  if (!columns("GUESTBOOK").isEmpty()) return 2;
  return 0;
}

bool WLDBManager::execFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QString script = QString::fromUtf8(file.readAll());
  SqlDatabase* conn = getDatabase();
  if (!conn) return false;
  auto lock = conn->lock();
  // A savepoint around the script: a statement that fails half-way takes the
  // ones before it back with it, so the next start can run the script again.
  if (!conn->executeStatements(QStringLiteral("SAVEPOINT upgrade_script;"))) {
    qCCritical(lcStore, "%s", qUtf8Printable(conn->lastErrorMessage()));
    return false;
  }
  if (!conn->executeStatements(script)) {
    qCCritical(lcStore, "%s", qUtf8Printable(conn->lastErrorMessage()));
    conn->executeStatements(QStringLiteral("ROLLBACK TO upgrade_script; RELEASE upgrade_script;"));
    return false;
  }
  if (!conn->executeStatements(QStringLiteral("RELEASE upgrade_script;"))) {
    qCCritical(lcStore, "%s", qUtf8Printable(conn->lastErrorMessage()));
    conn->executeStatements(QStringLiteral("ROLLBACK TO upgrade_script; RELEASE upgrade_script;"));
    return false;
  }
  return true;
}

void WLDBManager::saveVersionByCurrentVersion() {
  UserDefaults::standard().setString(QString::number(kCurrentVersion), QString::fromLatin1(kVersionKey));
  // Written to disk at once: the tables it describes are already committed.
  UserDefaults::standard().synchronize();
}

void WLDBManager::closeDatabase() {
  if (db) db->close();
}

void WLDBManager::localFileToSqliteStorage() {
  // Earlier versions kept favourites and downloads as archived lists; their
  // stories move into the store once, in list order. The files stay.
  for (const QVariant& entry : WenloConfig::favSongList()) {
    if (SongPtr song = Song::initWithCoder(entry.toMap())) QivDBUtil::addSong(song, -4);
  }
  for (const QVariant& entry : WenloConfig::localSongList()) {
    SongPtr song = Song::initWithCoder(entry.toMap());
    if (song && song->downState != 2) QivDBUtil::addSong(song, -1);
  }
}
