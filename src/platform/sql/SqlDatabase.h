#pragma once
#include <QHash>
#include <QString>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "platform/sql/SqlResultSet.h"
#include "platform/sql/SqlValue.h"

struct sqlite3;
struct sqlite3_stmt;

// A thin connection over the SQLite C API: open/close, a statement cache keyed
// by statement text, updates and queries with positional "?" parameters,
// transactions, whole scripts, the last error and the last inserted row.
//
// One connection is used by one thread at a time: every call takes the
// connection's (recursive) lock, and lock() lets a caller hold it across a
// statement and the error check that follows it.
// A prepared statement kept for its text; in use while a caller runs it.
struct SqlCachedStatement {
  sqlite3_stmt* stmt = nullptr;
  bool inUse = false;
  bool orphan = false;  // dropped from the cache while in use
};

class SqlDatabase {
 public:
  using Lock = std::unique_lock<std::recursive_mutex>;

  explicit SqlDatabase(const QString& path);
  ~SqlDatabase();
  SqlDatabase(const SqlDatabase&) = delete;
  SqlDatabase& operator=(const SqlDatabase&) = delete;

  QString databasePath() const { return path_; }
  // Opens (creating the file when missing), switches on WAL journaling and
  // sets the busy time-out.
  bool open();
  // Opens an existing file for reading only: nothing is created, no journal
  // mode is switched, and the file and its header stay as they are.
  bool openReadOnly();
  bool isOpen() const { return db_ != nullptr; }
  void close();

  Lock lock() { return Lock(mutex_); }

  void setShouldCacheStatements(bool on);
  bool shouldCacheStatements() const { return cacheStatements_; }
  void setTraceExecution(bool on) { trace_ = on; }
  void setBusyTimeoutMs(int ms);

  bool executeUpdate(const QString& sql, std::initializer_list<SqlValue> args = {});
  bool executeUpdate(const QString& sql, const std::vector<SqlValue>& args);
  SqlResultSet executeQuery(const QString& sql, std::initializer_list<SqlValue> args = {});
  SqlResultSet executeQuery(const QString& sql, const std::vector<SqlValue>& args);
  // Runs every statement of a script in turn (sqlite3_exec, no callback).
  bool executeStatements(const QString& script);

  bool beginTransaction();  // BEGIN IMMEDIATE: takes the write lock up front
  bool commit();
  bool rollback();
  bool inTransaction() const;

  // The outcome of the last statement run on this connection.
  bool hadError() const { return lastErrorCode_ != 0; }
  int lastErrorCode() const { return lastErrorCode_; }
  // The last statement broke a key or another constraint.
  bool lastErrorIsConstraint() const;
  QString lastErrorMessage() const { return lastErrorMessage_; }
  qint64 lastInsertRowId() const;
  int changes() const;
  sqlite3* sqliteHandle() const { return db_; }

  // Called (on the thread of the failing call) with the file's path and
  // SQLite's message whenever a statement on any connection reports that its
  // file is damaged (SQLITE_CORRUPT or SQLITE_NOTADB). One observer for the
  // process; an empty function removes it.
  using CorruptionObserver = std::function<void(const QString& path, const QString& message)>;
  static void setCorruptionObserver(CorruptionObserver observer);

 private:
  friend class SqlResultSet;
  bool openWithFlags(int flags, bool tune);
  sqlite3_stmt* prepare(const QString& sql, SqlCachedStatement** slot);
  void release(SqlCachedStatement* slot, sqlite3_stmt* stmt);
  bool bindAll(sqlite3_stmt* stmt, const SqlValue* args, size_t count);
  bool runUpdate(const QString& sql, const SqlValue* args, size_t count);
  SqlResultSet runQuery(const QString& sql, const SqlValue* args, size_t count);
  void setError(int code);
  void setError(int code, const QString& message);
  void clearError();
  void finalizeCache();

  QString path_;
  // Read without the lock by isOpen() and by every table-access object that
  // switches tracing off, while another thread may open or trace.
  std::atomic<sqlite3*> db_{nullptr};
  std::recursive_mutex mutex_;
  bool cacheStatements_ = false;
  std::atomic<bool> trace_{false};
  int busyTimeoutMs_ = 10000;
  QHash<QString, SqlCachedStatement*> cache_;
  int lastErrorCode_ = 0;
  QString lastErrorMessage_;
};
