/*
 * Passes the base class only a type and its method name, naming no answer field to copy.
 */
#pragma once
#include "api/ApiBaseHelper.h"

// The call "wenlo.getAudioInfo".
class ApiWenloGetAudioInfoHelper : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("wenlo.getAudioInfo"); }
  explicit ApiWenloGetAudioInfoHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
};
