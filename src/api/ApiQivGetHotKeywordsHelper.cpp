/*
 * Gives the shared request code the method name for hot keywords.
 */
#include "api/ApiQivGetHotKeywordsHelper.h"

ApiQivGetHotKeywordsHelper::ApiQivGetHotKeywordsHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
