/*
 * Hands the given type and "wenlo.searchAudio" to the base helper.
 */
#include "api/ApiWenloSearchAudioHelper.h"

ApiWenloSearchAudioHelper::ApiWenloSearchAudioHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
