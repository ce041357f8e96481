#pragma once
#include "api/ApiBaseHelper.h"

// The call "qiv.sendMobileVerifyCode"; copies "retvalue" of the answer into retvalue.
class ApiQivSendMobileVerifyCodeHelper : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("qiv.sendMobileVerifyCode"); }
  explicit ApiQivSendMobileVerifyCodeHelper(const QString& type)
      : ApiBaseHelper(type, methodName(), QStringLiteral("retvalue")) {}
};
