/*
 * Gives the shared request code the method name for documents.
 */
#include "api/ApiQivGetDocHelper.h"

ApiQivGetDocHelper::ApiQivGetDocHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
