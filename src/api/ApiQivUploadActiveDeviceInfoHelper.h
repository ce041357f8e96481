/*
 * Passes the base a method name that starts with "biz." and differs from the class name.
 */
#pragma once
#include "api/ApiBaseHelper.h"

// The call "biz.setUserActivateInfo".
class ApiQivUploadActiveDeviceInfoHelper : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("biz.setUserActivateInfo"); }
  explicit ApiQivUploadActiveDeviceInfoHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
};
