/*
 * Gives the base class a type and the method name, with no answer field to copy.
 */
#pragma once
#include "api/ApiBaseHelper.h"

// The call "qiv.uploadKidAvatar".
class ApiQivUploadKidAvatar : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("qiv.uploadKidAvatar"); }
  explicit ApiQivUploadKidAvatar(const QString& type) : ApiBaseHelper(type, methodName()) {}
};
