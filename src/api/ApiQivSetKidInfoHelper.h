#pragma once
#include "api/ApiBaseHelper.h"

// The call "qiv.setKidInfo"; copies "retvalue" of the answer into retvalue.
class ApiQivSetKidInfoHelper : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("qiv.setKidInfo"); }
  explicit ApiQivSetKidInfoHelper(const QString& type)
      : ApiBaseHelper(type, methodName(), QStringLiteral("retvalue")) {}
};
