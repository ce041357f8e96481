/*
 * Gives the base class a type and the method name, with no answer field to copy.
 */
#pragma once
#include "api/ApiBaseHelper.h"

// The call "qiv.snsLogin".
class ApiQivSnsLoginHelper : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("qiv.snsLogin"); }
  explicit ApiQivSnsLoginHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
};
