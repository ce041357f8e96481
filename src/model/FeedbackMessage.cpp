/*
 * Builds feedback messages from a server entry or from given fields. Both ways leave sendStatus
 * null and rowId 0, so a new message does not count as failed until its status is set.
 */
#include "model/FeedbackMessage.h"

#include "model/ServerValue.h"

std::shared_ptr<FeedbackMessage> FeedbackMessage::initWithDictionary(const QVariant& dict) {
  auto m = std::make_shared<FeedbackMessage>();
  const QVariantMap d = ServerValue::map(dict);
  auto text = [&d](const char* key) { return ServerValue::text(d.value(QLatin1String(key))); };
  m->guestBookId = text("guestbook_id");
  m->context = text("reply_content");
  m->userId = text("user_id");
  m->replyid = text("reply_id");
  m->createTime = text("create_ts");
  m->inOrOut = kReply;
  return m;
}

std::shared_ptr<FeedbackMessage> FeedbackMessage::initWithGuestBookId(const QString& guestBookId, qint64 inOrOut,
                                                                      const QString& userId, const QString& replyid,
                                                                      const QString& context,
                                                                      const QString& createTime) {
  auto m = std::make_shared<FeedbackMessage>();
  m->guestBookId = guestBookId;
  // A passed 5 becomes 1, so the record starts with one of the two constants and later comparisons
  // need no third case.
  m->inOrOut = inOrOut == kReply ? kReply : kWritten;
  m->userId = userId;
  m->replyid = replyid;
  m->context = context;
  m->createTime = createTime;
  return m;
}
