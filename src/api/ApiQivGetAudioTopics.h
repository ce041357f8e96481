/*
 * Being a Catalogue method, it is sent without a session attached to the request.
 */
#pragma once
#include "api/ApiBaseHelper.h"

// The call "wenlo.getAudioTopics".
class ApiQivGetAudioTopics : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("wenlo.getAudioTopics"); }
  explicit ApiQivGetAudioTopics(const QString& type) : ApiBaseHelper(type, methodName()) {}
};
