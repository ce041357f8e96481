#pragma once
#include "api/ApiBaseHelper.h"

// The call "qiv.getMemberBasicInfo". Decoding a successful answer also stores
// the signed-in member's account fields, the child's profile, the download
// level and the count of new notices in the user defaults and writes them out.
// An answer whose "retcode" is missing or not 0 stores nothing, so a server
// error never signs the user half out. An answer to a call of another account
// (one asked before a log-out or a change of account) is nothing to decode:
// it answers 2 and stores nothing.
class ApiQivGetMemberBasicInfoHelper : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("qiv.getMemberBasicInfo"); }
  explicit ApiQivGetMemberBasicInfoHelper(const QString& type);

  int checkHttpResponse() override;

  // Stores the fields of one answer object (the rules of the account, child,
  // level and notice keys).
  static void storeMemberFields(const QVariantMap& answer);
};
