/*
 * Gives the store's tests readable Qt strings in failure messages and a fixture that resets the
 * shared database manager around each test. The static helpers work on whichever connection they
 * are handed, so tests with another fixture call them as well.
 */
#pragma once
#include <QFile>
#include <QString>
#include <QStringList>
#include <ostream>

#include "TestHome.h"
#include "platform/sql/SqlDatabase.h"
#include "store/WLDBManager.h"

// GoogleTest finds these overloads through argument-dependent lookup, so they have to stay in the
// global namespace beside QString.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << "[" << l.join(" | ").toStdString() << "]"; }

// A fresh home and a fresh database manager for each test.
class DbTest : public HomeTest {
 protected:
  void SetUp() override { WLDBManager::resetShareInstance(); }
  // The script folder is static state, so one set by a test would otherwise carry over into the
  // next.
  void TearDown() override {
    WLDBManager::resetShareInstance();
    WLDBManager::setScriptFolder(QString());
  }

 public:
  // "name type default pk" of each column, in table order.
  static QStringList columnsOf(SqlDatabase& db, const QString& table) {
    QStringList out;
    SqlResultSet rs = db.executeQuery(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    while (rs.next()) {
      // A key column declared "id BIGINT" reads "id BIGINT - 1"; the dash means no default.
      out << QStringLiteral("%1 %2 %3 %4")
                 .arg(rs.stringForColumn("name"), rs.stringForColumn("type"),
                      rs.columnIsNull("dflt_value") ? QStringLiteral("-") : rs.stringForColumn("dflt_value"))
                 .arg(rs.intForColumn("pk"));
    }
    return out;
  }

  static QStringList tablesOf(SqlDatabase& db) {
    QStringList out;
    SqlResultSet rs = db.executeQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"));
    while (rs.next()) out << rs.stringForColumnIndex(0);
    return out;
  }

  static qint64 scalar(SqlDatabase& db, const QString& sql) {
    SqlResultSet rs = db.executeQuery(sql);
    // -999 keeps a query without a row apart from a real count of 0.
    return rs.next() ? rs.longLongIntForColumnIndex(0) : -999;
  }

  static QString scalarText(SqlDatabase& db, const QString& sql) {
    SqlResultSet rs = db.executeQuery(sql);
    return rs.next() ? rs.stringForColumnIndex(0) : QStringLiteral("<no row>");
  }

  static QString resourceScript(int n) {
    QFile f(QStringLiteral(":/sql/%1.sql").arg(n));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
};
