#include "store/WLDBSalvage.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <vector>

#include <sqlite3.h>

#include "platform/Log.h"
#include "platform/sql/SqlDatabase.h"
#include "platform/sql/SqlPageRecovery.h"

namespace {

// Where the recovery puts the rows whose table it cannot tell.
const QString kLostRows = QStringLiteral("wenlo_salvage_lost_rows");
const QString kScratch = QStringLiteral("wenlo_salvage_scratch");

QString quoted(const QString& name) {
  return QStringLiteral("\"%1\"").arg(QString(name).replace(QStringLiteral("\""), QStringLiteral("\"\"")));
}

// A column as SQLite stores values in it: its affinity, from its declared type.
struct Column {
  QString name;
  QString type;
  char affinity = 'B';  // I integer, T text, B blob (none), R real, N numeric
  bool primaryKey = false;
};

char affinityOf(const QString& declared) {
  const QString t = declared.toUpper();
  if (t.contains(QLatin1String("INT"))) return 'I';
  if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT"))) return 'T';
  if (t.isEmpty() || t.contains(QLatin1String("BLOB"))) return 'B';
  if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB"))) return 'R';
  return 'N';
}

struct Table {
  QString name;
  QList<Column> columns;
  int rowidColumn = -1;  // the INTEGER PRIMARY KEY, which is the row number

  // Whether a record of these fields can be a row of this table as SQLite
  // writes it: not more fields than columns, the row number's column empty
  // (SQLite stores it as the row number), and each value of a kind that the
  // column's affinity keeps (a number in a text column would be text, a text
  // in a number column is one the app never writes).
  bool fits(const std::vector<SqlValue>& fields) const {
    if (fields.size() > size_t(columns.size())) return false;
    for (size_t i = 0; i < fields.size(); ++i) {
      const auto& v = fields[i].value();
      const char a = columns[int(i)].affinity;
      if (int(i) == rowidColumn) {
        if (!fields[i].isNull()) return false;
        continue;
      }
      if (std::holds_alternative<qint64>(v) || std::holds_alternative<double>(v)) {
        if (a == 'T') return false;
      } else if (std::holds_alternative<QString>(v)) {
        if (a != 'T' && a != 'B') return false;
      }
    }
    return true;
  }
};

Table tableOf(SqlDatabase& db, const QString& name) {
  Table t{name, {}, -1};
  int keys = 0;
  SqlResultSet rs = db.executeQuery(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(name)));
  while (rs.next()) {
    Column c{rs.stringForColumn("name"), rs.stringForColumn("type"), 'B', rs.intForColumn("pk") > 0};
    c.affinity = affinityOf(c.type);
    if (c.primaryKey) {
      ++keys;
      if (c.type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) t.rowidColumn = int(t.columns.size());
    }
    t.columns << c;
  }
  if (keys != 1) t.rowidColumn = -1;
  return t;
}

QStringList tableNames(SqlDatabase& db) {
  QStringList names;
  SqlResultSet rs = db.executeQuery(
      QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                     "ORDER BY rowid"));
  while (rs.next()) names << rs.stringForColumnIndex(0);
  return names;
}

// The columns as names and declared types, for holding one table against another.
QStringList shapeOf(const Table& t) {
  QStringList out;
  for (const Column& c : t.columns) out << c.name.toLower() + QLatin1Char(' ') + c.type.toUpper();
  return out;
}

// Whether SQLite's result code says the new file could not be written (as
// against the damaged one not being readable): no room, a disk error, a
// file or folder that takes no writes. The one place the two are told apart.
bool isWriteFailure(int code) {
  switch (code & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
      return true;
    default:
      return false;
  }
}

void removeWithSideFiles(const QString& path) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(path + QLatin1String(suffix));
}

