/*
 * Listed as Account, so replies are dropped once the family session that asked has ended.
 */
#pragma once
#include "api/ApiBaseHelper.h"

// The call "qiv.getGuestbookReplyList".
class ApiQivGetGuestbookHelper : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("qiv.getGuestbookReplyList"); }
  explicit ApiQivGetGuestbookHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
};
