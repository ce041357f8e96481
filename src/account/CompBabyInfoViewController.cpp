#include "account/CompBabyInfoViewController.h"

#include "account/BabyInforViewController.h"
#include "account/KidAvatarUpload.h"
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
UserDefaults& defaults() { return UserDefaults::standard(); }
QString key(const char* k) { return QString::fromLatin1(k); }
const QString kActivated = QStringLiteral("have_actived_device");

// An answer counts only when it decodes to a JSON object.
bool decoded(ApiBaseHelper& answer) {
  return answer.checkHttpResponse() == 0 && answer.result().typeId() == QMetaType::QVariantMap;
}
}  // namespace

CompBabyInfoViewController::CompBabyInfoViewController(QObject* parent) : UserBaseController(parent) {
  setTitle(QStringLiteral("完善宝贝信息"));
}

void CompBabyInfoViewController::viewDidLoad() {
  UserBaseController::viewDidLoad();
  // It is left only by saving: no close button.
  if (closeBtn) closeBtn->deleteLater();
  closeBtn.clear();
  setNavTitle(QStringLiteral("完善宝贝信息"));
  View::setFrameOf(showView, QRectF(292, 94, 440, 525));
  editBabyInfoView = new EditBabyInfoView(1, showView);
  editBabyInfoView->setDelegate(this, this);
  editBabyInfoView->show();
  editBabyInfoView->lower();  // behind the header
}

void CompBabyInfoViewController::toast(const QString& text) {
  if (isViewLoaded()) QivConfigUtil::ToastNotification(text, view(), false, false);
}

void CompBabyInfoViewController::endSaving() {
  saving = false;
  if (isViewLoaded()) ProgressHUD::hideHUDForView(view(), true);
}

void CompBabyInfoViewController::close() {
  closed = true;
  dismissView();  // the whole log-in flow
}

void CompBabyInfoViewController::editOKAction(const BabyBaseInfo& info) {
  editViewData = info;
  ApiQivSetKidInfoHelper call(ApiBaseHelper::kRequestType);
  const QVariantMap params = BabyInforViewController::setKidInfoParams(info);
  for (auto it = params.begin(); it != params.end(); ++it) call.addParam(it.value(), it.key());
  call.sendRequestWithXMLDelegate(this);
  saving = true;
  ProgressHUD::hideHUDForView(view(), false);
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(view(), true);
  hud->setLabelText(QStringLiteral("请稍等..."));
  hud->setYOffset(-108);
}

void CompBabyInfoViewController::uploadPicture() {
  AppDelegate* app = AppDelegate::shared();
  QPointer<CompBabyInfoViewController> self(this);
  KidAvatarUpload::post(
      babyFaceUpURL, defaults().stringForKey(key(QivConfigUtil::kKidId)), defaults().stringForKey(key(QivConfigUtil::kUserId)),
      editViewData->babyHeadIcon, app ? app->userAgent() : QString(), [self](const KidAvatarUpload::Outcome& outcome) {
        if (!self) return;
        if (!outcome.ok) {
          if (outcome.transport) qCWarning(lcAccount).noquote() << "picture upload failed:" << outcome.errorText;
          self->endSaving();
          self->toast(QStringLiteral("头像上传失败"));
          return;
        }
        const QImage picture = self->editViewData->babyHeadIcon;
        if (QivFileUtil::saveImage(picture, QStringLiteral("userBabyIcon.png"))) {
          if (self->editBabyInfoView && self->editBabyInfoView->babyFaceImg)
            self->editBabyInfoView->babyFaceImg->setImage(QPixmap::fromImage(picture));
          if (AppDelegate* hub = AppDelegate::shared()) hub->babyIcon = picture;
        } else {
          (new AlertView(QStringLiteral("提醒"), QStringLiteral("保存失败！"), QStringLiteral("确定"), {}))->show();
        }
        self->editViewData->setBabyHeadIcon(QImage());
        self->toast(QStringLiteral("修改成功"));
        NotificationCenter& nc = NotificationCenter::defaultCenter();
        nc.post(QStringLiteral("UpdateBabyInfoPerLoginState"));
        nc.post(QStringLiteral("RefreshBabyInfoFromServer"));
        if (!defaults().boolForKey(kActivated)) {
          if (AppDelegate* hub = AppDelegate::shared()) hub->uploadActiveDeviceInfo();
          defaults().setBool(true, kActivated);
        }
        self->endSaving();
        self->close();
      });
}

void CompBabyInfoViewController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  const QString method = request.method();
  if (method == ApiQivSetKidInfoHelper::methodName()) {
    ApiQivSetKidInfoHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    if (!decoded(answer)) {
      endSaving();
      toast(QStringLiteral("与服务器通讯失败"));
      return;
    }
    if (answer.retcode() != 0 || answer.retvalue() != 1) {
      endSaving();
      toast(answer.resultMap().value(QStringLiteral("message")).toString());
      return;
    }
    if (editViewData) {
      if (editViewData->babyHeadIcon.isNull()) AlertCenter::postAlertWithMessage(QStringLiteral("修改成功"));
      if (!editViewData->babyName.isEmpty()) defaults().setString(editViewData->babyName, key(QivConfigUtil::kKidNickname));
      if (!editViewData->babyGender.isEmpty()) defaults().setString(editViewData->babyGender, key(QivConfigUtil::kKidGender));
      if (!editViewData->babyBirthday.isEmpty())
        defaults().setString(editViewData->babyBirthday, key(QivConfigUtil::kKidBirthday));
    }
    ApiQivGetMemberBasicInfoHelper call(ApiBaseHelper::kRequestType);
    call.addParam(QStringLiteral("baby,new_notification_num,extcredit,uc"), QStringLiteral("need"));
    call.sendRequestWithXMLDelegate(this);
    return;
  }
  if (method == ApiQivGetMemberBasicInfoHelper::methodName()) {
    ApiQivGetMemberBasicInfoHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    if (!decoded(answer)) {
      endSaving();
      toast(QStringLiteral("与服务器通讯失败"));
      return;
    }
    if (editViewData && !editViewData->babyHeadIcon.isNull()) {
      ApiQivUploadKidAvatar call(ApiBaseHelper::kRequestType);
      call.addParam(defaults().stringForKey(key(QivConfigUtil::kKidId)), QStringLiteral("kid_id"));
      call.sendRequestWithXMLDelegate(this);
      return;
    }
    NotificationCenter& nc = NotificationCenter::defaultCenter();
    nc.post(QStringLiteral("UpdateBabyInfoPerLoginState"));
    nc.post(QStringLiteral("ReloadBabyInfo"));
    if (AppDelegate* app = AppDelegate::shared()) app->uploadActiveDeviceInfo();
    endSaving();
    close();
    return;
  }
  if (method == ApiQivUploadKidAvatar::methodName()) {
    ApiQivUploadKidAvatar answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    const bool readable = decoded(answer);
    const QString url = readable ? answer.resultMap().value(QStringLiteral("upload_kid_avatar_url")).toString() : QString();
    if (!readable || answer.retcode() != 0 || url.isEmpty() || !editViewData) {
      endSaving();
      toast(QStringLiteral("头像上传失败"));
      return;
    }
    babyFaceUpURL = QUrl(url);
    uploadPicture();
  }
}

void CompBabyInfoViewController::requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) {
  if (request.method() == ApiQivSetKidInfoHelper::methodName())
    AlertCenter::postAlertWithMessage(QStringLiteral("网络错误,修改失败"));
  else
    toast(QStringLiteral("网络错误,修改失败"));
  ApiBaseHelper::reportRequestFailure(error);
  endSaving();
}
