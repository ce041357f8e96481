#include "store/SqlBaseDao.h"

#include "platform/Log.h"
#include "store/WLDBManager.h"

namespace {
// Stands in when the database could not be opened: every statement on it
// fails and is logged, as on a closed connection.
SqlDatabase& closedConnection() {
  static SqlDatabase closed{QString()};
  return closed;
}
}  // namespace

SqlBaseDao::SqlBaseDao() { setDb(WLDBManager::shareInstance()->getDatabase()); }

void SqlBaseDao::setDb(SqlDatabase* db) {
  db_ = db ? db : &closedConnection();
  db_->setTraceExecution(false);
}

QString SqlBaseDao::SQL(const QString& statement, const QString& table) {
  QString out = statement;
  return out.replace(QLatin1String("%@"), table);
}

bool SqlBaseDao::logIfError(SqlDatabase& conn) {
  if (!conn.hadError()) return false;
  qCCritical(lcStore, "Err %d: %s", conn.lastErrorCode(), qUtf8Printable(conn.lastErrorMessage()));
  return true;
}
