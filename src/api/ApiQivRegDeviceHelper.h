#pragma once
#include "api/ApiBaseHelper.h"

// The call "qiv.regDevice"; copies "retValue" of the answer into retvalue.
class ApiQivRegDeviceHelper : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("qiv.regDevice"); }
  explicit ApiQivRegDeviceHelper(const QString& type) : ApiBaseHelper(type, methodName(), QStringLiteral("retValue")) {}
};
