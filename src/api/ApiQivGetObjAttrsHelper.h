/*
 * Passes the base class only a type and its method name, naming no answer field to copy.
 */
#pragma once
#include "api/ApiBaseHelper.h"

// The call "qiv.getObjAttrs".
class ApiQivGetObjAttrsHelper : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("qiv.getObjAttrs"); }
  explicit ApiQivGetObjAttrsHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
};
