/*
 * Gives the base the method name and the answer field "retvalue".
 */
#include "api/ApiQivSetDeviceKidInfoHelper.h"

ApiQivSetDeviceKidInfoHelper::ApiQivSetDeviceKidInfoHelper(const QString& type) : ApiBaseHelper(type, methodName(), QStringLiteral("retvalue")) {}
