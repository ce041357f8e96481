/*
 * Saves a child's profile and picture through a chain of server requests, then closes the log-in
 * flow. The form hands its data to editOKAction, which keeps it in editViewData because later
 * answers still need the picture. requestDidReceiveResponse moves the chain on: the fields first,
 * then the member info, then, if there is a picture, an address for it and the upload. The overlay
 * put up at the start stays over these steps until endSaving, which the failure and success paths
 * both call.
 */
#include "account/CompBabyInfoViewController.h"
#include "account/AccountLook.h"

#include "account/KidAvatarUpload.h"
#include "account/KidInfoSave.h"
#include "api/ApiBaseHelper.h"
#include "api/ApiQivGetMemberBasicInfoHelper.h"
#include "api/ApiQivSetKidInfoHelper.h"
#include "api/ApiQivUploadKidAvatar.h"
#include "app/AppDelegate.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Toast.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "store/QivConfigUtil.h"
#include "store/QivFileUtil.h"

namespace {
const QString kActivated = QStringLiteral("have_actived_device");
}  // namespace

CompBabyInfoViewController::CompBabyInfoViewController(QObject* parent) : UserBaseController(parent) {
  setTitle(QStringLiteral("完善宝贝信息"));
}

void CompBabyInfoViewController::viewDidLoad() {
  UserBaseController::viewDidLoad();
  // It is left only by saving: no close button.
  if (closeBtn) closeBtn->deleteLater();
  // deleteLater removes the button only once control is back in the event loop, so the pointer is
  // cleared by hand to stop later code from reaching it.
  closeBtn.clear();
  setNavTitle(QStringLiteral("完善宝贝信息"));
  View::setFrameOf(showView, QRectF(292, 94, 440, 525));
  // The family has no child yet: nothing of a child kept on the device (the
  // birthday of one whose family logged out stays for the age-based lists)
  // is offered or sent as theirs.
  editBabyInfoView = new EditBabyInfoView(1, showView, EditBabyInfoView::Start::Blank);
  editBabyInfoView->setDelegate(this, this);
  editBabyInfoView->show();
  editBabyInfoView->lower();  // behind the header
}

// Without a loaded view the text is dropped.
void CompBabyInfoViewController::toast(const QString& text) {
  if (isViewLoaded()) QivConfigUtil::ToastNotification(text, view(), false, false);
}

void CompBabyInfoViewController::endSaving() {
  saving = false;
  if (isViewLoaded()) ProgressHUD::hideHUDForView(view(), true);
}

// The flag is set before the dismissal, so code run by the dismissal already sees it.
void CompBabyInfoViewController::close() {
  closed = true;
  dismissView();  // the whole log-in flow
}

void CompBabyInfoViewController::editOKAction(const BabyBaseInfo& info) {
  editViewData = info;
  KidInfoSave::send(info, this);
  saving = true;
  KidInfoSave::showOverlay(view());
}

// Runs once babyFaceUpURL is set, and needs editViewData to hold a value; the answer handler
// checks that before calling. The outcome comes through a callback, which holds the controller by
// QPointer because it may be gone by then.
void CompBabyInfoViewController::uploadPicture() {
  QPointer<CompBabyInfoViewController> self(this);
  KidInfoSave::uploadPicture(
      babyFaceUpURL, editViewData->babyHeadIcon, [self](const KidAvatarUpload::Outcome& outcome) {
        if (!self) return;
        // The outcome belongs to another account, so the save ends without a message and without
        // touching the picture kept on the device.
        if (outcome.otherAccount) return self->endSaving();
        if (!outcome.ok) {
          if (outcome.transport) qCWarning(lcAccount).noquote() << "picture upload failed:" << outcome.errorText;
          self->endSaving();
          self->toast(QStringLiteral("头像上传失败"));
          return;
        }
        // This copy keeps the picture usable after editViewData's own is emptied below.
        const QImage picture = self->editViewData->babyHeadIcon;
        // A failed write to the device raises an alert but does not stop the flow: the upload has
        // succeeded, so the steps below still run.
        if (QivFileUtil::saveImage(picture, QStringLiteral("userBabyIcon.png"))) {
          if (self->editBabyInfoView && self->editBabyInfoView->babyFaceImg)
            self->editBabyInfoView->babyFaceImg->setImage(QPixmap::fromImage(picture));
          if (AppDelegate* hub = AppDelegate::shared()) hub->setBabyIcon(picture);
        } else {
          (new AlertView(QStringLiteral("提醒"), QStringLiteral("保存失败！"), QStringLiteral("确定"), {}))->show();
        }
        self->editViewData->setBabyHeadIcon(QImage());
        self->toast(QStringLiteral("修改成功"));
        NotificationCenter& nc = NotificationCenter::defaultCenter();
        nc.post(Notifications::UpdateBabyInfoPerLoginState);
        nc.post(Notifications::RefreshBabyInfoFromServer);
        // The account of a registration or a childless log-in is complete:
        // open pages take it.
        nc.post(Notifications::refreshWebForLogin);
        // The stored flag keeps this branch from reporting the device again after its first run.
        if (!defaults().boolForKey(kActivated)) {
          if (AppDelegate* hub = AppDelegate::shared()) hub->uploadActiveDeviceInfo();
          defaults().setBool(true, kActivated);
        }
        self->endSaving();
        self->close();
      });
}