const QRegularExpression& createTable() {
  static const QRegularExpression re(QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(IF\\s+NOT\\s+EXISTS\\s+)?(\\w+)"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}

// The columns of a "CREATE TABLE" statement, made under another name in a
// scratch file of its own; empty when it is none that SQLite takes.
class ScratchSchema {
 public:
  explicit ScratchSchema(const QString& path) : path_(path), db_(path) {
    removeWithSideFiles(path_);
    db_.open();
  }
  ~ScratchSchema() {
    db_.close();
    removeWithSideFiles(path_);
  }

  // The table's name in lower case, and its columns.
  QPair<QString, QStringList> shapeOf(const QString& statement) {
    const QRegularExpressionMatch m = createTable().match(statement);
    if (!m.hasMatch()) return {};
    QString scratch = statement;
    scratch.replace(m.capturedStart(2), m.capturedLength(2), kScratch);
    if (!db_.executeUpdate(scratch)) return {m.captured(2).toLower(), {}};
    const QStringList shape = ::shapeOf(tableOf(db_, kScratch));
    db_.executeUpdate(QStringLiteral("DROP TABLE %1").arg(kScratch));
    return {m.captured(2).toLower(), shape};
  }

 private:
  QString path_;
  SqlDatabase db_;
};

class FreshFile {
 public:
  FreshFile(SqlDatabase& db, WLDBSalvage::Report& report) : db_(db), report_(report) {}

  // Makes each table of the app's schema that the file lacks (its list of
  // tables lost the entry, or held a garbled one). A file of an earlier
  // version is left to the upgrade scripts, which make the tables of later
  // versions themselves.
  void mendTables(const QMap<QString, QStringList>& wanted, const QMap<QString, QString>& statements) {
    QSet<QString> present;
    for (const QString& name : tableNames(db_)) {
      const QString key = name.toLower();
      present.insert(key);
      const QStringList shape = shapeOf(tableOf(db_, name));
      if (wanted.contains(key) && shape.size() < wanted[key].size()) return;
    }
    for (auto it = statements.begin(); it != statements.end(); ++it) {
      if (present.contains(it.key())) continue;
      if (!db_.executeUpdate(it.value())) {
        noteFailure();
        report_.losses << QStringLiteral("%1: the table could not be made: %2").arg(it.key(), db_.lastErrorMessage());
      }
    }
  }

  // Puts each row the recovery could not place into the one table it fits,
  // preferring a table with as many columns as the row has fields.
  void placeLostRows() {
    if (!tableNames(db_).contains(kLostRows)) return;
    QList<Table> tables;
    for (const QString& name : tableNames(db_))
      if (name != kLostRows) tables << tableOf(db_, name);
    qint64 unplaced = 0;
    SqlResultSet rs = db_.executeQuery(
        QStringLiteral("SELECT * FROM %1 WHERE id IS NOT NULL ORDER BY rootpgno, pgno, id").arg(kLostRows));
    while (rs.next()) {
      const int count = qMin(rs.intForColumn("nfield"), rs.columnCount() - 4);
      std::vector<SqlValue> fields;
      for (int i = 0; i < count; ++i) fields.push_back(rs.valueForColumnIndex(4 + i));
      const Table* home = nullptr;
      int exact = 0, loose = 0;
      const Table* looseHome = nullptr;
      for (const Table& t : tables) {
        if (!t.fits(fields)) continue;
        if (t.columns.size() == count) {
          ++exact;
          home = &t;
        } else {
          ++loose;
          looseHome = &t;
        }
      }
      if (exact != 1) home = exact == 0 && loose == 1 ? looseHome : nullptr;
      if (!home) {
        ++unplaced;
      } else if (!insert(*home, rs.longLongIntForColumn("id"), fields)) {
        noteFailure();
        ++unplaced;
      }
    }
    rs.close();
    db_.executeUpdate(QStringLiteral("DROP TABLE %1").arg(kLostRows));
    if (unplaced > 0) report_.losses << QStringLiteral("%1 rows of damaged pages fit no table").arg(unplaced);
  }

  // Counts the rows of each table and notes the runs of row numbers missing
  // between the first and the last row (a few per table).
  void count() {
    for (const QString& name : tableNames(db_)) {
      qint64 rows = 0, last = 0, runs = 0;
      SqlResultSet rs = db_.executeQuery(QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid").arg(quoted(name)));
      while (rs.next()) {
        const qint64 rowid = rs.longLongIntForColumnIndex(0);
        if (rows > 0 && rowid > last + 1 && ++runs <= 8)
          report_.gaps << QStringLiteral("%1: no rows numbered %2 to %3").arg(name).arg(last + 1).arg(rowid - 1);
        last = rowid;
        ++rows;
      }
      if (runs > 8) report_.gaps << QStringLiteral("%1: %2 more runs of row numbers").arg(name).arg(runs - 8);
      report_.rowsCopied.insert(name, rows);
    }
  }

  // A statement failed because the file could not be written.
  bool cannotWrite() const { return cannotWrite_; }

 private:
  void noteFailure() { cannotWrite_ = cannotWrite_ || isWriteFailure(db_.lastErrorCode()); }

  bool insert(const Table& t, qint64 rowid, const std::vector<SqlValue>& fields) {
    QStringList names, marks;
    std::vector<SqlValue> values;
    if (t.rowidColumn < 0) {
      names << QStringLiteral("rowid");
      marks << QStringLiteral("?");
      values.push_back(rowid);
    }
    for (size_t i = 0; i < fields.size(); ++i) {
      names << quoted(t.columns[int(i)].name);
      marks << QStringLiteral("?");
      values.push_back(int(i) == t.rowidColumn ? SqlValue(rowid) : fields[i]);
    }
    return db_.executeUpdate(QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
                                 .arg(quoted(t.name), names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                             values);
  }

  SqlDatabase& db_;
  WLDBSalvage::Report& report_;
  bool cannotWrite_ = false;
};

}  // namespace

WLDBSalvage::Report WLDBSalvage::copyReadableRows(const QString& damagedPath, const QString& freshPath,
                                                   const QStringList& appSchema) {
  Report report;
  removeWithSideFiles(freshPath);
  ScratchSchema scratch(freshPath + QStringLiteral("-schema"));
  QMap<QString, QStringList> wanted;  // the app's tables (lower case) and their columns
  QMap<QString, QString> statements;
  for (const QString& statement : appSchema) {
    const auto [name, shape] = scratch.shapeOf(statement);
    if (shape.isEmpty()) continue;
    wanted.insert(name, shape);
    statements.insert(name, statement);
  }
  // An entry of one of the app's tables is believed when its columns are the
  // first columns of the app's table (every upgrade adds columns at the end).
  auto believe = [&](const QString& type, const QString& name, const QString& sql) {
    if (type != QLatin1String("table") || !wanted.contains(name.toLower())) return true;
    const QStringList shape = scratch.shapeOf(sql).second;
    const QStringList& full = wanted[name.toLower()];
    if (!shape.isEmpty() && shape.size() <= full.size() && full.mid(0, shape.size()) == shape) return true;
    qCWarning(lcStore).noquote() << "salvage: the description of" << name << "is garbled; its rows go by their shape";
    return false;
  };
  int code = 0;
  const QString failure = SqlPageRecovery::recover(
      damagedPath, freshPath, kLostRows, wanted.isEmpty() ? SqlPageRecovery::SchemaCheck() : believe, &code);
  // A copy that could not be written says nothing of the damaged file: the
  // caller keeps it as it is.
  auto cannotWrite = [&](const QString& what, const QString& why) {
    report.cannotWrite = true;
    report.losses << QStringLiteral("%1 could not be written: %2").arg(what, why);
    removeWithSideFiles(freshPath);
    return report;
  };
  if (!failure.isEmpty()) {
    if (isWriteFailure(code)) return cannotWrite(QStringLiteral("the copy"), failure);
    // What the recovery wrote is one unfinished transaction: nothing.
    report.losses << QStringLiteral("the pages could not be read: %1").arg(failure);
    removeWithSideFiles(freshPath);
  }
  SqlDatabase to(freshPath);
  if (!to.open()) {
    if (isWriteFailure(to.lastErrorCode())) return cannotWrite(QStringLiteral("the new file"), to.lastErrorMessage());
    report.losses << QStringLiteral("the new file could not be opened: %1").arg(to.lastErrorMessage());
    return report;
  }
  FreshFile fresh(to, report);
  if (!to.beginTransaction() && isWriteFailure(to.lastErrorCode())) {
    const QString why = to.lastErrorMessage();
    to.close();
    return cannotWrite(QStringLiteral("the new file"), why);
  }
  fresh.mendTables(wanted, statements);
  fresh.placeLostRows();
  // A statement that could not write ends the transaction (SQLite takes it
  // back): the copy is incomplete, whatever the commit answers.
  if (fresh.cannotWrite() || !to.commit()) {
    const bool failedToWrite = fresh.cannotWrite() || isWriteFailure(to.lastErrorCode());
    const QString why = to.lastErrorMessage();
    if (to.inTransaction()) to.rollback();
    to.close();
    if (failedToWrite) return cannotWrite(QStringLiteral("the new file"), why);
    report.losses << QStringLiteral("the new file could not be written: %1").arg(why);
    return report;
  }
  fresh.count();
  to.close();
  // Closing writes the log into the file; a log left over is what did not
  // go in (the disk filled up), and the file alone is not the copy.
  if (QFileInfo(freshPath + QStringLiteral("-wal")).size() > 0)
    return cannotWrite(QStringLiteral("the new file"), QStringLiteral("its log could not be written into it"));
  // Without a single row there is nothing to go on with: the store starts anew.
  for (qint64 rows : report.rowsCopied) report.schemaRead = report.schemaRead || rows > 0;
  return report;
}
