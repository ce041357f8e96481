/*
 * Runs SQL on one SQLite connection, with bound parameters, an optional cache of compiled
 * statements and the last error kept for the caller. An update or query takes the connection's
 * lock, gets a statement from prepare(), fills it in bindAll() and gives it back through
 * release(). An update does this within one call, while a query hands statement, cache entry and
 * lock to the result set. Errors pass through setError(), which also tells a process-wide observer
 * about damaged files.
 */
#include "platform/sql/SqlDatabase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include "platform/Log.h"

// Only notes the path. Until open() or openReadOnly() succeeds, statements fail with
// SQLITE_MISUSE.
SqlDatabase::SqlDatabase(const QString& path) : path_(path) {}

SqlDatabase::~SqlDatabase() { close(); }

namespace {
// A database holds what its user owns: the file is made for its owner alone
// before SQLite creates it (SQLite gives its -journal, -wal and -shm files the
// permissions of the database file), and tightened when it was made open.
void makeOwnersOnly(const QByteArray& path) {
  if (path.isEmpty() || path == ":memory:" || path.startsWith("file:")) return;
  // O_EXCL lets this succeed only when the file is missing, so the mode 0600 is there from the
  // first moment. SQLite takes the empty file as a new database.
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return;
  }
  // Reached when the file could not be created, usually because it exists. Only the owner's bits
  // are kept: 0644 has 044 set for others, and 0644 & 0700 leaves 0600.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    const QByteArray file = path + suffix;
    struct stat st {};
    if (::stat(file.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077))
      ::chmod(file.constData(), st.st_mode & 0700);
  }
}

// Guards the observer below, which is shared by the connections of the process and may be set
// while one of them reports an error.
std::mutex g_observerMutex;
SqlDatabase::CorruptionObserver g_corruptionObserver;
}  // namespace

void SqlDatabase::setCorruptionObserver(CorruptionObserver observer) {
  std::lock_guard<std::mutex> g(g_observerMutex);
  g_corruptionObserver = std::move(observer);
}

bool SqlDatabase::open() {
  // Calls on a connection are serialised by its own lock (see lock()), so
  // SQLite's per-call mutex is not needed.
  return openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, true);
}

bool SqlDatabase::openReadOnly() { return openWithFlags(SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, false); }

// A connection that is already open stays as it is and the flags are ignored: openReadOnly() after
// open() answers true and can still write.
bool SqlDatabase::openWithFlags(int flags, bool tune) {
  Lock g(mutex_);
  if (db_) return true;
  const QByteArray p = path_.toUtf8();
  if (flags & SQLITE_OPEN_CREATE) makeOwnersOnly(p);
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(p.constData(), &handle, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails. It carries the message, so it is
    // read first, and it still has to be closed.
    setError(rc, handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc)));
    if (handle) sqlite3_close_v2(handle);
    return false;
  }
  db_ = handle;
  sqlite3_extended_result_codes(db_, 0);
  sqlite3_busy_timeout(db_, busyTimeoutMs_);
  if (tune) {
    // Two connections (the shared one and the queue's) write the same file:
    // WAL lets readers go on while one writes, and the busy time-out makes a
    // writer wait for the other instead of failing.
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  }
  clearError();
  return true;
}

// Cached statements go first. With sqlite3_close_v2 a statement still in use stays valid, and
// SQLite frees the connection when the last one is finalized.
void SqlDatabase::close() {
  Lock g(mutex_);
  if (!db_) return;
  finalizeCache();
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

void SqlDatabase::setShouldCacheStatements(bool on) {
  Lock g(mutex_);
  cacheStatements_ = on;
  if (!on) finalizeCache();
}

void SqlDatabase::setBusyTimeoutMs(int ms) {
  Lock g(mutex_);
  // Kept as well as applied, so that a later open uses it too.
  busyTimeoutMs_ = ms;
  if (db_) sqlite3_busy_timeout(db_, ms);
}

// Empties the cache without pulling a statement from under its user. An orphaned entry is no
// longer in the cache, and release() frees it.
void SqlDatabase::finalizeCache() {
  for (SqlCachedStatement* entry : std::as_const(cache_)) {
    if (entry->inUse) {
      entry->orphan = true;  // finalized when its user gives it back
    } else {
      sqlite3_finalize(entry->stmt);
      delete entry;
    }
  }
  cache_.clear();
}

void SqlDatabase::setError(int code) {
  setError(code, db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(code)));
}

