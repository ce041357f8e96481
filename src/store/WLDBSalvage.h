#pragma once
#include <QMap>
#include <QString>
#include <QStringList>

// Copies what can still be read of a damaged SQLite file into a new file, page
// by page (platform/sql/SqlPageRecovery): the tables, indexes, triggers and
// views of its schema, and every row on a page that can be read, each with its
// own row number, also rows that no table's tree reaches any more (a lost
// interior page, a file cut short, a damaged list of tables). Such a row goes
// to the one table of the app's schema whose columns it fits.
//
// The app's schema (the statements "CREATE TABLE NAME (...)" of the current
// version) tells which entries of the file's list of tables are garbled: such
// an entry is passed over, its rows placed by their shape, and the app's tables
// that the file no longer describes are made from the app's statements (but
// in a file of an earlier version, which the upgrade scripts bring on).
//
// The damaged file is opened read-only and left exactly as it was.
class WLDBSalvage {
 public:
  struct Report {
    // The new file holds at least one row: the store goes on with it.
    bool schemaRead = false;
    // The new file could not be written (a full disk, a disk error, a folder
    // that takes no writes): nothing is known of what the damaged file
    // holds, and it is to be kept as it is until a copy can be written.
    bool cannotWrite = false;
    QMap<QString, qint64> rowsCopied;  // table name → rows copied
    // What could not be kept, e.g. "12 rows of damaged pages fit no table".
    QStringList losses;
    // Runs of row numbers that no row holds any more, e.g. "GUESTBOOK: no rows
    // numbered 41 to 80": rows lost with their pages, or removed before.
    QStringList gaps;
  };

  // Writes freshPath (replacing any file there) from damagedPath.
  static Report copyReadableRows(const QString& damagedPath, const QString& freshPath,
                                 const QStringList& appSchema = QStringList());
};
