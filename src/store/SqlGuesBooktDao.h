#pragma once
#include <QList>

#include "model/FeedbackMessage.h"
#include "store/SqlBaseDao.h"

// The GUESTBOOK table: the messages of the feedback chat, in stored order.
class SqlGuesBooktDao : public SqlBaseDao {
 public:
  static const QString kTable;

  QList<FeedbackMessagePtr> messageArray();
  // The messages stored under one user id ("" for none), in stored order.
  QList<FeedbackMessagePtr> messageArray(const QString& userId);
  // Gives the messages stored without any user id (NULL, as versions before
  // each family's chat was kept apart stored them) to userId.
  void adoptMessagesWithoutOwner(const QString& userId);
  bool hasMessage(const QString& replyId);
  // Stores the message and gives it its row id.
  void insertWithMessage(const FeedbackMessagePtr& message);
  void updateSendStatus(qint64 rowId, const QString& status);
  static FeedbackMessagePtr buildMessageObjectForSqlColumn(const SqlResultSet& rs);
};