void SqlDatabase::setError(int code, const QString& message) {
  lastErrorCode_ = code;
  lastErrorMessage_ = message;
  // The low byte is the primary code, so extended codes match too: 267 & 0xff is 11,
  // SQLITE_CORRUPT.
  if ((code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB) {
    // The observer is copied and called outside its mutex, so it may itself call
    // setCorruptionObserver(). In the calls here it runs on the failing thread with the
    // connection's lock held, and before the failed statement is released.
    CorruptionObserver observer;
    {
      std::lock_guard<std::mutex> g(g_observerMutex);
      observer = g_corruptionObserver;
    }
    if (observer) observer(path_, message);
  }
}

void SqlDatabase::clearError() {
  lastErrorCode_ = 0;
  lastErrorMessage_ = QStringLiteral("not an error");
}

// Returns a statement that must go back through release() together with the slot. A null slot
// beside a statement means that it is not cached and belongs to the caller alone.
sqlite3_stmt* SqlDatabase::prepare(const QString& sql, SqlCachedStatement** slot) {
  *slot = nullptr;
  if (!db_) {
    setError(SQLITE_MISUSE, QStringLiteral("database is not open"));
    return nullptr;
  }
  if (trace_) qCDebug(lcPlatform) << "sql:" << sql;
  SqlCachedStatement* cached = nullptr;
  if (cacheStatements_) {
    cached = cache_.value(sql, nullptr);
    if (cached && !cached->inUse) {
      cached->inUse = true;
      *slot = cached;
      return cached->stmt;
    }
  }
  sqlite3_stmt* stmt = nullptr;
  const QByteArray text = sql.toUtf8();
  // Only the first statement of the text is compiled and the rest is ignored; executeStatements()
  // is there for scripts.
  const int rc = sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    setError(rc);
    if (stmt) sqlite3_finalize(stmt);
    return nullptr;
  }
  // A text of blanks or comments compiles to no statement: nothing to run,
  // and nothing to keep.
  if (!stmt) return nullptr;
  // A second user of a statement that is busy (nested results of the same
  // text) gets a statement of its own, finalized after use.
  if (cacheStatements_ && !cached) {
    auto* entry = new SqlCachedStatement{stmt, true, false};
    cache_.insert(sql, entry);
    *slot = entry;
  }
  return stmt;
}

// A cached statement is made ready for its next user; an orphaned or uncached one is finalized,
// and deleting a null slot does nothing.
void SqlDatabase::release(SqlCachedStatement* slot, sqlite3_stmt* stmt) {
  if (!stmt) return;
  if (slot && !slot->orphan) {
    sqlite3_reset(stmt);
    // A reset alone keeps the old parameter values.
    sqlite3_clear_bindings(stmt);
    slot->inUse = false;
    return;
  }
  sqlite3_finalize(stmt);
  delete slot;
}

