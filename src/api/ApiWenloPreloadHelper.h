/*
 * Gives the base class a type and the method name, with no answer field to copy.
 */
#pragma once
#include "api/ApiBaseHelper.h"

// The call "wenlo.preload".
class ApiWenloPreloadHelper : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("wenlo.preload"); }
  explicit ApiWenloPreloadHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
};
