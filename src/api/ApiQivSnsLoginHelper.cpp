/*
 * Hands the given type and "qiv.snsLogin" to the base helper.
 */
#include "api/ApiQivSnsLoginHelper.h"

ApiQivSnsLoginHelper::ApiQivSnsLoginHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
