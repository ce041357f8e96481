/*
 * Hands the type and "biz.setUserActivateInfo" to the base helper.
 */
#include "api/ApiQivUploadActiveDeviceInfoHelper.h"

ApiQivUploadActiveDeviceInfoHelper::ApiQivUploadActiveDeviceInfoHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
