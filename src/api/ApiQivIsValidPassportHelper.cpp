/*
 * Names "retvalue" to the base helper as the answer field.
 */
#include "api/ApiQivIsValidPassportHelper.h"

ApiQivIsValidPassportHelper::ApiQivIsValidPassportHelper(const QString& type) : ApiBaseHelper(type, methodName(), QStringLiteral("retvalue")) {}
