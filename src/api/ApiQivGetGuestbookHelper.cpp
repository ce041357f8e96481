/*
 * Gives the shared request code the method name for guestbook replies.
 */
#include "api/ApiQivGetGuestbookHelper.h"

ApiQivGetGuestbookHelper::ApiQivGetGuestbookHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
