/*
 * Shows the child's data from the user defaults and runs the save of an edited profile as a chain
 * of server calls. The labels and picture are filled by refreshBabyInfo(), which reads local
 * values first and then loads the picture from its address. A save starts in editOKAction(), and
 * each answer arriving in requestDidReceiveResponse() starts the next step. The chain shares
 * editViewInfo, the copy of what is being saved, and the flag saving, which tells an answer within
 * a save from that of a plain refresh. Each way out of the chain has to pass endSaving(), or the
 * overlay stays up.
 */
#include "account/BabyInforViewController.h"
#include "account/AccountLook.h"

#include "account/KidAvatarUpload.h"
#include "account/KidInfoSave.h"
#include "api/ApiBaseHelper.h"
#include "api/ApiQivGetMemberBasicInfoHelper.h"
#include "api/ApiQivSetKidInfoHelper.h"
#include "api/ApiQivUploadKidAvatar.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "account/VKRoundCornerButton.h"
#include "store/QivConfigUtil.h"
#include "store/FamilySession.h"
#include "store/QivFileUtil.h"
#include "views/VKPushedView.h"

namespace {
// One file for the picture whether it was downloaded or chosen by the user; refreshBabyInfo()
// reads it back as the placeholder.
const QString kPictureFile = QStringLiteral("userBabyIcon.png");
}  // namespace

BabyInforViewController::BabyInforViewController(QObject* parent) : ViewController(parent) {
  setTitle(QStringLiteral("宝贝信息"));
}

BabyInforViewController::~BabyInforViewController() = default;

QVariantMap BabyInforViewController::setKidInfoParams(const BabyBaseInfo& info) {
  return KidInfoSave::setKidInfoParams(info);
}

void BabyInforViewController::loadView() {
  auto* v = new VKPushedView(QRectF(0, 0, 820, 709), QStringLiteral("宝贝信息"));
  v->setObjectName(QStringLiteral("babyInfoPane"));
  v->setBackgroundColor(UIColor::white());
  // Must come before showBabyInfoPanel(), which takes its parent and size from view().
  setView(v);
  showBabyInfoPanel();
  refreshFromRemoteServer();
}

void BabyInforViewController::showBabyInfoPanel() {
  QWidget* v = view();
  const qreal W = 820;
  mainView = new View(QRectF(0, 59, v->width(), v->height() - 50), v);
  mainView->setObjectName(QStringLiteral("mainView"));
  mainView->setBackgroundColor(UIColor::white());
  babyInfoShowPanel = new View(QRectF(0, 0, mainView->width(), mainView->height()), mainView);
  babyInfoShowPanel->setObjectName(QStringLiteral("babyInfoShowPanel"));
  babyInfoShowPanel->setBackgroundColor(UIColor::clear());

  babyFaceImg = new ImageView(QRectF((W - 164) / 2, 44, 164, 164), babyInfoShowPanel);
  babyFaceImg->setObjectName(QStringLiteral("babyFaceImg"));
  babyFaceImg->setCornerRadius(81);
  babyFaceImg->setContentMode(ImageView::ContentMode::ScaleAspectFill);
  // The ring is 4 larger than the picture on each side (x 324 against 328, y 40 against 44).
  // Created after it, the ring lies on top and takes the taps meant for the picture.
  auto* ring = new Button(QRectF((W - 172) / 2, 40, 172, 172), babyInfoShowPanel);
  ring->setObjectName(QStringLiteral("babyFaceRing"));
  ring->setImage(UIImage::named(QStringLiteral("more_babyface_bg"), QSize(172, 172)));
  ring->addTarget(this, [this](Button*) { editAndchangeBabyface(); });

  const QStringList captions = {QStringLiteral("宝贝昵称："), QStringLiteral("宝贝年龄："), QStringLiteral("宝贝性别：")};
  // Holds the addresses of the members, so that the loop can fill nameInfo, ageInfo and sexInfo.
  // The rows land at y 262, 309 and 356.
  QList<QPointer<Label>*> values = {&nameInfo, &ageInfo, &sexInfo};
  const QStringList names = {QStringLiteral("nameInfo"), QStringLiteral("ageInfo"), QStringLiteral("sexInfo")};
  for (int i = 0; i < 3; ++i) {
    const qreal y = 262 + 47 * i;
    auto* caption = new Label(QRectF(320, y, 110, 30), babyInfoShowPanel);
    caption->setText(captions[i]);
    caption->setFont(UIFont::systemFont(20));
    caption->setTextColor(UIColor::rgbF(0, 0.63, 0.64));
    auto* value = new Label(QRectF(430, y, 210, 30), babyInfoShowPanel);
    value->setObjectName(names[i]);
    value->setFont(UIFont::systemFont(20));
    value->setTextColor(UIColor::rgbF(0.52, 0.52, 0.52));
    *values[i] = value;
  }
  editButton = roundButton(QRectF((W - 200) / 2, 436, 200, 60), 0, QStringLiteral("编辑"), babyInfoShowPanel);
  editButton->setObjectName(QStringLiteral("editButton"));
  editButton->addTarget(this, [this](Button*) { editAction(); });
  // Needs the labels and the picture view made above; a call before them would fill nothing.
  refreshBabyInfo();
}

