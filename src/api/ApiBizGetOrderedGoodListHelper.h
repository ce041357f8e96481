#pragma once
#include "api/ApiBaseHelper.h"

// The call "biz.getOrderedGoodList"; copies "retvalue" of the answer into retvalue.
class ApiBizGetOrderedGoodListHelper : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("biz.getOrderedGoodList"); }
  explicit ApiBizGetOrderedGoodListHelper(const QString& type)
      : ApiBaseHelper(type, methodName(), QStringLiteral("retvalue")) {}
};
