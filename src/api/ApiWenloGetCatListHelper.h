/*
 * Gives the base class a type and the method name, with no answer field to copy.
 */
#pragma once
#include "api/ApiBaseHelper.h"

// The call "wenlo.getCatList".
class ApiWenloGetCatListHelper : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("wenlo.getCatList"); }
  explicit ApiWenloGetCatListHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
};
