#pragma once
#include "api/ApiBaseHelper.h"

// The call "wenlo.getAudioList". Two lists of the scene editor share the
// method and are told apart by a suffix of the XML-RPC method name, by which
// their answers are routed back; the payload always names the method itself.
class ApiWenloGetAudioListHelper : public ApiBaseHelper {
 public:
  static QString methodName() { return QStringLiteral("wenlo.getAudioList"); }
  explicit ApiWenloGetAudioListHelper(const QString& type) : ApiBaseHelper(type, methodName()) {}
  // Always a "request": list type -1 is routed as
  // "wenlo.getAudioList.sameage-play", -2 as
  // "wenlo.getAudioList.byscene-most-select", any other as the plain name.
  static ApiWenloGetAudioListHelper initWithListType(int listType) {
    ApiWenloGetAudioListHelper helper(kRequestType);
    if (listType == -1)
      helper.setMsgtype(QStringLiteral("wenlo.getAudioList.sameage-play"));
    else if (listType == -2)
      helper.setMsgtype(QStringLiteral("wenlo.getAudioList.byscene-most-select"));
    return helper;
  }
};
