/*
 * buildParams() blanks the token for this method, unless codeType is "bind-mobile", because it
 * opens a session.
 */
#pragma once
#include "api/ApiBaseHelper.h"

// The call "qiv.genLoginToken".
class ApiQivGenLoginTokenHelper : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("qiv.genLoginToken"); }
  explicit ApiQivGenLoginTokenHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
};
