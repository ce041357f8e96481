/*
 * Gives the shared request code the method name for usage logging.
 */
#include "api/ApiQivEventLogHelper.h"

ApiQivEventLogHelper::ApiQivEventLogHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
