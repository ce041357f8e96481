#pragma once
#include <QString>
#include <QVariant>
#include <memory>

// One message of the feedback chat with the maker's service.
class FeedbackMessage {
 public:
  static constexpr qint64 kReply = 0;     // a reply of the service
  static constexpr qint64 kWritten = 1;   // a message the user wrote

  QString guestBookId;  // id of the feedback thread entry
  qint64 inOrOut = kReply;
  QString context;      // the message text
  QString userId;
  QString replyid;
  QString createTime;
  // Whether a message the user wrote reached the server (column send_status):
  // kSending until the answer, then kSent or kFailed. Replies and messages of
  // older stores carry none and count as sent.
  static inline const QString kSending = QStringLiteral("sending");
  static inline const QString kSent = QStringLiteral("sent");
  static inline const QString kFailed = QStringLiteral("failed");
  QString sendStatus;
  // The row of the GUESTBOOK table (0 until stored).
  qint64 rowId = 0;
  bool sendFailed() const { return sendStatus == kFailed || sendStatus == kSending; }

  // From one entry of the "replys" list (QVariantMap or QJsonObject): a
  // reply of the service.
  static std::shared_ptr<FeedbackMessage> initWithDictionary(const QVariant& dict);
  // A message with the given fields: a message the user wrote (direction 1),
  // or, when 0 is passed, a reply kept by an older feedback store. Any other
  // direction counts as the user's.
  static std::shared_ptr<FeedbackMessage> initWithGuestBookId(const QString& guestBookId, qint64 inOrOut,
                                                              const QString& userId, const QString& replyid,
                                                              const QString& context, const QString& createTime);
};

using FeedbackMessagePtr = std::shared_ptr<FeedbackMessage>;