void BabyInforViewController::refreshBabyInfo() {
  kid_nickname = defaults().stringForKey(key(QivConfigUtil::kKidNickname));
  if (kid_nickname.isEmpty()) kid_nickname = QStringLiteral("宝贝");
  // A gender that was never stored counts as "1", a boy. A stored value other than "1", even an
  // empty one, is shown as a girl.
  kid_sex = defaults().contains(key(QivConfigUtil::kKidGender)) ? defaults().stringForKey(key(QivConfigUtil::kKidGender))
                                                                : QStringLiteral("1");
  if (sexInfo) sexInfo->setText(kid_sex == QLatin1String("1") ? QStringLiteral("男孩") : QStringLiteral("女孩"));
  if (nameInfo) nameInfo->setText(kid_nickname);
  kid_age = QivConfigUtil::getAgeLabelStringFromBirthDay();
  if (ageInfo) ageInfo->setText(kid_age);

  // The placeholder is the saved picture, else the configured default, else the bundled icon. It
  // is shown at once, so the pane is not blank while the download runs.
  QImage placeholder = QivFileUtil::getImageWithNameString(kPictureFile);
  if (placeholder.isNull()) placeholder = QivConfigUtil::getDefaultImageForBaby();
  if (placeholder.isNull()) placeholder = UIImage::named(QStringLiteral("boyIcon")).toImage();
  if (babyFaceImg) babyFaceImg->setImage(QPixmap::fromImage(placeholder));
  const QString url = defaults().stringForKey(key(QivConfigUtil::kKidMiddleImg));
  QPointer<BabyInforViewController> self(this);
  // Used both at once, when there is no address to load, and later from the loader. It therefore
  // holds the placeholder by value and the controller weakly. Besides this pane it sets the icon
  // kept by the app delegate and the head button of the root pane.
  auto failed = [self, placeholder] {
    AppDelegate* hub = AppDelegate::shared();
    if (self && self->babyFaceImg) self->babyFaceImg->setImage(QPixmap::fromImage(placeholder));
    if (hub) {
      hub->setBabyIcon(placeholder);
      if (hub->bodyVC && hub->bodyVC->babyHeadIcon)
        hub->bodyVC->babyHeadIcon->setBackgroundImage(QPixmap::fromImage(placeholder), Button::Normal);
    }
  };
  // An address without a scheme is relative and cannot be loaded on its own; it is treated like an
  // empty one.
  const QUrl address(url);
  if (url.isEmpty() || address.isRelative()) {
    failed();
    return;
  }
  // A picture that comes after a log-out or a change of account is the
  // earlier family's child: it is neither saved nor shown, and neither is
  // the placeholder taken from that family's file.
  const quint64 askedUnder = FamilySession::current();
  ImageLoader::shared()->load(url, this, [self, failed, askedUnder](const QPixmap& image, const QString& error) {
    // Checked ahead of the error branch too, because failed() would put the old placeholder into
    // the shared icons.
    if (!self || !FamilySession::isCurrent(askedUnder)) return;
    if (image.isNull() || !error.isEmpty()) {
      failed();
      return;
    }
    // Replaces the saved file, so the next refresh starts with this picture even when its download
    // fails.
    QivFileUtil::saveImage(image.toImage(), kPictureFile);
    if (self->babyFaceImg) self->babyFaceImg->setImage(image);
    if (AppDelegate* hub = AppDelegate::shared()) {
      hub->setBabyIcon(image.toImage());
      if (hub->bodyVC && hub->bodyVC->babyHeadIcon) hub->bodyVC->babyHeadIcon->setBackgroundImage(image, Button::Normal);
    }
  });
}

