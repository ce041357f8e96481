/*
 * Builds the list call and, for list types -1 and -2, replaces the message type of the request
 * helper before returning it by value.
 */
#include "api/ApiWenloGetAudioListHelper.h"

ApiWenloGetAudioListHelper::ApiWenloGetAudioListHelper(const QString& type)
    : ApiBaseHelper(type, methodName()) {}

ApiWenloGetAudioListHelper ApiWenloGetAudioListHelper::initWithListType(int listType) {
  ApiWenloGetAudioListHelper helper(kRequestType);
  if (listType == -1)
    helper.setMsgtype(QStringLiteral("wenlo.getAudioList.sameage-play"));
  else if (listType == -2)
    helper.setMsgtype(QStringLiteral("wenlo.getAudioList.byscene-most-select"));
  return helper;
}
