/*
 * Exercises the SQLite wrapper on a real file: bound values, error state, cached statements, and
 * writing through a plain connection and a queue side by side. Each test starts with one open,
 * caching connection and an empty table T in its own temporary folder. The queue tests open the
 * same path a second time and count the rows through the first connection, so they see only what
 * was really committed.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <thread>
#include <vector>

#include "DbTestSupport.h"
#include "platform/sql/SqlDatabase.h"
#include "platform/sql/SqlDatabaseQueue.h"

namespace {

class SqlWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.path() + "/t.db";
    db = std::make_unique<SqlDatabase>(path);
    ASSERT_TRUE(db->open());
    db->setShouldCacheStatements(true);
    ASSERT_TRUE(db->executeStatements("CREATE TABLE T (id BIGINT, name TEXT, score REAL, data BLOB, PRIMARY KEY(id));"));
  }
  // Members are destroyed in reverse order, so the connection closes before the folder with its
  // file is removed; keep dir declared ahead of db.
  QTemporaryDir dir;
  QString path;
  std::unique_ptr<SqlDatabase> db;
};

}  // namespace

TEST_F(SqlWrapperTest, PositionalParametersRoundTripEveryKind) {
  // This is 2^53 + 1, which a double cannot hold: a detour through one would give back
  // 9007199254740992.
  const qint64 big = 9007199254740993LL;
  // The quote in the name would end a literal if it were spliced into the SQL. The blob needs its
  // explicit length 2 because it begins with a zero byte.
  ASSERT_TRUE(db->executeUpdate("INSERT INTO T VALUES (?, ?, ?, ?)", {big, QStringLiteral("小熊'; DROP TABLE T;--"), 2.5,
                                                                      QByteArray("\x00\x01", 2)}));
  ASSERT_TRUE(db->executeUpdate("INSERT INTO T VALUES (?, ?, ?, ?)", {2, QString(), 0.0f, nullptr}));
  SqlResultSet rs = db->executeQuery("SELECT * FROM T WHERE id = ?", {big});
  ASSERT_TRUE(rs.next());
  EXPECT_EQ(rs.longLongIntForColumn("id"), big);
  EXPECT_EQ(rs.stringForColumn("name"), QStringLiteral("小熊'; DROP TABLE T;--"));
  EXPECT_DOUBLE_EQ(rs.doubleForColumn("score"), 2.5);
  EXPECT_FALSE(rs.columnIsNull("data"));
  EXPECT_FALSE(rs.hasColumn("nothing"));
  EXPECT_TRUE(rs.stringForColumn("nothing").isNull());
  EXPECT_FALSE(rs.next());
  rs.close();
  SqlResultSet rs2 = db->executeQuery("SELECT name, data FROM T WHERE id = ?", {2});
  ASSERT_TRUE(rs2.next());
  EXPECT_TRUE(rs2.columnIsNull("name"));  // a missing text is stored as NULL
  EXPECT_TRUE(rs2.stringForColumn("name").isNull());
  EXPECT_TRUE(rs2.columnIsNull("data"));
}

TEST_F(SqlWrapperTest, FailuresAreValuesAndTheNextStatementClearsThem) {
  EXPECT_FALSE(db->executeUpdate("INSERT INTO T (id) VALUES (?)", {1, 2}));  // too many parameters
  EXPECT_TRUE(db->hadError());
  // Id 1 is still free here, which also shows that the refused call above stored nothing.
  EXPECT_TRUE(db->executeUpdate("INSERT INTO T (id) VALUES (?)", {1}));
  EXPECT_FALSE(db->hadError());
  EXPECT_FALSE(db->executeUpdate("INSERT INTO T (id) VALUES (?)", {1}));  // key taken
  EXPECT_EQ(db->lastErrorCode(), 19);  // SQLITE_CONSTRAINT
  EXPECT_FALSE(db->lastErrorMessage().isEmpty());
  SqlResultSet bad = db->executeQuery("SELECT * FROM NOPE");
  EXPECT_FALSE(bad.isValid());
  EXPECT_FALSE(bad.next());
  EXPECT_TRUE(db->hadError());
  SqlDatabase closed(dir.path() + "/never-opened.db");
  EXPECT_FALSE(closed.executeUpdate("SELECT 1"));
  EXPECT_TRUE(closed.hadError());
}

TEST_F(SqlWrapperTest, CachedStatementServesNestedResultsOfTheSameText) {
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(db->executeUpdate("INSERT INTO T (id, name) VALUES (?, ?)", {i, QString::number(i)}));
  const QString sql = "SELECT id FROM T WHERE id >= ? ORDER BY id";
  int pairs = 0;
  SqlResultSet outer = db->executeQuery(sql, {1});
  while (outer.next()) {
    // The inner query runs the same text while the outer result is half read. If both stepped one
    // prepared statement, the new binding would disturb the outer loop. Starting at 1, 2 and 3,
    // the inner loops yield 3, 2 and 1 rows.
    SqlResultSet inner = db->executeQuery(sql, {outer.longLongIntForColumnIndex(0)});
    while (inner.next()) ++pairs;
  }
  EXPECT_EQ(pairs, 3 + 2 + 1);
  outer.close();
  // Switching the cache off while a cached statement is in use keeps that
  // result readable to its end.
  SqlResultSet open = db->executeQuery(sql, {1});
  ASSERT_TRUE(open.next());
  db->setShouldCacheStatements(false);
  int rest = 0;
  while (open.next()) ++rest;
  // One of the three rows was read before the cache was switched off.
  EXPECT_EQ(rest, 2);
  open.close();
  db->setShouldCacheStatements(true);
  // Re-running the cached text gives fresh bindings each time.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(DbTest::scalarText(*db, "SELECT name FROM T WHERE id = " + QString::number(i)), QString::number(i));
}

TEST_F(SqlWrapperTest, QueueTransactionCommitsOrRollsBackAsAWhole) {
  SqlDatabaseQueue queue(path);
  EXPECT_TRUE(queue.inTransaction([](SqlDatabase& q, bool*) {
    q.executeUpdate("INSERT INTO T (id) VALUES (1)");
    q.executeUpdate("INSERT INTO T (id) VALUES (2)");
  }));
  EXPECT_FALSE(queue.inTransaction([](SqlDatabase& q, bool* rollback) {
    q.executeUpdate("INSERT INTO T (id) VALUES (3)");
    // A constraint failure undoes only its own statement in SQLite, so id 3 would stay without the
    // flag. Setting it takes back both, and the count remains 2.
    if (!q.executeUpdate("INSERT INTO T (id) VALUES (1)")) *rollback = true;
  }));
  EXPECT_EQ(DbTest::scalar(*db, "SELECT count(*) FROM T"), 2);  // seen through the other connection
}

TEST_F(SqlWrapperTest, TwoConnectionsWriteTheSameFileFromManyThreadsWithoutErrors) {
  SqlDatabaseQueue queue(path);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        // Each thread has its own range, such as 1000 to 1099 for thread 1, so no insert can fail
        // on a taken key and a counted failure points to the concurrent access.
        const qint64 id = t * 1000 + i;
        if (t % 2 == 0) {
          // Threads 0 and 2 share this connection, so each holds its lock until the insert and its
          // result are done.
          auto lock = db->lock();
          if (!db->executeUpdate("INSERT INTO T (id, name) VALUES (?, ?)", {id, QStringLiteral("x")})) ++failures;
        } else {
          const bool ok = queue.inTransaction([&](SqlDatabase& q, bool* rollback) {
            // The flag makes inTransaction answer false, which is how a failed insert reaches the
            // counter below.
            if (!q.executeUpdate("INSERT INTO T (id, name) VALUES (?, ?)", {id, QStringLiteral("y")})) *rollback = true;
          });
          if (!ok) ++failures;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(DbTest::scalar(*db, "SELECT count(*) FROM T"), 400);
}
