// The stand-in server's study room: books by code, rooms that only their
// owner changes, credits once per book and room, counts and ranks.
#include <gtest/gtest.h>

#include "CoreMethods.h"
#include "SandboxServer.h"

namespace {
// Hands a call straight to the server's dispatch, with no network in between. The token is put in
// last, so it replaces a "token" already in the parameters; a test that wants to be logged out
// passes an empty one.
QVariantMap call(SandboxServer& server, const QString& method, const QVariantMap& params,
                 const QString& token = SandboxDemo::kToken) {
  SandboxCall c;
  c.method = method;
  c.params = params;
  c.params.insert("token", token);
  return server.dispatch(c);
}
// A missing "retcode" also reads as 0, the value of success, so tests that expect 0 do well to
// check a further field too.
int retcode(const QVariantMap& answer) { return answer.value("retcode").toInt(); }
}  // namespace

// Looks up one code per row; the first three differ in length and form and must all find a book.
TEST(StudyMethods, BooksByTheirCodes) {
  SandboxServer server;
  const struct {
    const char* isbn;
    int retcode;
    // The value -1 marks a row whose code finds no book, so there are no book fields to compare.
    int childStatus;
  } cases[] = {{"9787530100004", 0, 0}, {"23010390", 0, 0}, {"7531001346239", 0, 0},
               {"9787620200003", 0, 1}, {"9787999999997", 999, -1}, {"", 10002, -1}};
  for (const auto& c : cases) {
    const QVariantMap answer = call(server, "book.getBookByIsbn", {{"isbn", c.isbn}});
    EXPECT_EQ(retcode(answer), c.retcode) << c.isbn;
    if (c.childStatus < 0) continue;
    const QVariantMap book = answer.value("book").toMap();
    EXPECT_EQ(book.value("suit_child_status").toInt(), c.childStatus);
    // The answer repeats the code exactly as it was sent, whichever form it had.
    EXPECT_EQ(book.value("book_isbn_dd").toString(), c.isbn);
    EXPECT_TRUE(book.value("book_link").toString().endsWith(".html"));
  }
}

// The steps share one server and build on each other: each expected code depends on what the calls
// before it left in the room, so their order matters.
TEST(StudyMethods, AddingAndRemovingChangeOnlyTheOwnersRoom) {
  SandboxServer server;
  const auto count = [&](const QString& uid) {
    return call(server, "book.getScanBookListByUid", {{"uid", uid}}).value("book_counts").toInt();
  };
  ASSERT_EQ(count("10001"), 23);
  const QVariantMap first = call(server, "book.addBookIntoBookRoom", {{"uid", "10001"}, {"book_id", "3018"}, {"from", "scan"}});
  EXPECT_EQ(retcode(first), 0);
  EXPECT_EQ(first.value("credit_num").toInt(), 1);
  EXPECT_EQ(count("10001"), 24);
  // The book is already in the room, which is refused with its own code and not taken as a quiet
  // success.
  EXPECT_EQ(retcode(call(server, "book.addBookIntoBookRoom", {{"uid", "10001"}, {"book_id", "3018"}})), 30001);
  EXPECT_EQ(retcode(call(server, "book.addBookIntoBookRoom", {{"uid", "10001"}, {"book_id", "3041"}})), 30003);
  // The default token belongs to 10001, so naming 10002 as the owner is refused. The next call
  // shows the same code for an empty token.
  EXPECT_EQ(retcode(call(server, "book.addBookIntoBookRoom", {{"uid", "10002"}, {"book_id", "3019"}})), 20001);
  EXPECT_EQ(retcode(call(server, "book.addBookIntoBookRoom", {{"uid", "10001"}, {"book_id", "3019"}}, "")), 20001);
  EXPECT_EQ(retcode(call(server, "book.delBookFromBookRoom", {{"uid", "10001"}, {"book_id", "3018"}})), 0);
  // Removing is not repeatable either: the first call took the book out, so the second finds
  // nothing to remove.
  EXPECT_EQ(retcode(call(server, "book.delBookFromBookRoom", {{"uid", "10001"}, {"book_id", "3018"}})), 30004);
  // Added again: in the room, but no second credit.
  const QVariantMap again = call(server, "book.addBookIntoBookRoom", {{"uid", "10001"}, {"book_id", "3018"}});
  EXPECT_EQ(retcode(again), 0);
  EXPECT_EQ(again.value("credit_num").toInt(), 0);
  // The newest book comes first in the room.
  const QVariantList books = call(server, "book.getScanBookListByUid", {{"uid", "10001"}, {"page", "1"}, {"pageSize", "20"}})
                                 .value("books").toList();
  // The room holds 23 + 1 - 1 + 1 = 24 books by now, so a full page of 20 also shows that the page
  // size is kept.
  ASSERT_EQ(books.size(), 20);
  EXPECT_EQ(books[0].toMap().value("book_id").toString(), "3018");
}

