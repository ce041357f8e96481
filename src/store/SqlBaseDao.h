#pragma once
#include <QString>

#include "platform/sql/SqlDatabase.h"

// Base of the table-access classes: the shared connection, the way statements
// name their table ("%@" stands for it) and the way failures are reported.
// Objects are cheap and stateless; the facade makes one per operation.
class SqlBaseDao {
 public:
  SqlBaseDao();
  virtual ~SqlBaseDao() = default;

  // The statement with the table name put in for "%@".
  static QString SQL(const QString& statement, const QString& table);

  SqlDatabase* db() const { return db_; }
  void setDb(SqlDatabase* db);

 protected:
  // Logs "Err %d: %@" when the last statement on conn failed; answers
  // whether it failed.
  static bool logIfError(SqlDatabase& conn);
  SqlDatabase& conn() const { return *db_; }

 private:
  SqlDatabase* db_ = nullptr;
};
