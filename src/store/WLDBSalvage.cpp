#include "store/WLDBSalvage.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <vector>

#include "platform/Log.h"
#include "platform/sql/SqlDatabase.h"
#include "platform/sql/SqliteFunctions.h"

namespace {

QString quoted(const QString& name) {
  return QStringLiteral("\"%1\"").arg(QString(name).replace(QStringLiteral("\""), QStringLiteral("\"\"")));
}

// hi - lo without overflow (hi >= lo).
quint64 span(qint64 lo, qint64 hi) { return quint64(hi) - quint64(lo); }

struct SchemaEntry {
  QString type;
  QString name;
  QString sql;
};

// Copies the rows of one table, seeking around damaged pages.
class TableCopy {
 public:
  TableCopy(SqlDatabase& from, SqlDatabase& to, const QString& table) : from_(from), to_(to), table_(table) {}

  // Answers false when the table's rows cannot be addressed by row number
  // (its columns could not be read, or it has no row numbers).
  bool prepare() {
    QStringList columns;
    int integerKeys = 0, keys = 0;
    {
      SqlResultSet rs = from_.executeQuery(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table_)));
      while (rs.next()) {
        columns << quoted(rs.stringForColumn("name"));
        if (rs.intForColumn("pk") > 0) {
          ++keys;
          if (rs.stringForColumn("type").compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) ++integerKeys;
        }
      }
    }
    if (columns.isEmpty()) return false;
    columnCount_ = int(columns.size());
    // An INTEGER PRIMARY KEY is the row number itself; other tables keep
    // their row numbers too, so that lists read in stored order stay in it.
    keepRowid_ = !(keys == 1 && integerKeys == 1);
    const QString list = columns.join(QLatin1Char(','));
    const QString select = QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid > ? AND rowid < ? ORDER BY rowid").arg(list, quoted(table_));
    up_ = select;
    down_ = select + QStringLiteral(" DESC");
    QStringList marks;
    for (int i = 0; i < columnCount_ + (keepRowid_ ? 1 : 0); ++i) marks << QStringLiteral("?");
    insert_ = QStringLiteral("INSERT OR IGNORE INTO %1 (%2%3) VALUES (%4)")
                  .arg(quoted(table_), keepRowid_ ? QStringLiteral("rowid,") : QString(), list, marks.join(QLatin1Char(',')));
    // A table without row numbers fails here.
    SqlResultSet probe = from_.executeQuery(up_, {0, 0});
    return probe.isValid();
  }

  // Copies every row that can be reached. A damaged tree can hand rows out
  // of order (a row number below the last one read, a seek that lands
  // behind where it started): such rows are passed over, so the position
  // only ever moves forward, and the work is bounded by the file's size:
  // at most `rounds` seeks past damage and `visits` rows looked at.
  void copyAll(qint64 rounds, qint64 visits) {
    constexpr qint64 kTop = std::numeric_limits<qint64>::max();
    visitsLeft_ = visits;
    qint64 pos = std::numeric_limits<qint64>::min();  // the last row read
    qint64 stuckAt = pos;  // the row the last seek found
    for (qint64 round = 0; !scan(pos, kTop, true, &pos); ++round) {
      if (round >= rounds || visitsLeft_ <= 0 || pos == kTop) {
        if (pos < kTop) lost_.append({pos + 1, kTop});
        return;
      }
      // Stuck at a damaged page after pos: seek further and further ahead
      // for a row that can be reached (one seek per doubling of the gap).
      qint64 next = 0;
      bool found = false, end = false;
      for (quint64 step = 1; !found && !end && step <= span(pos, kTop) - 1; step *= 2) {
        const qint64 at = qint64(quint64(pos) + step);
        SqlResultSet rs = from_.executeQuery(up_, {at - 1, kTop});
        if (rs.next()) {
          const qint64 rowid = rs.longLongIntForColumnIndex(0);
          // A row behind the seek's start is damage, not the way on.
          if (rowid >= at) {
            next = rowid;
            found = true;
          }
        } else if (!from_.hadError()) {
          next = at;  // nothing stored from here on
          end = true;
        }
        if (step > (quint64(1) << 62)) break;
      }
      if (!found && !end) {
        lost_.append({pos + 1, kTop});
        return;
      }
      if (found && next == stuckAt) {
        // The row can be found but not read through: skip it.
        lost_.append({next, next});
        pos = next;
        continue;
      }
      // The rows between the damage and that row, read back towards it.
      qint64 edge = next;
      if (!scan(pos, next, false, &edge) && edge - 1 >= pos + 1) lost_.append({pos + 1, edge - 1});
      if (end) return;
      stuckAt = next;
      pos = next - 1;
    }
  }

  // A table whose rows have no number to seek by: read from the start until
  // the first error.
  void copyInOrder(qint64 visits) {
    visitsLeft_ = visits;
    SqlResultSet rs = from_.executeQuery(QStringLiteral("SELECT * FROM %1").arg(quoted(table_)));
    const int n = rs.columnCount();
    QString marks;
    for (int i = 0; i < n; ++i) marks += i ? QStringLiteral(",?") : QStringLiteral("?");
    const QString insert = QStringLiteral("INSERT OR IGNORE INTO %1 VALUES (%2)").arg(quoted(table_), marks);
    while (rs.next()) {
      if (--visitsLeft_ < 0) {
        lost_.append({0, -1});
        return;
      }
      std::vector<SqlValue> values;
      for (int i = 0; i < n; ++i) values.push_back(rs.valueForColumnIndex(i));
      if (to_.executeUpdate(insert, values)) ++copied_;
    }
    if (from_.hadError()) lost_.append({0, -1});
  }

  qint64 copied() const { return copied_; }

  // The unreadable regions, neighbours joined: "TABLE: rows A to B".
  QStringList losses() const {
    QList<QPair<qint64, qint64>> regions = lost_;
    std::sort(regions.begin(), regions.end());
    QStringList out;
    for (int i = 0; i < regions.size(); ++i) {
      if (regions[i].second < regions[i].first) {
        out << QStringLiteral("%1: the rows after the first %2 copied").arg(table_).arg(copied_);
        continue;
      }
      qint64 first = regions[i].first, last = regions[i].second;
      while (i + 1 < regions.size() && regions[i + 1].first <= last + 1) last = std::max(last, regions[++i].second);
      if (first == std::numeric_limits<qint64>::min() + 1)
        out << QStringLiteral("%1: rows up to %2").arg(table_).arg(last);
      else if (last == std::numeric_limits<qint64>::max())
        out << QStringLiteral("%1: rows from %2 on").arg(table_).arg(first);
      else
        out << QStringLiteral("%1: rows %2 to %3").arg(table_).arg(first).arg(last);
    }
    return out;
  }

 private:
  // Copies the rows lo < rowid < hi in one direction until the end or the
  // first error; *edge follows the last row read. Answers whether the scan
  // reached the end without an error.
  // Rows that do not follow the last one read in the scan's direction come
  // from a damaged tree and are passed over (SQLite checks only the bound it
  // stops at); each row looked at counts against the visits left, and a scan
  // that uses them up ends as a damaged one.
  bool scan(qint64 lo, qint64 hi, bool upwards, qint64* edge) {
    SqlResultSet rs = from_.executeQuery(upwards ? up_ : down_, {lo, hi});
    if (!rs.isValid()) return false;
    qint64 last = upwards ? lo : hi;
    while (rs.next()) {
      if (--visitsLeft_ < 0) return false;
      const qint64 rowid = rs.longLongIntForColumnIndex(0);
      if (upwards ? (rowid <= last || rowid >= hi) : (rowid >= last || rowid <= lo)) continue;
      last = rowid;
      std::vector<SqlValue> values;
      values.reserve(size_t(columnCount_) + 1);
      if (keepRowid_) values.push_back(rowid);
      for (int i = 1; i <= columnCount_; ++i) values.push_back(rs.valueForColumnIndex(i));
      if (to_.executeUpdate(insert_, values))
        ++copied_;
      else
        qCWarning(lcStore).noquote() << QStringLiteral("salvage: row %1 of %2 not written: %3").arg(rowid).arg(table_, to_.lastErrorMessage());
      *edge = rowid;
    }
    return !from_.hadError();
  }

  SqlDatabase& from_;
  SqlDatabase& to_;
  QString table_;
  QString up_, down_, insert_;
  int columnCount_ = 0;
  bool keepRowid_ = true;
  qint64 copied_ = 0;
  qint64 visitsLeft_ = 0;
  QList<QPair<qint64, qint64>> lost_;  // inclusive row number ranges; {0, -1}: the rest of the table
};

