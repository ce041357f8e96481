/*
 * Its answers are the same for every family, so they carry no session.
 */
#pragma once
#include "api/ApiBaseHelper.h"

// The call "wenlo.getAudioScenes".
class ApiQivGetAudioScenes : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("wenlo.getAudioScenes"); }
  explicit ApiQivGetAudioScenes(const QString& type) : ApiBaseHelper(type, methodName()) {}
};
