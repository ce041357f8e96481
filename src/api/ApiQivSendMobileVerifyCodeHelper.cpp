/*
 * Gives the base the method name and the answer field "retvalue".
 */
#include "api/ApiQivSendMobileVerifyCodeHelper.h"

ApiQivSendMobileVerifyCodeHelper::ApiQivSendMobileVerifyCodeHelper(const QString& type) : ApiBaseHelper(type, methodName(), QStringLiteral("retvalue")) {}
