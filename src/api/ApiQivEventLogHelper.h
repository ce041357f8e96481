/*
 * Its method is listed as Catalogue, so answers arrive even after a change of family.
 */
#pragma once
#include "api/ApiBaseHelper.h"

// The call "qiv.eventLog".
class ApiQivEventLogHelper : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("qiv.eventLog"); }
  explicit ApiQivEventLogHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
};
