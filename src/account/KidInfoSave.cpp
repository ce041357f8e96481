/*
 * Holds the single requests, answer readers and storage steps from which a screen composes the
 * saving of a child's profile. The functions keep no state of their own: the child's id and the
 * user's id are read from the user defaults at each call. The steps do not start one another; the
 * delegate given to a request gets the answer, hands it to the matching reader and decides what
 * comes next. Reader and request use the same helper class, in its response and its request mode.
 */
#include "account/KidInfoSave.h"
#include "account/AccountLook.h"

#include "api/ApiBaseHelper.h"
#include "app/AppDelegate.h"
#include "api/ApiQivGetMemberBasicInfoHelper.h"
#include "api/ApiQivSetKidInfoHelper.h"
#include "api/ApiQivUploadKidAvatar.h"
#include "platform/UserDefaults.h"
#include "platform/ui/ProgressHUD.h"
#include "store/QivConfigUtil.h"
#include "store/FamilySession.h"

namespace KidInfoSave {

// The stored id is sent only when it is a number above zero. "57" is added as it stands; an empty
// id, "0" or text that is no number (toLongLong gives 0) leaves kid_id out.
QVariantMap setKidInfoParams(const BabyBaseInfo& info) {
  QVariantMap params;
  const QString kidId = defaults().stringForKey(key(QivConfigUtil::kKidId));
  if (!kidId.isEmpty() && kidId.toLongLong() > 0) params.insert(QStringLiteral("kid_id"), kidId);
  params.insert(QStringLiteral("kid_nickname"), info.babyName);
  params.insert(QStringLiteral("kid_birthday"), info.babyBirthday);
  params.insert(QStringLiteral("kid_gender"), info.babyGender);
  return params;
}

void send(const BabyBaseInfo& info, XmlRpcConnectionDelegate* delegate) {
  ApiQivSetKidInfoHelper call(ApiBaseHelper::kRequestType);
  const QVariantMap params = setKidInfoParams(info);
  // The map is keyed by name, but addParam wants the value first, hence value() before key().
  for (auto it = params.begin(); it != params.end(); ++it) call.addParam(it.value(), it.key());
  call.sendRequestWithXMLDelegate(delegate);
}

void showOverlay(QWidget* view) {
  // Removes an overlay already on the view, so that repeated calls do not stack them.
  ProgressHUD::hideHUDForView(view, false);
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(view, true);
  hud->setLabelText(QStringLiteral("请稍等..."));
  hud->setYOffset(-108);
}

// Three steps in a fixed order: an answer that cannot be decoded is Unreadable and leaves message
// untouched; retcode 0 together with retvalue 1 is Saved; any other pair, such as 0 and 0, is
// Refused.
Answer readSetKidInfo(const XmlRpcResponse& response, QString* message) {
  ApiQivSetKidInfoHelper answer(ApiBaseHelper::kResponseType);
  answer.setResponse(response);
  if (!decoded(answer)) return Answer::Unreadable;
  if (answer.retcode() != 0 || answer.retvalue() != 1) {
    if (message) *message = answer.resultMap().value(QStringLiteral("message")).toString();
    return Answer::Refused;
  }
  return Answer::Saved;
}

// An empty field leaves the stored value as it was, so this can set or replace a value but not
// clear one.
void storeFields(const BabyBaseInfo& info) {
  if (!info.babyName.isEmpty()) defaults().setString(info.babyName, key(QivConfigUtil::kKidNickname));
  if (!info.babyGender.isEmpty()) defaults().setString(info.babyGender, key(QivConfigUtil::kKidGender));
  if (!info.babyBirthday.isEmpty()) defaults().setString(info.babyBirthday, key(QivConfigUtil::kKidBirthday));
}

void requestMemberInfo(XmlRpcConnectionDelegate* delegate) {
  ApiQivGetMemberBasicInfoHelper call(ApiBaseHelper::kRequestType);
  call.addParam(QStringLiteral("baby,new_notification_num,extcredit,uc"), QStringLiteral("need"));
  call.sendRequestWithXMLDelegate(delegate);
}

bool memberInfoReadable(const XmlRpcResponse& response) {
  ApiQivGetMemberBasicInfoHelper answer(ApiBaseHelper::kResponseType);
  answer.setResponse(response);
  return decoded(answer);
}

// Reads the child's id at the time of the call, so for a new child the id must have reached the
// user defaults before.
void requestAvatarAddress(XmlRpcConnectionDelegate* delegate) {
  ApiQivUploadKidAvatar call(ApiBaseHelper::kRequestType);
  call.addParam(defaults().stringForKey(key(QivConfigUtil::kKidId)), QStringLiteral("kid_id"));
  call.sendRequestWithXMLDelegate(delegate);
}

QUrl avatarAddress(const XmlRpcResponse& response) {
  ApiQivUploadKidAvatar answer(ApiBaseHelper::kResponseType);
  answer.setResponse(response);
  if (!decoded(answer) || answer.retcode() != 0) return {};
  const QString url = answer.resultMap().value(QStringLiteral("upload_kid_avatar_url")).toString();
  // Callers can test the result with isEmpty(): failure and a missing address look the same.
  return url.isEmpty() ? QUrl() : QUrl(url);
}

void uploadPicture(const QUrl& address, const QImage& picture, std::function<void(const KidAvatarUpload::Outcome&)> done) {
  AppDelegate* app = AppDelegate::shared();
  // The session is noted before the upload starts and compared when it ends; reading it only in
  // the callback would compare the current session with itself.
  const quint64 askedUnder = FamilySession::current();
  KidAvatarUpload::post(address, defaults().stringForKey(key(QivConfigUtil::kKidId)),
                        defaults().stringForKey(key(QivConfigUtil::kUserId)), picture,
                        app ? app->userAgent() : QString(),
                        [askedUnder, done = std::move(done)](const KidAvatarUpload::Outcome& outcome) {
                          if (!done) return;
                          // Same session: the outcome goes through unchanged, success or not.
                          if (FamilySession::isCurrent(askedUnder)) return done(outcome);
                          // The outcome arrives const, so a copy is altered. ok is cleared even if
                          // the server answered "0", because the picture belongs to the session
                          // that was left; body and errorText stay as they were.
                          KidAvatarUpload::Outcome gone = outcome;
                          gone.ok = false;
                          gone.otherAccount = true;
                          done(gone);
                        });
}

}  // namespace KidInfoSave