// With fresh set, a form already open is thrown away along with its entries; otherwise it is
// reused and shown as it was left. The view panel is only hidden, and cancelAction() shows it
// again.
void BabyInforViewController::showEditForm(bool fresh) {
  if (!mainView) return;
  if (babyInfoShowPanel) babyInfoShowPanel->hide();
  if (fresh && editBabyInfoView) {
    editBabyInfoView->deleteLater();
    // deleteLater() leaves the pointer set until the event loop runs; clearing it here makes the
    // next test build a new form.
    editBabyInfoView.clear();
  }
  if (!editBabyInfoView) {
    editBabyInfoView = new EditBabyInfoView(0, mainView);
    editBabyInfoView->setDelegate(this, this);
  }
  editBabyInfoView->show();
  editBabyInfoView->raise();
}

void BabyInforViewController::editAction() { showEditForm(false); }

void BabyInforViewController::editAndchangeBabyface() {
  showEditForm(true);
  if (editBabyInfoView) editBabyInfoView->showPhotoMenu(editBabyInfoView->photo);
}

void BabyInforViewController::cancelAction() {
  if (editBabyInfoView) {
    editBabyInfoView->hide();
    // The form calls this as its delegate, so it may still be running its own code; deferred
    // deletion lets that finish.
    editBabyInfoView->deleteLater();
    editBabyInfoView.clear();
  }
  if (babyInfoShowPanel) babyInfoShowPanel->show();
}

void BabyInforViewController::refreshBabyInfoView() {
  // Takes the values from the defaults, so whatever is to be shown must be stored before this
  // call. The form is removed afterwards, whatever it contains.
  refreshBabyInfo();
  cancelAction();
}

// --- saving ------------------------------------------------------------------------------

void BabyInforViewController::editOKAction(const BabyBaseInfo& info) {
  // The later steps need the fields and the picture long after this call returns, so a copy is
  // kept until the next save replaces it.
  editViewInfo = info;
  KidInfoSave::send(info, this);
  saving = true;
  KidInfoSave::showOverlay(view());
}

void BabyInforViewController::endSaving() {
  // Can also be called when no save is running: then it only asks for an overlay to be hidden.
  saving = false;
  if (isViewLoaded()) ProgressHUD::hideHUDForView(view(), true);
}

void BabyInforViewController::toast(const QString& text) {
  if (isViewLoaded()) QivConfigUtil::ToastNotification(text, view(), false, false);
}

void BabyInforViewController::requestUserInfo() { KidInfoSave::requestMemberInfo(this); }

void BabyInforViewController::refreshFromRemoteServer() {
  if (QivConfigUtil::HasReachable()) requestUserInfo();
}

void BabyInforViewController::loadBabyFaceURL() { KidInfoSave::requestAvatarAddress(this); }

void BabyInforViewController::postBabyFace() {
  // The picture comes from editViewInfo; without a save there is nothing to upload.
  if (!editViewInfo) return;
  QPointer<BabyInforViewController> self(this);
  KidInfoSave::uploadPicture(babyFaceUpURL, editViewInfo->babyHeadIcon, [self](const KidAvatarUpload::Outcome& outcome) {
                          if (!self) return;
                          // Ends the save ahead of the account test, so that the overlay also goes
                          // when the answer belongs to another account. Nothing of the result is
                          // shown or stored in that case.
                          self->endSaving();
                          if (outcome.otherAccount) return;
                          if (outcome.transport) {
                            self->toast(QStringLiteral("头像上传失败"));
                            qCWarning(lcAccount).noquote() << "picture upload failed:" << outcome.errorText;
                            return;
                          }
                          if (!outcome.ok) {
                            self->toast(QStringLiteral("头像上传失败"));
                            return;
                          }
                          // Reads the picture from editViewInfo and must therefore run before the
                          // next line empties it. After that, editViewInfo holds no picture
                          // waiting to be uploaded.
                          self->saveBabyIconWitch(self->editViewInfo ? self->editViewInfo->babyHeadIcon : QImage());
                          if (self->editViewInfo) self->editViewInfo->setBabyHeadIcon(QImage());
                          self->refreshFromRemoteServer();
                          self->toast(QStringLiteral("修改成功"));
                          self->refreshBabyInfoView();
                          NotificationCenter::defaultCenter().post(Notifications::ReloadBabyInfo);
                        });
}