TEST(StudyMethods, RoomListsAndRanks) {
  SandboxServer server;
  const QVariantMap byCount = call(server, "book.getBookRoomsOfScan", {{"page", "1"}, {"pageSize", "20"}, {"order_str", "counts"}});
  // The total covers the rooms of all pages, not just this one: 38 rooms in pages of 20 leave 38 -
  // 20 = 18 for page 2, as checked further down.
  EXPECT_EQ(byCount.value("counts").toInt(), 38);
  const QVariantList rooms = byCount.value("bookRooms").toList();
  ASSERT_EQ(rooms.size(), 20);
  // Neighbours may be equal, since two rooms can hold the same number of books.
  for (int i = 1; i < rooms.size(); ++i)
    EXPECT_GE(rooms[i - 1].toMap().value("book_counts").toInt(), rooms[i].toMap().value("book_counts").toInt());
  // The rank of a room is its place in that order; an empty room has none.
  for (int i = 0; i < 5; ++i) {
    const QString uid = rooms[i].toMap().value("uid").toString();
    EXPECT_EQ(call(server, "book.getScanBookListByUid", {{"uid", uid}}).value("book_rank").toInt(), i + 1) << uid.toStdString();
  }
  EXPECT_EQ(call(server, "book.getScanBookListByUid", {{"uid", "10008"}}).value("book_rank").toInt(), 0);
  // The last page of the recently active rooms, and the old key of the page size.
  EXPECT_EQ(call(server, "book.getBookRoomsOfScan", {{"page", "2"}, {"pageSize", "20"}}).value("bookRooms").toList().size(), 18);
  EXPECT_EQ(call(server, "book.getBookRoomsOfScan", {{"page", "1"}, {"pagesize", "5"}}).value("bookRooms").toList().size(), 5);
  // A switch on the server that empties the room list, to test the answer a client gets when there
  // are no rooms.
  server.setValue("study.noRooms", true);
  EXPECT_TRUE(call(server, "book.getBookRoomsOfScan", {{"page", "1"}}).value("bookRooms").toList().isEmpty());
}

// Two families can take turns at one device: each logs in with its own phone
// number, and its token changes its own room only.
TEST(StudyMethods, EachFamilyLogsInAndChangesOnlyItsOwnRoom) {
  SandboxServer server;
  const struct {
    const char* mobile;
    const char* uid;
    const char* other;
  } families[] = {{"13800138000", "10001", "10002"}, {"13800138001", "10002", "10001"}};
  // Both rounds use the same server, so what the first family did is still there when the second
  // logs in.
  for (const auto& f : families) {
    SCOPED_TRACE(f.mobile);
    // The login itself is sent with an empty token, as the caller has none yet.
    const QVariantMap login = call(server, "qiv.genLoginToken", {{"username", f.mobile}, {"password", "wenlo123"}}, "");
    ASSERT_EQ(login.value("user_id").toString(), f.uid) << login.value("message").toString().toStdString();
    const QString token = login.value("token").toString();
    ASSERT_FALSE(token.isEmpty());
    // No uid is sent here: the server has to work out the member from the token.
    const QVariantMap member = call(server, "qiv.getMemberBasicInfo", {{"need", "baby"}}, token);
    EXPECT_EQ(member.value("user_id").toString(), f.uid);
    // Both families add the same book. The second success shows that a book in one room does not
    // block it in another.
    EXPECT_EQ(retcode(call(server, "book.addBookIntoBookRoom", {{"uid", f.uid}, {"book_id", "3018"}}, token)), 0);
    EXPECT_EQ(retcode(call(server, "book.addBookIntoBookRoom", {{"uid", f.other}, {"book_id", "3001"}}, token)), 20001);
  }
  // A failed login shows as user id 0, which is also what a missing field reads as.
  EXPECT_EQ(call(server, "qiv.genLoginToken", {{"username", "13800138001"}, {"password", "wrong"}}, "").value("user_id").toInt(), 0);
}
