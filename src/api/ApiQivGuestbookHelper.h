/*
 * Gives the base class a type and the method name, with no answer field to copy.
 */
#pragma once
#include "api/ApiBaseHelper.h"

// The call "qiv.guestbook".
class ApiQivGuestbookHelper : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("qiv.guestbook"); }
  explicit ApiQivGuestbookHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
};
