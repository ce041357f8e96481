/*
 * Hands the given type and "qiv.guestbook" to the base helper.
 */
#include "api/ApiQivGuestbookHelper.h"

ApiQivGuestbookHelper::ApiQivGuestbookHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
