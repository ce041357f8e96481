/*
 * Hands the given type and "wenlo.getAudioInfo" to the base helper.
 */
#include "api/ApiWenloGetAudioInfoHelper.h"

ApiWenloGetAudioInfoHelper::ApiWenloGetAudioInfoHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
