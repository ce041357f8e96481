/*
 * Hands the given type and "wenlo.getAudioTextContent" to the base helper.
 */
#include "api/ApiWenloGetAudioTextContentHelper.h"

ApiWenloGetAudioTextContentHelper::ApiWenloGetAudioTextContentHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