bool SqlDatabase::bindAll(sqlite3_stmt* stmt, const SqlValue* args, size_t count) {
  const int expected = sqlite3_bind_parameter_count(stmt);
  // SQLite would run an unbound parameter as NULL, so a wrong count is refused first: two
  // placeholders with one argument fail with SQLITE_RANGE.
  if (size_t(expected) != count) {
    setError(SQLITE_RANGE, QStringLiteral("statement expects %1 parameters, %2 given").arg(expected).arg(count));
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    const int pos = int(i) + 1;
    int rc = SQLITE_OK;
    const auto& v = args[i].value();
    if (std::holds_alternative<qint64>(v)) {
      rc = sqlite3_bind_int64(stmt, pos, std::get<qint64>(v));
    } else if (std::holds_alternative<double>(v)) {
      rc = sqlite3_bind_double(stmt, pos, std::get<double>(v));
    } else if (std::holds_alternative<QString>(v)) {
      const QString& s = std::get<QString>(v);
      // The length is in bytes, 6 for "abc". SQLITE_TRANSIENT makes SQLite copy the text, since a
      // query is stepped after the caller's arguments may be gone.
      rc = sqlite3_bind_text16(stmt, pos, s.utf16(), int(s.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    } else if (std::holds_alternative<QByteArray>(v)) {
      const QByteArray& b = std::get<QByteArray>(v);
      rc = sqlite3_bind_blob64(stmt, pos, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
    } else {
      // Empty texts and blobs take the branches above and are bound as empty values, not as NULL.
      rc = sqlite3_bind_null(stmt, pos);
    }
    if (rc != SQLITE_OK) {
      setError(rc);
      return false;
    }
  }
  return true;
}

bool SqlDatabase::runUpdate(const QString& sql, const SqlValue* args, size_t count) {
  Lock g(mutex_);
  SqlCachedStatement* slot = nullptr;
  sqlite3_stmt* stmt = prepare(sql, &slot);
  if (!stmt) return false;
  if (!bindAll(stmt, args, count)) {
    release(slot, stmt);
    return false;
  }
  int rc = sqlite3_step(stmt);
  while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);  // e.g. a PRAGMA that answers
  const bool ok = rc == SQLITE_DONE;
  // The error is read before the release, while the connection's message still belongs to the
  // failed step.
  if (ok) clearError();
  else setError(rc);
  release(slot, stmt);
  return ok;
}

// Binds but does not step, so an error in running the query shows only when the result set is
// read. An empty result set is returned when preparing or binding fails.
SqlResultSet SqlDatabase::runQuery(const QString& sql, const SqlValue* args, size_t count) {
  Lock g(mutex_);
  SqlCachedStatement* slot = nullptr;
  sqlite3_stmt* stmt = prepare(sql, &slot);
  if (!stmt) return {};
  if (!bindAll(stmt, args, count)) {
    release(slot, stmt);
    return {};
  }
  clearError();
  // The lock moves along instead of ending here, so a result set that is kept long can hold up
  // other threads on this connection.
  return SqlResultSet(this, stmt, slot, std::move(g));
}

bool SqlDatabase::executeUpdate(const QString& sql, std::initializer_list<SqlValue> args) {
  return runUpdate(sql, args.begin(), args.size());
}

bool SqlDatabase::executeUpdate(const QString& sql, const std::vector<SqlValue>& args) {
  return runUpdate(sql, args.data(), args.size());
}

SqlResultSet SqlDatabase::executeQuery(const QString& sql, std::initializer_list<SqlValue> args) {
  return runQuery(sql, args.begin(), args.size());
}

SqlResultSet SqlDatabase::executeQuery(const QString& sql, const std::vector<SqlValue>& args) {
  return runQuery(sql, args.data(), args.size());
}

bool SqlDatabase::executeStatements(const QString& script) {
  Lock g(mutex_);
  if (!db_) {
    setError(SQLITE_MISUSE, QStringLiteral("database is not open"));
    return false;
  }
  char* errmsg = nullptr;
  const QByteArray text = script.toUtf8();
  // Stops at the first failing statement. What ran before it stays in effect unless the script
  // opened a transaction.
  const int rc = sqlite3_exec(db_, text.constData(), nullptr, nullptr, &errmsg);
  if (rc != SQLITE_OK || errmsg) {
    setError(rc == SQLITE_OK ? SQLITE_ERROR : rc,
             errmsg ? QString::fromUtf8(errmsg) : QString::fromUtf8(sqlite3_errmsg(db_)));
    sqlite3_free(errmsg);
    return false;
  }
  clearError();
  return true;
}

// IMMEDIATE takes the write lock at once, so waiting for another writer happens here and not at
// the first write inside the transaction. The connection's lock is not held between begin and
// commit: threads sharing the connection must hold it themselves to keep their statements out.
bool SqlDatabase::beginTransaction() { return executeUpdate(QStringLiteral("BEGIN IMMEDIATE")); }
bool SqlDatabase::commit() { return executeUpdate(QStringLiteral("COMMIT")); }
bool SqlDatabase::rollback() { return executeUpdate(QStringLiteral("ROLLBACK")); }

bool SqlDatabase::inTransaction() const {
  // Asks SQLite instead of keeping a flag, because some errors make SQLite roll back by itself.
  return db_ && sqlite3_get_autocommit(db_) == 0;
}

// For example 2067, a broken UNIQUE rule, gives 19, SQLITE_CONSTRAINT.
bool SqlDatabase::lastErrorIsConstraint() const { return (lastErrorCode_ & 0xff) == SQLITE_CONSTRAINT; }

// This and changes() take no lock and tell of the connection's latest statements, so with several
// threads read them under the same lock as the write.
qint64 SqlDatabase::lastInsertRowId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }
int SqlDatabase::changes() const { return db_ ? sqlite3_changes(db_) : 0; }
