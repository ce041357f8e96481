/*
 * Reads the highest version in DBCONFIG, giving 0 when no row can be read, and writes a version
 * into the table's rows, both under the connection's lock with failures logged.
 */
#include "store/SqlConfigDao.h"

const QString SqlConfigDao::kTable = QStringLiteral("DBCONFIG");

qint32 SqlConfigDao::getCurrentDBVersion() {
  static const QString sql = SQL("SELECT MAX(version) FROM %@", kTable);
  auto lock = conn().lock();
  SqlResultSet rs = conn().executeQuery(sql);
  const qint32 v = rs.next() ? rs.intForColumnIndex(0) : 0;
  rs.close();
  logIfError(conn());
  return v;
}

bool SqlConfigDao::updateDBVersion(qint64 version) {
  static const QString sql = SQL("UPDATE %@ SET version = ?", kTable);
  auto lock = conn().lock();
  const bool ok = conn().executeUpdate(sql, {version});
  logIfError(conn());
  return ok;
}