// Answers are told apart by the request's method name. An intermediate step returns with the
// overlay still up, as the next request is already on its way; a step that ends the chain calls
// endSaving.
void CompBabyInfoViewController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  const QString method = request.method();
  if (method == ApiQivSetKidInfoHelper::methodName()) {
    QString message;
    const KidInfoSave::Answer outcome = KidInfoSave::readSetKidInfo(response, &message);
    if (outcome == KidInfoSave::Answer::Unreadable) {
      endSaving();
      toast(QStringLiteral("与服务器通讯失败"));
      return;
    }
    if (outcome == KidInfoSave::Answer::Refused) {
      endSaving();
      toast(message);
      return;
    }
    if (editViewData) {
      // With a picture the success message waits until the upload is through, so it is given here
      // only when there is none.
      if (editViewData->babyHeadIcon.isNull()) AlertCenter::postAlertWithMessage(QStringLiteral("修改成功"));
      KidInfoSave::storeFields(*editViewData);
    }
    KidInfoSave::requestMemberInfo(this);
    return;
  }
  if (method == ApiQivGetMemberBasicInfoHelper::methodName()) {
    if (!KidInfoSave::memberInfoReadable(response)) {
      endSaving();
      toast(QStringLiteral("与服务器通讯失败"));
      return;
    }
    // The picture decides the way on: with one, the notifications and the closing are left to
    // uploadPicture; without one, the flow finishes right here.
    if (editViewData && !editViewData->babyHeadIcon.isNull()) {
      KidInfoSave::requestAvatarAddress(this);
      return;
    }
    NotificationCenter& nc = NotificationCenter::defaultCenter();
    nc.post(Notifications::UpdateBabyInfoPerLoginState);
    nc.post(Notifications::ReloadBabyInfo);
    nc.post(Notifications::refreshWebForLogin);
    if (AppDelegate* app = AppDelegate::shared()) app->uploadActiveDeviceInfo();
    endSaving();
    close();
    return;
  }
  if (method == ApiQivUploadKidAvatar::methodName()) {
    const QUrl url = KidInfoSave::avatarAddress(response);
    // The profile fields were already saved by this point. The pane stays open, and pressing save
    // again starts the chain from its first request.
    if (url.isEmpty() || !editViewData) {
      endSaving();
      toast(QStringLiteral("头像上传失败"));
      return;
    }
    babyFaceUpURL = url;
    uploadPicture();
  }
}

void CompBabyInfoViewController::requestDidFinishWithoutAnswer(const XmlRpcRequest&) { endSaving(); }

void CompBabyInfoViewController::requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) {
  if (request.method() == ApiQivSetKidInfoHelper::methodName())
    AlertCenter::postAlertWithMessage(QStringLiteral("网络错误,修改失败"));
  else
    toast(QStringLiteral("网络错误,修改失败"));
  ApiBaseHelper::reportRequestFailure(error);
  endSaving();
}
