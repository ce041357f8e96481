/*
 * Hands the given type and "wenlo.preload" to the base helper.
 */
#include "api/ApiWenloPreloadHelper.h"

ApiWenloPreloadHelper::ApiWenloPreloadHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
