#pragma once
#include "api/ApiBaseHelper.h"

// The call "qiv.register"; copies "retvalue" of the answer into retvalue.
class ApiQivRegisterHelper : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("qiv.register"); }
  explicit ApiQivRegisterHelper(const QString& type) : ApiBaseHelper(type, methodName(), QStringLiteral("retvalue")) {}
};
