/*
 * Passes the base the method name "wenlo.getToplist", whose small "l" differs from the class name.
 */
#pragma once
#include "api/ApiBaseHelper.h"

// The call "wenlo.getToplist".
class ApiWenloGetTopListHelper : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("wenlo.getToplist"); }
  explicit ApiWenloGetTopListHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
};
