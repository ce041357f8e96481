#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/sql/SqlDatabase.h"

// A serial queue on one database file that owns a second connection of its
// own. Work submitted to it runs synchronously on the caller's thread, one
// piece at a time.
class SqlDatabaseQueue {
 public:
  explicit SqlDatabaseQueue(const QString& path);
  ~SqlDatabaseQueue();

  QString path() const { return path_; }
  // Whether its connection is open: it opens with the first work.
  bool isOpen() const;
  void close();

  void inDatabase(const std::function<void(SqlDatabase& db)>& work);
  // Runs work inside BEGIN IMMEDIATE ... COMMIT; setting *rollback to true
  // (or a failing begin/commit) rolls everything back. Answers whether the
  // work was committed.
  bool inTransaction(const std::function<void(SqlDatabase& db, bool* rollback)>& work);

 private:
  SqlDatabase& database();

  QString path_;
  std::recursive_mutex mutex_;
  std::unique_ptr<SqlDatabase> db_;
  bool openFailureTold_ = false;
};
