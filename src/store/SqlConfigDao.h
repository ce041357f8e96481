#pragma once
#include "store/SqlBaseDao.h"

// The DBCONFIG row written when the file was made. The version that decides
// upgrades is the one kept in the user defaults.
class SqlConfigDao : public SqlBaseDao {
 public:
  static const QString kTable;

  qint32 getCurrentDBVersion();
  bool updateDBVersion(qint64 version);
};
