/*
 * Passes the base class only a type and its method name, naming no answer field to copy.
 */
#pragma once
#include "api/ApiBaseHelper.h"

// The call "wenlo.getAudioTextContent".
class ApiWenloGetAudioTextContentHelper : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("wenlo.getAudioTextContent"); }
  explicit ApiWenloGetAudioTextContentHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
};
