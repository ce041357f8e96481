// The stand-in server's feedback and announcement methods.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QThread>

#include "CoreMethods.h"
#include "SandboxServer.h"

namespace {
// The method and the XML method get the same name, as in a call whose name carries no routing
// suffix. The result goes straight to dispatch(), so these tests never start the server.
SandboxCall callOf(const QString& method, const QVariantMap& params) {
  SandboxCall c;
  c.method = method;
  c.xmlMethod = method;
  c.params = params;
  return c;
}
// Local time to the second, in the text form that follows a name in "need"; a negative argument
// gives a time in the past.
QString at(qint64 secondsFromNow) {
  return QDateTime::currentDateTime().addSecs(secondsFromNow).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
}  // namespace

TEST(MessageMethodsTest, GuestbookRepliesPerCallerAfterTheDelay) {
  SandboxServer server;
  // The first query below must run within these 400 ms, and the 500 ms sleep then passes the delay
  // with 100 ms to spare.
  server.setValue(QStringLiteral("guestbook.replyDelayMs"), 400);
  const QVariantMap deviceA{{"device_id", "A"}}, deviceB{{"device_id", "B"}};
  // The same device id as deviceA, so only the token can make the empty list for the member
  // further down.
  const QVariantMap member{{"token", SandboxDemo::kToken}, {"device_id", "A"}};
  QVariantMap sent = deviceA;
  sent.insert("message", QStringLiteral("你好"));
  EXPECT_EQ(server.dispatch(callOf("qiv.guestbook", sent)).value("retcode").toInt(), 0);
  QVariantMap empty = deviceA;
  // Blanks alone count as no message. The single reply expected later also shows that this refused
  // message got none.
  empty.insert("message", QStringLiteral("  "));
  EXPECT_NE(server.dispatch(callOf("qiv.guestbook", empty)).value("retcode").toInt(), 0);
  // Not due yet.
  EXPECT_TRUE(server.dispatch(callOf("qiv.getGuestbookReplyList", deviceA)).value("replys").toList().isEmpty());
  QThread::msleep(500);
  const QVariantList replies = server.dispatch(callOf("qiv.getGuestbookReplyList", deviceA)).value("replys").toList();
  ASSERT_EQ(replies.size(), 1);
  const QVariantMap r = replies[0].toMap();
  for (const char* key : {"guestbook_id", "reply_content", "user_id", "reply_id", "create_ts"})
    EXPECT_FALSE(r.value(key).toString().isEmpty()) << key;
  EXPECT_TRUE(r.value("reply_content").toString().contains(QStringLiteral("你好")));
  EXPECT_TRUE(r.value("reply_content").toString().contains(QStringLiteral("http://")));
  // Another device and the signed-in member have their own conversations.
  EXPECT_TRUE(server.dispatch(callOf("qiv.getGuestbookReplyList", deviceB)).value("replys").toList().isEmpty());
  EXPECT_TRUE(server.dispatch(callOf("qiv.getGuestbookReplyList", member)).value("replys").toList().isEmpty());

  // The status counts: unread replies after the feedback read time.
  auto counts = [&](const QString& need) {
    // A fresh copy for each count, so the "need" of one call does not reach the next.
    QVariantMap p = deviceA;
    p.insert("need", need);
    return server.dispatch(callOf("qiv.checkNewCount", p)).value("result").toMap();
  };
  // With no read time the reply is unread. A read time a minute ahead covers it and gives 0; one
  // an hour back lies before it and gives 1 again.
  EXPECT_EQ(counts("checkvip_announcement_notification_feedback").value("feedback_count").toInt(), 1);
  EXPECT_EQ(counts("checkvip_announcement_notification_feedback," + at(60)).value("feedback_count").toInt(), 0);
  EXPECT_EQ(counts("checkvip_announcement_notification_feedback," + at(-3600)).value("feedback_count").toInt(), 1);
}

TEST(MessageMethodsTest, AnnouncementsPageAndCountAfterTheReadTime) {
  SandboxServer server;
  auto page = [&](int n, int size) {
    return server.dispatch(callOf("qiv.getAnnouncementList", {{"page", QString::number(n)}, {"pagesize", QString::number(size)}}))
        .value("announcements")
        .toList();
  };
  const QVariantList first = page(1, 20);
  ASSERT_EQ(first.size(), 20);
  // 20 and 3 make 23 announcements, so the third page is past the end and comes back as an empty
  // list, not as an error.
  EXPECT_EQ(page(2, 20).size(), 3);
  EXPECT_TRUE(page(3, 20).isEmpty());
  EXPECT_EQ(page(1, 1).size(), 1);
  // One of each kind first: a text, a web address, an activity address.
  EXPECT_TRUE(first[0].toMap().value("message").toString().contains("\r\n"));
  // Both kinds of address are web addresses; the '&' at the end is what tells an activity address
  // from a plain one.
  EXPECT_FALSE(first[1].toMap().value("message").toString().endsWith('&'));
  EXPECT_TRUE(first[1].toMap().value("message").toString().startsWith("http://"));
  EXPECT_TRUE(first[2].toMap().value("message").toString().endsWith('&'));
  auto count = [&](const QString& need) {
    return server.dispatch(callOf("qiv.checkNewCount", {{"need", need}})).value("result").toMap().value("announcement_count").toInt();
  };
  EXPECT_EQ(count("checkvip_announcement_notification_feedback"), 2);
  // The read time stands right after the name it belongs to, before the next underscore. Two hours
  // back leaves one of the two unread, so the other is older than that; ten seconds ahead leaves
  // none.
  EXPECT_EQ(count("checkvip_announcement," + at(-2 * 3600) + "_notification_feedback"), 1);
  EXPECT_EQ(count("checkvip_announcement," + at(10) + "_notification_feedback"), 0);
  // Changed on the live server object: the list and the count must both follow at the next call.
  server.setValue(QStringLiteral("announcements.count"), 0);
  EXPECT_TRUE(page(1, 20).isEmpty());
  EXPECT_EQ(count("checkvip_announcement_notification_feedback"), 0);
}