bool BabyInforViewController::saveBabyIconImage(const QImage& image) {
  return QivFileUtil::saveImage(image, kPictureFile);
}

void BabyInforViewController::saveBabyIconWitch(const QImage& image) {
  // The file is written first, and the new picture is shown only if that worked. This pane, the
  // shared icon and the root pane's button thus match what the next refresh will read.
  if (saveBabyIconImage(image)) {
    if (babyFaceImg) babyFaceImg->setImage(QPixmap::fromImage(image));
    if (AppDelegate* app = AppDelegate::shared()) {
      app->setBabyIcon(image);
      if (app->bodyVC && app->bodyVC->babyHeadIcon)
        app->bodyVC->babyHeadIcon->setBackgroundImage(QPixmap::fromImage(image), Button::Normal);
    }
  } else {
    (new AlertView(QStringLiteral("提醒"), QStringLiteral("保存失败！"), QStringLiteral("确定"), {}))->show();
  }
}

void BabyInforViewController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  // The answers of the whole chain arrive here and are told apart by method name alone.
  const QString method = request.method();
  if (method == ApiQivSetKidInfoHelper::methodName()) {
    QString message;
    const KidInfoSave::Answer outcome = KidInfoSave::readSetKidInfo(response, &message);
    if (outcome == KidInfoSave::Answer::Unreadable) {
      // An answer that cannot be read ends the save, so that 保存 works again.
      endSaving();
      toast(QStringLiteral("与服务器通讯失败"));
      return;
    }
    // The form stays open with its entries, and nothing is stored, so the user can correct them
    // and save again.
    if (outcome == KidInfoSave::Answer::Refused) {
      toast(message);
      endSaving();
      return;
    }
    if (editViewInfo) {
      // With a picture the save is only half done at this point; the success message then waits
      // for the end of postBabyFace().
      if (editViewInfo->babyHeadIcon.isNull()) toast(QStringLiteral("修改成功"));
      KidInfoSave::storeFields(*editViewInfo);
      defaults().synchronize();
    }
    // saving stays true and the overlay up: the answer to this request decides whether the chain
    // ends or goes on to the picture.
    requestUserInfo();
    return;
  }
  if (method == ApiQivGetMemberBasicInfoHelper::methodName()) {
    if (!KidInfoSave::memberInfoReadable(response)) {
      // A refresh that fails outside a save is passed over silently, and the pane keeps showing
      // the stored values.
      if (saving) {
        endSaving();
        toast(QStringLiteral("与服务器通讯失败"));
      }
      return;
    }
    // Only a save with a picture turns off here. A save with name and age alone falls through,
    // refreshes the pane and ends.
    if (saving && editViewInfo && !editViewInfo->babyHeadIcon.isNull()) {
      loadBabyFaceURL();
      return;
    }
    // A plain refresh that is answered while the form is open must not get in here, since
    // refreshBabyInfoView() would close the form and lose what was typed. During a save the form
    // is meant to close.
    if (saving || !editBabyInfoView) {
      refreshBabyInfoView();
      NotificationCenter::defaultCenter().post(Notifications::ReloadBabyInfo);
    }
    endSaving();
    return;
  }
  if (method == ApiQivUploadKidAvatar::methodName()) {
    const QUrl url = KidInfoSave::avatarAddress(response);
    // An empty address stands for an answer that gives nowhere to upload to, and ends the chain.
    // The fields saved earlier remain stored.
    if (url.isEmpty()) {
      endSaving();
      toast(QStringLiteral("头像上传失败"));
      return;
    }
    babyFaceUpURL = url;
    postBabyFace();
  }
}

void BabyInforViewController::requestDidFinishWithoutAnswer(const XmlRpcRequest&) { endSaving(); }

void BabyInforViewController::requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) {
  // Just the step that changes the fields gets this message; a failure of the later steps is left
  // to the general report. The overlay goes in either case.
  if (request.method() == ApiQivSetKidInfoHelper::methodName()) toast(QStringLiteral("网络错误,修改失败"));
  ApiBaseHelper::reportRequestFailure(error);
  endSaving();
}
