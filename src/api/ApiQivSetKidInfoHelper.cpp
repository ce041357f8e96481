/*
 * Names "retvalue" to the base helper as the answer field.
 */
#include "api/ApiQivSetKidInfoHelper.h"

ApiQivSetKidInfoHelper::ApiQivSetKidInfoHelper(const QString& type) : ApiBaseHelper(type, methodName(), QStringLiteral("retvalue")) {}
