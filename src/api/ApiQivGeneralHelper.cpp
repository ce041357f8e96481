/*
 * Passes the type, and a method name if given, to the base class.
 */
#include "api/ApiQivGeneralHelper.h"

ApiQivGeneralHelper::ApiQivGeneralHelper(const QString& type) : ApiBaseHelper(type) {}

ApiQivGeneralHelper::ApiQivGeneralHelper(const QString& type, const QString& msgType)
    : ApiBaseHelper(type, msgType) {}
