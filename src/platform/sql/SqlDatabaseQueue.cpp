#include "platform/sql/SqlDatabaseQueue.h"

#include <utility>

#include "platform/Log.h"

// The connection opens with the first work: reading the file's schema then
// happens on the thread that first needs it.
SqlDatabaseQueue::SqlDatabaseQueue(const QString& path) : path_(path) {
  db_ = std::make_unique<SqlDatabase>(path_);
  db_->setShouldCacheStatements(true);
}

SqlDatabaseQueue::~SqlDatabaseQueue() { close(); }

bool SqlDatabaseQueue::isOpen() const { return db_ && db_->isOpen(); }

void SqlDatabaseQueue::close() {
  std::lock_guard g(mutex_);
  if (db_) db_->close();
}

SqlDatabase& SqlDatabaseQueue::database() {
  if (db_->isOpen()) return *db_;
  // Said once until an open succeeds again: every piece of work retries it.
  if (db_->open())
    openFailureTold_ = false;
  else if (!std::exchange(openFailureTold_, true))
    qCWarning(lcPlatform) << "database queue could not open" << path_ << db_->lastErrorMessage();
  return *db_;
}

void SqlDatabaseQueue::inDatabase(const std::function<void(SqlDatabase& db)>& work) {
  std::lock_guard g(mutex_);
  SqlDatabase& db = database();
  auto dbLock = db.lock();
  work(db);
}

bool SqlDatabaseQueue::inTransaction(const std::function<void(SqlDatabase& db, bool* rollback)>& work) {
  std::lock_guard g(mutex_);
  SqlDatabase& db = database();
  auto dbLock = db.lock();
  if (!db.beginTransaction()) {
    qCWarning(lcPlatform) << "could not begin a transaction:" << db.lastErrorMessage();
    return false;
  }
  bool rollback = false;
  work(db, &rollback);
  if (rollback) {
    db.rollback();
    return false;
  }
  if (!db.commit()) {
    qCWarning(lcPlatform) << "could not commit:" << db.lastErrorMessage();
    db.rollback();
    return false;
  }
  return true;
}
