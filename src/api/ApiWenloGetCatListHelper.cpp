/*
 * Hands the given type and "wenlo.getCatList" to the base helper.
 */
#include "api/ApiWenloGetCatListHelper.h"

ApiWenloGetCatListHelper::ApiWenloGetCatListHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
