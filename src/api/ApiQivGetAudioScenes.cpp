/*
 * Gives the shared request code the method name for scenes.
 */
#include "api/ApiQivGetAudioScenes.h"

ApiQivGetAudioScenes::ApiQivGetAudioScenes(const QString& type) : ApiBaseHelper(type, methodName()) {}
