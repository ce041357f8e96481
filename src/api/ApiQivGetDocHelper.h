/*
 * Documents count as Catalogue, so a change of family does not drop them.
 */
#pragma once
#include "api/ApiBaseHelper.h"

// The call "qiv.getDoc".
class ApiQivGetDocHelper : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("qiv.getDoc"); }
  explicit ApiQivGetDocHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
};