// How much work the copy of one table may take, from the size of the file:
// a sound tree holds each row once and each page is read once.
struct Budget {
  qint64 rounds = 0;  // seeks past damage
  qint64 visits = 0;  // rows looked at
};

Budget budgetFor(const QString& path) {
  QFile f(path);
  qint64 pageSize = 4096;
  if (f.open(QIODevice::ReadOnly)) {
    const QByteArray h = f.read(100);
    if (h.size() >= 18) {
      const int raw = (int(quint8(h[16])) << 8) | int(quint8(h[17]));
      if (raw == 1) pageSize = 65536;
      else if (raw >= 512 && (raw & (raw - 1)) == 0) pageSize = raw;
    }
  }
  const qint64 pages = qMax<qint64>(1, (QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size()) / pageSize + 1);
  // A cell takes at least 4 bytes of its page with its pointer.
  return {2 * pages + 64, pages * (pageSize / 4 + 8)};
}

void removeWithSideFiles(const QString& path) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(path + QLatin1String(suffix));
}

}  // namespace

WLDBSalvage::Report WLDBSalvage::copyReadableRows(const QString& damagedPath, const QString& freshPath) {
  Report report;
  removeWithSideFiles(freshPath);
  SqlDatabase from(damagedPath);
  SqlDatabase to(freshPath);
  if (!from.openReadOnly() || !to.open()) {
    report.losses << QStringLiteral("the files could not be opened: %1 %2").arg(from.lastErrorMessage(), to.lastErrorMessage());
    return report;
  }
  // Each table's seek, read and insert statements run once for every row
  // and every seek: they are compiled once.
  from.setShouldCacheStatements(true);
  to.setShouldCacheStatements(true);

  // Lets SQLite read a file whose header promises more pages than it holds
  // (a file cut short) and a schema with a damaged entry; nothing is written.
  from.executeStatements(QStringLiteral("PRAGMA writable_schema=ON;"));
  // No value stored in the file can be larger than the file itself: a damaged
  // record that claims one far larger is refused rather than read, instead of
  // SQLite making and clearing room for it at every row it is met.
  const qint64 fileSize = QFileInfo(damagedPath).size();
  sqlite().limit(from.sqliteHandle(), SQLITE_LIMIT_LENGTH, int(std::clamp<qint64>(fileSize, 4096, qint64(1) << 30)));

  QList<SchemaEntry> schema;
  {
    SqlResultSet rs = from.executeQuery(
        QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid"));
    while (rs.next()) schema.append({rs.stringForColumnIndex(0), rs.stringForColumnIndex(1), rs.stringForColumnIndex(2)});
  }
  if (from.hadError()) report.losses << QStringLiteral("the list of tables: %1").arg(from.lastErrorMessage());

  const Budget budget = budgetFor(damagedPath);
  to.beginTransaction();
  for (const SchemaEntry& entry : schema) {
    if (entry.type != QLatin1String("table") || entry.name.startsWith(QLatin1String("sqlite_"))) continue;
    if (!to.executeUpdate(entry.sql)) {
      report.losses << QStringLiteral("%1: the table could not be made again: %2").arg(entry.name, to.lastErrorMessage());
      continue;
    }
    report.schemaRead = true;
    TableCopy copy(from, to, entry.name);
    if (copy.prepare())
      copy.copyAll(budget.rounds, budget.visits);
    else
      copy.copyInOrder(budget.visits);
    report.rowsCopied.insert(entry.name, copy.copied());
    report.losses << copy.losses();
  }
  // Indexes are built over the copied rows; triggers and views come last so
  // that nothing fires while the rows go in.
  for (const char* type : {"index", "trigger", "view"}) {
    for (const SchemaEntry& entry : schema) {
      if (entry.type != QLatin1String(type) || entry.name.startsWith(QLatin1String("sqlite_"))) continue;
      if (!to.executeUpdate(entry.sql))
        report.losses << QStringLiteral("%1 %2: %3").arg(entry.type, entry.name, to.lastErrorMessage());
    }
  }
  if (!to.commit()) {
    report.schemaRead = false;
    report.losses << QStringLiteral("the new file could not be written: %1").arg(to.lastErrorMessage());
  }
  from.close();
  to.close();
  return report;
}
