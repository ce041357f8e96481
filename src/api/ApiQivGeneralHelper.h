#pragma once
#include "api/ApiBaseHelper.h"

// The call of any method without a class of its own (the status request,
// likes, advertisements, authors, announcements, the nickname, the phone
// binding and the study room). Answers are decoded with "retcode" only.
class ApiQivGeneralHelper : public ApiBaseHelper {
 public:
  // For "response" objects; the method name stays empty.
  explicit ApiQivGeneralHelper(const QString& type) : ApiBaseHelper(type) {}
  // For requests: the method name is msgType.
  ApiQivGeneralHelper(const QString& type, const QString& msgType) : ApiBaseHelper(type, msgType) {}
};
