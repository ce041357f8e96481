/*
 * Hands the given type and "qiv.getObjAttrs" to the base helper.
 */
#include "api/ApiQivGetObjAttrsHelper.h"

ApiQivGetObjAttrsHelper::ApiQivGetObjAttrsHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
