/*
 * Ties the shared request code to one method and its "retvalue" field.
 */
#include "api/ApiBizGetOrderedGoodListHelper.h"

ApiBizGetOrderedGoodListHelper::ApiBizGetOrderedGoodListHelper(const QString& type) : ApiBaseHelper(type, methodName(), QStringLiteral("retvalue")) {}
