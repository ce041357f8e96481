/*
 * Steps through the rows of one prepared statement and reads the current row's columns by index or
 * by name. The readers by name look the index up in a map, built at the first lookup, and pass it
 * to the readers by index; these treat -1, or a closed result, as a NULL column. The connection's
 * lock is held beside the statement, and close() gives both back, also on destruction and before a
 * move assignment. Values may be read only after next() has answered true.
 */
#include "platform/sql/SqlResultSet.h"

#include <sqlite3.h>

#include "platform/sql/SqlDatabase.h"

SqlResultSet::SqlResultSet(SqlDatabase* db, sqlite3_stmt* stmt, SqlCachedStatement* cacheSlot,
                           std::unique_lock<std::recursive_mutex> lock)
    : db_(db), stmt_(stmt), slot_(cacheSlot), lock_(std::move(lock)) {}

SqlResultSet::SqlResultSet(SqlResultSet&& other) noexcept { *this = std::move(other); }

SqlResultSet& SqlResultSet::operator=(SqlResultSet&& other) noexcept {
  if (this != &other) {
    // Gives back the statement and lock held so far; overwriting stmt_ without this would leave
    // that statement unreleased.
    close();
    db_ = other.db_;
    stmt_ = other.stmt_;
    slot_ = other.slot_;
    lock_ = std::move(other.lock_);
    columns_ = std::move(other.columns_);
    columnsBuilt_ = other.columnsBuilt_;
    // The source must forget the statement, or its own close() would release it a second time.
    other.db_ = nullptr;
    other.stmt_ = nullptr;
    other.slot_ = nullptr;
    other.columnsBuilt_ = false;
  }
  return *this;
}

SqlResultSet::~SqlResultSet() { close(); }

void SqlResultSet::close() {
  // Released while the lock is still held, so no other thread can use the connection in between. A
  // second close() finds null members and does nothing.
  if (stmt_ && db_) db_->release(slot_, stmt_);
  stmt_ = nullptr;
  slot_ = nullptr;
  db_ = nullptr;
  if (lock_.owns_lock()) lock_.unlock();
}

bool SqlResultSet::next() {
  if (!stmt_) return false;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  // SQLITE_DONE is the normal end and records nothing, so a caller tells an error from the end by
  // the connection's error.
  if (rc != SQLITE_DONE) db_->setError(rc);
  return false;
}

int SqlResultSet::columnCount() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

QString SqlResultSet::columnName(int index) const {
  return stmt_ ? QString::fromUtf8(sqlite3_column_name(stmt_, index)) : QString();
}

void SqlResultSet::buildColumnMap() const {
  columnsBuilt_ = true;
  const int n = columnCount();
  for (int i = 0; i < n; ++i) {
    const QByteArray name = QByteArray(sqlite3_column_name(stmt_, i)).toLower();
    // Of two columns with the same name the first keeps it: with "id" at 0 and again at 3, the
    // name finds 0.
    if (!columns_.contains(name)) columns_.insert(name, i);
  }
}

int SqlResultSet::columnIndexForName(const char* name) const {
  if (!stmt_ || !name) return -1;
  if (!columnsBuilt_) buildColumnMap();
  // Wraps the caller's characters without copying them; the key must not outlive name, and is used
  // in this call only.
  const QByteArray key = QByteArray::fromRawData(name, qsizetype(strlen(name)));
  auto it = columns_.constFind(key);
  if (it != columns_.constEnd()) return it.value();
  // The map holds lower-case names, so "UserId" misses above and is found here as "userid".
  it = columns_.constFind(key.toLower());
  return it != columns_.constEnd() ? it.value() : -1;
}

bool SqlResultSet::columnIsNull(int index) const {
  return !stmt_ || index < 0 || sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

bool SqlResultSet::columnIsNull(const char* name) const { return columnIsNull(columnIndexForName(name)); }

qint32 SqlResultSet::intForColumnIndex(int index) const {
  return (stmt_ && index >= 0) ? sqlite3_column_int(stmt_, index) : 0;
}

qint64 SqlResultSet::longLongIntForColumnIndex(int index) const {
  return (stmt_ && index >= 0) ? sqlite3_column_int64(stmt_, index) : 0;
}

double SqlResultSet::doubleForColumnIndex(int index) const {
  return (stmt_ && index >= 0) ? sqlite3_column_double(stmt_, index) : 0.0;
}

QString SqlResultSet::stringForColumnIndex(int index) const {
  if (!stmt_ || index < 0 || sqlite3_column_type(stmt_, index) == SQLITE_NULL) return QString();
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  // Asked after the text, because sqlite3_column_text may convert the value and so change its
  // length.
  const int bytes = sqlite3_column_bytes(stmt_, index);
  return text ? QString::fromUtf8(text, bytes) : QString();
}

SqlValue SqlResultSet::valueForColumnIndex(int index) const {
  if (!stmt_ || index < 0) return {};
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER: return SqlValue(qint64(sqlite3_column_int64(stmt_, index)));
    case SQLITE_FLOAT: return SqlValue(sqlite3_column_double(stmt_, index));
    case SQLITE_TEXT: {
      const QString text = stringForColumnIndex(index);
      // A null QString would be bound as NULL, so a text column falls back to an empty, non-null
      // text and stays a text.
      return text.isNull() ? SqlValue(QStringLiteral("")) : SqlValue(text);
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
      // SQLite answers a null pointer for a blob of no bytes; the empty literal keeps the value a
      // blob.
      return SqlValue(QByteArray(bytes ? bytes : "", sqlite3_column_bytes(stmt_, index)));
    }
    default: return {};
  }
}

qint32 SqlResultSet::intForColumn(const char* name) const { return intForColumnIndex(columnIndexForName(name)); }
qint64 SqlResultSet::longLongIntForColumn(const char* name) const {
  return longLongIntForColumnIndex(columnIndexForName(name));
}
double SqlResultSet::doubleForColumn(const char* name) const { return doubleForColumnIndex(columnIndexForName(name)); }
QString SqlResultSet::stringForColumn(const char* name) const { return stringForColumnIndex(columnIndexForName(name)); }
