#pragma once
#include "platform/sql/SqlValue.h"
#include <QByteArray>
#include <QHash>
#include <QString>
#include <mutex>

struct sqlite3_stmt;
struct SqlCachedStatement;
class SqlDatabase;

// The rows of one query. It keeps its connection locked while it is open, so
// a result is read by one thread and nobody else uses the connection in
// between; close() (or destruction) gives the statement back to the cache.
class SqlResultSet {
 public:
  SqlResultSet() = default;
  SqlResultSet(SqlDatabase* db, sqlite3_stmt* stmt, SqlCachedStatement* cacheSlot,
               std::unique_lock<std::recursive_mutex> lock);
  SqlResultSet(SqlResultSet&& other) noexcept;
  SqlResultSet& operator=(SqlResultSet&& other) noexcept;
  SqlResultSet(const SqlResultSet&) = delete;
  SqlResultSet& operator=(const SqlResultSet&) = delete;
  ~SqlResultSet();

  bool isValid() const { return stmt_ != nullptr; }
  // Moves to the next row; false at the end or on an error (the error is
  // recorded on the connection).
  bool next();
  void close();

  int columnCount() const;
  int columnIndexForName(const char* name) const;  // -1 when absent
  bool hasColumn(const char* name) const { return columnIndexForName(name) >= 0; }
  QString columnName(int index) const;

  bool columnIsNull(int index) const;
  bool columnIsNull(const char* name) const;
  qint32 intForColumn(const char* name) const;
  qint64 longLongIntForColumn(const char* name) const;
  bool boolForColumn(const char* name) const { return longLongIntForColumn(name) != 0; }
  double doubleForColumn(const char* name) const;
  QString stringForColumn(const char* name) const;  // null QString for NULL

  qint32 intForColumnIndex(int index) const;
  qint64 longLongIntForColumnIndex(int index) const;
  double doubleForColumnIndex(int index) const;
  QString stringForColumnIndex(int index) const;
  // The column's value with its own storage class (integer, real, text, blob
  // or NULL), ready to be bound again elsewhere.
  SqlValue valueForColumnIndex(int index) const;

 private:
  void buildColumnMap() const;

  SqlDatabase* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  SqlCachedStatement* slot_ = nullptr;  // the connection's cache entry of the statement
  std::unique_lock<std::recursive_mutex> lock_;
  mutable QHash<QByteArray, int> columns_;
  mutable bool columnsBuilt_ = false;
};
