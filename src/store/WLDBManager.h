#pragma once
#include <QRecursiveMutex>
#include <QString>
#include <memory>

#include "platform/sql/SqlDatabase.h"
#include "platform/sql/SqlDatabaseQueue.h"

// The single owner of the story database "WenloSong.db" in the documents
// folder: creates the schema and its seeded rows in a new file, keeps the
// schema version under the user default "WLDBVersion", runs the upgrade
// scripts (":/sql/<n>.sql") and hands out the shared connection and the
// serial queue that owns a second connection on the same file.
class WLDBManager {
 public:
  static constexpr int kCurrentVersion = 5;

  // The one manager, created (and the database opened) on first use; safe
  // when several threads ask at once.
  static WLDBManager* shareInstance();
  // Starts opening the database on a worker, so that the first caller of
  // shareInstance() finds it open, or waits only for the rest of the open.
  // Only when the stored version is the current one: the worker then writes
  // nothing that a reader of the stored version could see change.
  static void openSoon();
  // Closes and drops the manager so that the next shareInstance() opens the
  // database of the current documents folder again (tests, home changes).
  static void resetShareInstance();

  static QString databasePath();

  ~WLDBManager();

  // YES when an already existing file was opened; NO for a new file or a
  // failed open. A damaged file (SQLite reported it damaged in an earlier
  // run, or it cannot be read at all) is checked; when the check fails it is
  // kept aside under a time stamp and what can still be read of it is copied
  // into a new file in its place.
  bool initDatabase();
  // Creates the schema and the seeded rows, then starts the legacy migration.
  void initTable();
  // Moves the favourite and local story lists of earlier versions into the
  // favourites (-4) and downloaded (-1) folders.
  void localFileToSqliteStorage();

  SqlDatabase* getDatabase();
  SqlDatabaseQueue* getDatabaseQueue();

  // The stored version text, or a null QString when nothing is stored.
  static QString version();
  // The version the open file's tables are at, read from the tables
  // themselves: 0 when they are not there (or are older than version 2,
  // which the script 0.sql brings to version 1 without harm), else 2 to 5.
  // It, not the stored text, decides which scripts run.
  int versionFromFile();
  static int versionFromFile(SqlDatabase& db);
  // What the tables of an existing file said when this manager opened it
  // (see versionFromFile); -1 for a new file or one not opened.
  int versionFoundAtOpen() const { return versionFoundAtOpen_; }
  static bool checkIfDBVersionIsNewest();
  // Runs the scripts from the stored version up to the current one; NO at the
  // first failing (or missing) script, leaving the stored version as it was.
  bool upgradeDB();
  // Runs a whole script as one unit: either all its statements stay or none.
  bool execFile(const QString& path);
  void saveVersionByCurrentVersion();
  void closeDatabase();

  // Where the upgrade scripts are looked up (":/sql" by default).
  static void setScriptFolder(const QString& folder);
  // The name a damaged file was last moved to (empty when none was).
  QString movedAsidePath() const { return movedAside_; }
  // The file that marks the store for a check at the next open: written when
  // SQLite reports the file damaged while it is in use.
  static QString checkMarkerPath();
  // The file that names the damaged file kept aside while its rows are
  // being copied; present only while a salvage runs.
  static QString salvageMarkerPath();

  // A damaged store whose copy could not be written (the disk is full, or
  // takes no writes) stays where it is, untouched, and is copied at the next
  // start; the family is told through the notification StoreSalvageWaitsForRoom (posted on the main
  // thread, once a run) and salvageWaitsForRoom().
  static bool salvageWaitsForRoom();

 private:
  WLDBManager();
  bool openSharedConnection(bool* existed);
  bool isDamaged(SqlDatabase& db) const;
  bool moveDamagedFileAside(const QString& target);
  // Keeps the damaged file aside and copies what can be read of it into a
  // new file at the database path; *existed tells whether the new file holds
  // the old schema (false: nothing could be read, the store starts anew).
  void salvageDamagedFile(bool* existed);
  // Copies what can be read of the file moved aside into a new file at the
  // database path.
  void copyFromMovedAside(bool* existed);
  // A salvage stopped by a kill is taken up again from the file it kept
  // aside (named in the salvage marker); false when there was none.
  bool resumeInterruptedSalvage(bool* existed);
  // Puts the damaged file kept aside back in its place, as it was, for the
  // next start to copy (the copy could not be written).
  void putDamagedFileBack();
  // Runs the scripts the tables of an opened existing file still need.
  void bringTablesUpToDate();

  std::unique_ptr<SqlDatabase> db;
  std::unique_ptr<SqlDatabaseQueue> dbQueue;
  QString movedAside_;
  bool damagedFileKept_ = false;  // the damaged file is open as it is, waiting for room
  int versionFoundAtOpen_ = -1;
  QRecursiveMutex reopenMutex_;  // a failed open is retried by one thread at a time
};
