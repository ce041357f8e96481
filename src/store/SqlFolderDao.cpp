/*
 * Reads one folder row into a Folder and shifts a folder's stored count, both under the
 * connection's lock; the sum is done inside the UPDATE, so no count read earlier can overwrite a
 * newer one.
 */
#include "store/SqlFolderDao.h"

const QString SqlFolderDao::kTable = QStringLiteral("FOLDER");

bool SqlFolderDao::addFolderCount(qint64 change, qint64 folderId) {
  static const QString sql = SQL("UPDATE %@ SET folder_count = folder_count + (?) WHERE folder_id = ?", kTable);
  auto lock = conn().lock();
  const bool ok = conn().executeUpdate(sql, {change, folderId});
  logIfError(conn());
  return ok;
}

FolderPtr SqlFolderDao::selectFolder(qint64 folderId) {
  static const QString sql = SQL("SELECT * FROM %@ WHERE folder_id = ?", kTable);
  auto lock = conn().lock();
  SqlResultSet rs = conn().executeQuery(sql, {folderId});
  // Stays null both when the folder has no row and when the query fails; the log tells the two
  // apart.
  FolderPtr folder;
  if (rs.next()) folder = buildFolderObjectForSqlColumn(rs);
  rs.close();
  logIfError(conn());
  return folder;
}

FolderPtr SqlFolderDao::buildFolderObjectForSqlColumn(const SqlResultSet& rs) {
  auto f = std::make_shared<Folder>();
  f->folderId = rs.intForColumn("folder_id");
  f->folderName = rs.stringForColumn("folder_name");
  f->folderCount = rs.intForColumn("folder_count");
  f->listorder = rs.intForColumn("list_order");
  return f;
}
