#pragma once
#include <QImage>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

#include "account/KidAvatarUpload.h"
#include "model/BabyBaseInfo.h"

class QWidget;
class XmlRpcConnectionDelegate;
class XmlRpcResponse;

// The steps of saving the child's profile that the child info pane and the
// profile completion screen share: qiv.setKidInfo → qiv.getMemberBasicInfo →
// (with a picture) qiv.uploadKidAvatar → the picture's upload (KidAvatarUpload).
// Each screen keeps its own reactions (messages, what it refreshes or closes).
namespace KidInfoSave {

// qiv.setKidInfo's parameters for the form (kid_id only when one is known).
QVariantMap setKidInfoParams(const BabyBaseInfo& info);

// Sends qiv.setKidInfo for the form.
void send(const BabyBaseInfo& info, XmlRpcConnectionDelegate* delegate);
// The "请稍等..." overlay that stands while the save runs.
void showOverlay(QWidget* view);

enum class Answer { Unreadable, Refused, Saved };
// Reads qiv.setKidInfo's answer; on Refused, message gets the server's text.
Answer readSetKidInfo(const XmlRpcResponse& response, QString* message);

// Keeps the form's non-empty fields (nickname, sex, birthday) in the user defaults.
void storeFields(const BabyBaseInfo& info);

// qiv.getMemberBasicInfo with the fields the child's profile needs.
void requestMemberInfo(XmlRpcConnectionDelegate* delegate);
bool memberInfoReadable(const XmlRpcResponse& response);

// qiv.uploadKidAvatar for the current child; its answer is the upload address,
// empty when the answer cannot be read, is refused or holds none.
void requestAvatarAddress(XmlRpcConnectionDelegate* delegate);
QUrl avatarAddress(const XmlRpcResponse& response);

// Uploads the picture for the current child and user to that address. When
// the account signed in is no longer the one it was sent for, done hears
// otherAccount (and no success).
void uploadPicture(const QUrl& address, const QImage& picture, std::function<void(const KidAvatarUpload::Outcome&)> done);

}  // namespace KidInfoSave
