#pragma once
#include "model/Folder.h"
#include "store/SqlBaseDao.h"

// The FOLDER rows: the personal lists and their running story counts.
class SqlFolderDao : public SqlBaseDao {
 public:
  static const QString kTable;

  // folder_count += change (+1 or -1); the statement's success. A folder id
  // without a row (downloaded chapters, scenes) changes nothing.
  bool addFolderCount(qint64 change, qint64 folderId);
  // The row of one folder, or nullptr.
  FolderPtr selectFolder(qint64 folderId);
  static FolderPtr buildFolderObjectForSqlColumn(const SqlResultSet& rs);
};
