/*
 * Passes the base the key "retValue", spelled with a capital V.
 */
#include "api/ApiQivRegDeviceHelper.h"

ApiQivRegDeviceHelper::ApiQivRegDeviceHelper(const QString& type) : ApiBaseHelper(type, methodName(), QStringLiteral("retValue")) {}
