/*
 * Gives the shared request code the method name for log-in.
 */
#include "api/ApiQivGenLoginTokenHelper.h"

ApiQivGenLoginTokenHelper::ApiQivGenLoginTokenHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
