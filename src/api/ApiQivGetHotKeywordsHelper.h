/*
 * The keywords count as Catalogue, so their delivery does not depend on who is signed in.
 */
#pragma once
#include "api/ApiBaseHelper.h"

// The call "qiv.getHotKeywords".
class ApiQivGetHotKeywordsHelper : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("qiv.getHotKeywords"); }
  explicit ApiQivGetHotKeywordsHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
};
