#pragma once
#include "api/ApiBaseHelper.h"

// The call "qiv.setDeviceKidInfo"; copies "retvalue" of the answer into retvalue.
class ApiQivSetDeviceKidInfoHelper : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("qiv.setDeviceKidInfo"); }
  explicit ApiQivSetDeviceKidInfoHelper(const QString& type)
      : ApiBaseHelper(type, methodName(), QStringLiteral("retvalue")) {}
};
