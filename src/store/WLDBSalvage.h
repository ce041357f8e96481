#pragma once
#include <QMap>
#include <QString>
#include <QStringList>

// Copies what can still be read of a damaged SQLite file into a new file:
// the tables, indexes, triggers and views of its schema, and every row that
// can be reached, table by table, each row with its own row number. A damaged
// page stops a scan; the rows on either side of it are reached by reading
// from the other end and by seeking into the gap, so one bad page costs only
// the rows stored on it. Rows a damaged tree hands out of order are passed
// over: the copy only moves forward and its work is bounded by the size of
// the file, whatever the damage.
//
// The damaged file is opened read-only and left exactly as it was.
class WLDBSalvage {
 public:
  struct Report {
    // The list of tables could be read: the new file holds the old schema.
    bool schemaRead = false;
    QMap<QString, qint64> rowsCopied;  // table name → rows copied
    // One line per region that could not be read, e.g. "GUESTBOOK: rows 41 to 80".
    QStringList losses;
  };

  // Writes freshPath (replacing any file there) from damagedPath.
  static Report copyReadableRows(const QString& damagedPath, const QString& freshPath);
};
