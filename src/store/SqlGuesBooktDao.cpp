/*
 * Stores the messages of the feedback chat and reads them back in row id order. insertWithMessage
 * writes the new row id into the message object, and that id is what updateSendStatus later needs
 * to find the row. The owner column knows two empty states: NULL for a row stored without an
 * owner, and an empty text; reading by user treats them alike, while adoptMessagesWithoutOwner
 * changes NULL rows alone.
 */
#include "store/SqlGuesBooktDao.h"

#include "model/ServerValue.h"

const QString SqlGuesBooktDao::kTable = QStringLiteral("GUESTBOOK");

FeedbackMessagePtr SqlGuesBooktDao::buildMessageObjectForSqlColumn(const SqlResultSet& rs) {
  auto m = std::make_shared<FeedbackMessage>();
  m->guestBookId = rs.stringForColumn("guestbook");
  m->inOrOut = ServerValue::integerValue(rs.stringForColumn("in_or_out"));
  m->context = rs.stringForColumn("content");
  m->userId = rs.stringForColumn("user_id");
  m->replyid = rs.stringForColumn("reply_id");
  m->createTime = rs.stringForColumn("create_time_stamp");
  m->sendStatus = rs.stringForColumn("send_status");
  m->rowId = rs.longLongIntForColumn("id");
  return m;
}

QList<FeedbackMessagePtr> SqlGuesBooktDao::messageArray() {
  static const QString sql = SQL("SELECT * FROM %@ ORDER BY id", kTable);
  auto lock = conn().lock();
  SqlResultSet rs = conn().executeQuery(sql);
  QList<FeedbackMessagePtr> out;
  while (rs.next()) out.append(buildMessageObjectForSqlColumn(rs));
  rs.close();
  logIfError(conn());
  return out;
}

QList<FeedbackMessagePtr> SqlGuesBooktDao::messageArray(const QString& userId) {
  // IFNULL turns a missing owner into an empty text, since a plain comparison with NULL matches
  // nothing.
  static const QString sql = SQL("SELECT * FROM %@ WHERE IFNULL(user_id, '') = ? ORDER BY id", kTable);
  auto lock = conn().lock();
  // Nobody's messages are stored under an empty text (a null one would be bound as NULL).
  SqlResultSet rs = conn().executeQuery(sql, {userId.isNull() ? QStringLiteral("") : userId});
  QList<FeedbackMessagePtr> out;
  while (rs.next()) out.append(buildMessageObjectForSqlColumn(rs));
  rs.close();
  logIfError(conn());
  return out;
}

void SqlGuesBooktDao::adoptMessagesWithoutOwner(const QString& userId) {
  static const QString sql = SQL("UPDATE %@ SET user_id = ? WHERE user_id IS NULL", kTable);
  auto lock = conn().lock();
  // Binding a null text would write NULL again and leave the rows without an owner.
  conn().executeUpdate(sql, {userId.isNull() ? QStringLiteral("") : userId});
  logIfError(conn());
}

bool SqlGuesBooktDao::hasMessage(const QString& replyId) {
  // A null replyId is bound as NULL and equals nothing, so the answer is then false even if rows
  // without a reply id exist.
  static const QString sql = SQL("SELECT count(reply_id) FROM %@ WHERE reply_id = ?", kTable);
  auto lock = conn().lock();
  SqlResultSet rs = conn().executeQuery(sql, {replyId});
  return rs.next() && rs.intForColumnIndex(0) > 0;
}

void SqlGuesBooktDao::insertWithMessage(const FeedbackMessagePtr& m) {
  static const QString sql = SQL(
      "INSERT INTO %@ (guestbook, in_or_out, content, user_id, reply_id, create_time_stamp, send_status) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      kTable);
  if (!m) return;
  auto lock = conn().lock();
  // An empty status is stored as NULL, not as an empty text.
  const QString status = m->sendStatus.isEmpty() ? QString() : m->sendStatus;
  // The row id is fetched under the same lock, before another insert on this connection can
  // replace it. If the insert fails, rowId keeps its former value.
  if (conn().executeUpdate(sql, {m->guestBookId, m->inOrOut, m->context, m->userId, m->replyid, m->createTime, status}))
    m->rowId = conn().lastInsertRowId();
  logIfError(conn());
}

void SqlGuesBooktDao::updateSendStatus(qint64 rowId, const QString& status) {
  static const QString sql = SQL("UPDATE %@ SET send_status = ? WHERE id = ?", kTable);
  auto lock = conn().lock();
  conn().executeUpdate(sql, {status, rowId});
  logIfError(conn());
}
