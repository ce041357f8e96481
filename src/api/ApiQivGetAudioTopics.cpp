/*
 * Gives the shared request code the method name for topics.
 */
#include "api/ApiQivGetAudioTopics.h"

ApiQivGetAudioTopics::ApiQivGetAudioTopics(const QString& type) : ApiBaseHelper(type, methodName()) {}
