/*
 * Names "retvalue", all lower case, to the base as answer field.
 */
#include "api/ApiQivRegisterHelper.h"

ApiQivRegisterHelper::ApiQivRegisterHelper(const QString& type) : ApiBaseHelper(type, methodName(), QStringLiteral("retvalue")) {}
