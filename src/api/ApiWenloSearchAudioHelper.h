/*
 * Passes the base class only a type and its method name, naming no answer field to copy.
 */
#pragma once
#include "api/ApiBaseHelper.h"

// The call "wenlo.searchAudio".
class ApiWenloSearchAudioHelper : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("wenlo.searchAudio"); }
  explicit ApiWenloSearchAudioHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
};
