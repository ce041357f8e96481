/*
 * Hands the given type and "qiv.uploadKidAvatar" to the base helper.
 */
#include "api/ApiQivUploadKidAvatar.h"

ApiQivUploadKidAvatar::ApiQivUploadKidAvatar(const QString& type) : ApiBaseHelper(type, methodName()) {}
