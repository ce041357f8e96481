#pragma once
#include "api/ApiBaseHelper.h"

// The call "qiv.isValidPassport"; copies "retvalue" of the answer into retvalue.
class ApiQivIsValidPassportHelper : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("qiv.isValidPassport"); }
  explicit ApiQivIsValidPassportHelper(const QString& type)
      : ApiBaseHelper(type, methodName(), QStringLiteral("retvalue")) {}
};
