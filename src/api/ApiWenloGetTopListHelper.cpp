/*
 * Hands the given type and "wenlo.getToplist" to the base helper.
 */
#include "api/ApiWenloGetTopListHelper.h"

ApiWenloGetTopListHelper::ApiWenloGetTopListHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
