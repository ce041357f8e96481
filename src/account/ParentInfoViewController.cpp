/*
 * Shows the parent's nickname and picture on one panel and lets both be edited. All widgets are
 * built once, and enterViewModel and enterEditModel only switch which are shown and whether the
 * name can be typed. Saving is a chain in which each answer starts the next step: the nickname
 * request, then, if a picture was picked, a request for the upload address, then the upload
 * itself. sharkenImage, the picked picture, decides whether the chain goes past the nickname, so
 * it has to be null when there is nothing to send. One waiting overlay spans the chain, and each
 * end of it has to take that overlay down.
 */
#include "account/ParentInfoViewController.h"
#include "account/AccountLook.h"

#include <QBuffer>
#include <QPainter>

#include "account/VKRoundCornerButton.h"
#include "api/ApiBaseHelper.h"
#include "api/ApiQivGeneralHelper.h"
#include "api/ApiQivGetMemberBasicInfoHelper.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/MultipartForm.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "store/QivConfigUtil.h"
#include "store/FamilySession.h"
#include "views/VKPushedView.h"

namespace {
// Used both to send the request and to recognise its answer, so the two cannot drift apart.
const QString kSetNickname = QStringLiteral("qiv.setNickname");
// Centres the 162-wide avatar on the 820-wide panel: (820 - 162) / 2 = 329.
constexpr qreal kAvatarX = (820 - 162) / 2.0;
constexpr qreal kAvatarY = 114;
// The avatar's lower edge is at 114 + 162 = 276, and the name row starts 40 below it, at 316.
constexpr qreal kNickY = 114 + 162 + 40;
}  // namespace

ParentInfoViewController::ParentInfoViewController(QObject* parent) : ViewController(parent) {}

// mainView has to be set here because viewDidLoad makes it the parent of every widget. The
// positions in this class count from its 820 by 709 frame.
void ParentInfoViewController::loadView() {
  mainView = new VKPushedView(QRectF(0, 0, 820, 709), QStringLiteral("家长信息"));
  mainView->setObjectName(QStringLiteral("mainView"));
  setView(mainView);
}

// Leaves the page in view mode without calling enterViewModel: whatever belongs to editing is
// hidden as it is built. A widget added for one mode needs its starting state here and a line in
// both mode methods.
void ParentInfoViewController::viewDidLoad() {
  const QPointF centre(kAvatarX + 81, kAvatarY + 81);
  const QPixmap backdrop = UIImage::named(QStringLiteral("more_babyface_bg"));
  // The size in points, not pixels: a backdrop 400 pixels wide at ratio 2 counts as 200. The frame
  // is then laid around the avatar's centre, (410, 195).
  const QSizeF bs = backdrop.deviceIndependentSize();
  auto* bg = new ImageView(QRectF(centre.x() - bs.width() / 2, centre.y() - bs.height() / 2, bs.width(), bs.height()),
                           mainView);
  bg->setImage(backdrop);

  parentAvatar = new ImageView(QRectF(kAvatarX, kAvatarY, 162, 162), mainView);
  parentAvatar->setObjectName(QStringLiteral("parentAvatar"));
  // Half of 162, which makes the square frame a circle.
  parentAvatar->setCornerRadius(81);
  parentAvatar->setContentMode(ImageView::ContentMode::ScaleAspectFill);
  parentAvatar->setUserInteractionEnabled(true);
  parentAvatar->setImageWithURL(UserDefaults::standard().stringForKey(QStringLiteral("i_headermiddleurl")),
                                UIImage::named(QStringLiteral("boyIcon")));
  auto* tap = new TapGestureRecognizer([this](TapGestureRecognizer*) { tapOnAvatar(); }, parentAvatar);
  tap->attachTo(parentAvatar);

  // Sits flush in the lower right corner of the avatar's frame: x runs from 446 to 491 and y from
  // 231 to 276.
  photo = new Button(QRectF(kAvatarX + 162 - 45, kAvatarY + 162 - 45, 45, 45), mainView);
  photo->setObjectName(QStringLiteral("photo"));
  photo->setBackgroundImage(UIImage::named(QStringLiteral("more_photo")));
  photo->addTarget(this, [this](Button*) { changeParentAvatar(); });
  photo->hide();

  parentNickNameLabel = new Label(QRectF(320, kNickY, 110, 30), mainView);
  parentNickNameLabel->setText(QStringLiteral("家长昵称："));
  parentNickNameLabel->setFont(UIFont::systemFont(20));
  parentNickNameLabel->setTextColor(kTeal);

  nickNameLabel = new TextField(QRectF(430, kNickY, 210, 30), mainView);
  nickNameLabel->setObjectName(QStringLiteral("nickNameLabel"));
  nickNameLabel->setBorderStyle(TextField::BorderStyle::None);
  nickNameLabel->setBackgroundColor(UIColor::clear());
  nickNameLabel->setFontSize(20);
  nickNameLabel->setTextColor(UIColor::grey(0.52));
  nickNameLabel->setText(UserDefaults::standard().stringForKey(QStringLiteral("nickname")));
  // The same field serves as a plain label in view mode. Read-only alone would still let it take
  // the focus, so the focus policy is always switched along with it.
  nickNameLabel->setReadOnly(true);
  nickNameLabel->setFocusPolicy(Qt::NoFocus);

  // Runs from 170 to 650, centred on 410 like the avatar. The cancel and save buttons below line
  // up with its two ends.
  seperateLine = new View(QRectF(410 - 240, kNickY + 30 + 20, 480, 1), mainView);
  seperateLine->setObjectName(QStringLiteral("seperateLine"));
  seperateLine->setBackgroundColor(kTeal);
  seperateLine->hide();

  // Spans x 310 to 510 at y 396. It has to be built before the other two buttons, which take their
  // y from its geometry.
  editButton = new VKRoundCornerButton(QRectF(410 - 100, kNickY + 30 + 80 - 30, 200, 60), VKRoundCornerButton::OK,
                                       mainView);
  editButton->setObjectName(QStringLiteral("editButton"));
  editButton->setTitle(QStringLiteral("编辑"));
  editButton->addTarget(this, [this](Button*) { enterEditModel(); });
  cancelButton = new VKRoundCornerButton(QRectF(170, editButton->geometry().y(), 200, 60), VKRoundCornerButton::Cancel,
                                         mainView);
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  cancelButton->setTitle(QStringLiteral("取消"));
  cancelButton->addTarget(this, [this](Button*) { cancelEdit(); });
  cancelButton->hide();
  // The right edge is 170 + 480 = 650, so the button starts at 450, 80 clear of the cancel
  // button's end at 370.
  saveButton = new VKRoundCornerButton(QRectF(170 + 480 - 200, editButton->geometry().y(), 200, 60),
                                       VKRoundCornerButton::OK, mainView);
  saveButton->setObjectName(QStringLiteral("saveButton"));
  saveButton->setTitle(QStringLiteral("保存"));
  saveButton->addTarget(this, [this](Button*) { changeName(); });
  saveButton->hide();
}

void ParentInfoViewController::viewWillAppear(bool) {}

void ParentInfoViewController::viewWillDisappear(bool) { NotificationCenter::defaultCenter().removeObserver(this); }

// --- modes --------------------------------------------------------------------------------------------

void ParentInfoViewController::enterViewModel() {
  // The result is dropped; the call is there to have the page loaded before its widgets are used
  // below.
  view();
  editing_ = false;
  mainView->changeTitle(QStringLiteral("家长信息"));
  seperateLine->hide();
  editButton->show();
  cancelButton->hide();
  saveButton->hide();
  nickNameLabel->setReadOnly(true);
  nickNameLabel->setFocusPolicy(Qt::NoFocus);
  // Changing the focus policy does not take away a focus the field already has, so it is cleared
  // as well.
  nickNameLabel->clearFocus();
  photo->hide();
}

// Leaves the typed name and the picked picture alone, so calling it while already editing loses
// nothing.
void ParentInfoViewController::enterEditModel() {
  view();
  editing_ = true;
  mainView->changeTitle(QStringLiteral("编辑家长信息"));
  seperateLine->show();
  editButton->hide();
  cancelButton->show();
  saveButton->show();
  nickNameLabel->setReadOnly(false);
  nickNameLabel->setFocusPolicy(Qt::StrongFocus);
  photo->show();
  // The button overlaps the avatar, so it has to lie above it to be seen and clicked.
  photo->raise();
}

// Edit mode comes first, so that the buttons to save or cancel are there once a picture has been
// picked, and the photo button the sheet points at is visible.
void ParentInfoViewController::tapOnAvatar() {
  enterEditModel();
  changeParentAvatar();
}

// Goes back to the name and picture address last stored in the defaults; nothing is asked of the
// server.
void ParentInfoViewController::cancelEdit() {
  enterViewModel();
  nickNameLabel->setText(UserDefaults::standard().stringForKey(QStringLiteral("nickname")));
  parentAvatar->setImageWithURL(UserDefaults::standard().stringForKey(QStringLiteral("i_headermiddleurl")),
                                QPixmap::fromImage(QivConfigUtil::getDefaultImageForBaby()));
  // Without this the next save would still upload the picture that was just given up.
  sharkenImage = QImage();
}

// --- picking ---------------------------------------------------------------------------------------------

void ParentInfoViewController::changeParentAvatar() {
  auto* sheet = new ActionSheet(QStringLiteral("修改头像"), QString(), QString(),
                                {QStringLiteral("拍照"), QStringLiteral("本地相册")});
  sheet->setObjectName(QStringLiteral("avatarSheet"));
  QPointer<ParentInfoViewController> self(this);
  sheet->setOnClicked([self](ActionSheet*, int index) {
    // Handled once the sheet has gone.
    Dispatch::main([self, index] {
      // The block runs later than the click, so the page may have gone in between.
      if (!self) return;
      // The index follows the caption list above: 0 is the camera, 1 the album. Any other index
      // does nothing.
      if (index == 0) self->takePhoto();
      else if (index == 1) self->choosePhoto();
    });
  });
  sheet->showFromRect(photo->geometry(), mainView, true);
}

// Does nothing where there is no camera. A null image is dropped, which keeps an earlier pick. The
// false passed on means the picture is not squared by chooseImg.
void ParentInfoViewController::takePhoto() {
  if (!ImagePickerController::isSourceTypeAvailable(ImagePickerController::Source::Camera)) return;
  QPointer<ParentInfoViewController> self(this);
  ImagePickerController::pick(ImagePickerController::Source::Camera, view(), [self](const QImage& img) {
    if (self && !img.isNull()) self->didFinishPickingImage(img, false);
  });
}

void ParentInfoViewController::choosePhoto() {
  QPointer<ParentInfoViewController> self(this);
  ImagePickerController::pick(ImagePickerController::Source::PhotoLibrary, view(), [self](const QImage& img) {
    if (self && !img.isNull()) self->didFinishPickingImage(img, true);
  });
}

// Makes a square with the picture's height as its side and centres the picture across it. A
// 600x400 picture is drawn at x = -100 and loses 100 pixels on each side; a 300x400 one is drawn
// at x = 50 and gets transparent strips 50 wide.
QImage ParentInfoViewController::chooseImg(const QImage& image) {
  const int side = image.height();
  QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter p(&canvas);
  p.drawImage(QPointF((side - image.width()) / 2.0, 0), image);
  return canvas;
}

// Does not keep the proportions, so a picture that is not square comes out stretched.
QImage ParentInfoViewController::scaleToSize(const QImage& image, const QSize& size) {
  return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Only prepares and previews the picture; it is sent when the user saves. The 324 pixels are twice
// the avatar's 162 points.
void ParentInfoViewController::didFinishPickingImage(const QImage& edited, bool fromLibrary) {
  // Pixels as points, whatever the picture's own scale.
  QImage picked = edited;
  // height() counts pixels while drawImage follows the ratio: at ratio 2 an 800x800 picture would
  // fill only a quarter of the canvas in chooseImg.
  picked.setDevicePixelRatio(1);
  const QImage square = fromLibrary ? chooseImg(picked) : picked;
  sharkenImage = scaleToSize(square, QSize(324, 324));
  sharkenImage.setDevicePixelRatio(1);
  parentAvatar->setImageWithURL(QString(), QPixmap::fromImage(sharkenImage));
  parentAvatar->setImage(QPixmap::fromImage(sharkenImage));
}

// --- saving -------------------------------------------------------------------------------------------------

void ParentInfoViewController::showOverlayText(const QString& text) {
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(view(), true);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setLabelText(text);
  // Goes by itself after a second. It is not kept in waiting_, so hideWaiting does not cut it
  // short.
  hud->hide(true, 1.0);
}

void ParentInfoViewController::notify(const QString& text) { QivConfigUtil::ToastNotification(text, view(), false, false); }

// Takes down an earlier overlay first; otherwise waiting_ would be overwritten and nothing could
// remove the old one.
void ParentInfoViewController::showWaiting() {
  hideWaiting();
  waiting_ = ProgressHUD::showHUDAddedTo(view(), true);
  waiting_->setLabelText(QStringLiteral("请稍等..."));
  waiting_->setYOffset(-108);
}

void ParentInfoViewController::hideWaiting() {
  if (waiting_) waiting_->hide(false);
  waiting_ = nullptr;
}

// Accepts 1 to 10 UTF-16 units, not visible characters: an emoji outside the basic plane counts as
// two, so six of them make 12 and are refused. The name is sent even if only the picture changed,
// because the upload starts from its answer.
void ParentInfoViewController::changeName() {
  const QString nickname = nickNameLabel->text();
  if (nickname.size() == 0) {
    showOverlayText(QStringLiteral("请输入昵称"));
    return;
  }
  if (nickname.size() > 10) {
    showOverlayText(QStringLiteral("昵称不能大于10个字符"));
    return;
  }
  sendChangeNickNameRequest(nickname);
}

// Stores nothing yet; the defaults get the new name only when the server has accepted it.
void ParentInfoViewController::sendChangeNickNameRequest(const QString& nickname) {
  ApiQivGeneralHelper request(QStringLiteral("request"), kSetNickname);
  request.addParam(nickname, QStringLiteral("new_nickname"));
  request.sendRequestWithXMLDelegate(this);
  showWaiting();
}

// Asks the member-info call for the address to upload to. The overlay from the nickname request is
// still up, so none is shown here.
void ParentInfoViewController::requestAvatarUrl() {
  ApiQivGetMemberBasicInfoHelper request(QStringLiteral("request"));
  request.addParam(QStringLiteral("upload_avatar_url"), QStringLiteral("need"));
  request.sendRequestWithXMLDelegate(this);
}

// The content type has to come from the same form as the body, since it names the boundary that
// separates the parts. contentType may be null when only the body is wanted.
QByteArray ParentInfoViewController::uploadBody(const QString& uid, const QByteArray& png, QByteArray* contentType) {
  MultipartForm form;
  form.addField(QStringLiteral("uid"), uid);
  form.addFile(QStringLiteral("Filedata"), QStringLiteral("userParentIcon.png"), QStringLiteral("image/png"), png);
  if (contentType) *contentType = form.contentType();
  return form.body();
}

// Needs parentFaceUpURL from the member-info answer and a picture in sharkenImage. The session is
// noted before sending, so that the answer can be matched to the account it was sent for.
void ParentInfoViewController::postParentAvatar() {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  sharkenImage.save(&buffer, "PNG");
  HttpRequest request;
  request.url = parentFaceUpURL;
  request.verb = "POST";
  QByteArray contentType;
  request.body = uploadBody(UserDefaults::standard().stringForKey(QStringLiteral("i_userid")), png, &contentType);
  request.headers.append({"User-Agent", QivConfigUtil::getUserAgent().toUtf8()});
  request.headers.append({"Content-Type", contentType});
  QPointer<ParentInfoViewController> self(this);
  const quint64 askedUnder = FamilySession::current();
  HttpClient::send(request, [self, askedUnder](const HttpResult& r) {
    if (!self) return;
    // Sent for an account that has gone since: nothing of it is shown.
    if (!FamilySession::isCurrent(askedUnder)) return self->hideWaiting();
    // An error that still brought a body goes to uploadRequestFinished, which judges by the body;
    // only an error with nothing to read counts as failed here.
    if (r.isTransportFailure() || (r.error && r.body.isEmpty())) self->uploadRequestFailed(r);
    else self->uploadRequestFinished(r);
  });
}

// Success is the body "0" exactly; even a trailing line break makes it a failure. After a failure
// the page stays in edit mode with the picture kept, so saving again repeats the attempt.
void ParentInfoViewController::uploadRequestFinished(const HttpResult& result) {
  hideWaiting();
  if (QString::fromUtf8(result.body) == QLatin1String("0")) {
    notify(QStringLiteral("修改成功"));
    parentAvatar->setImage(QPixmap::fromImage(sharkenImage));
    enterViewModel();
  } else {
    notify(QStringLiteral("头像上传失败"));
  }
  // Posted after a failed upload too, because the nickname was accepted before the upload began.
  NotificationCenter::defaultCenter().post(Notifications::RefreshUserInfoView);
}

void ParentInfoViewController::uploadRequestFailed(const HttpResult& result) {
  hideWaiting();
  notify(QStringLiteral("头像上传失败"));
  // A failure may come without an error object; the description is then logged as empty.
  qCInfo(lcAccount).noquote() << " Error - Statistics file upload failed: \""
                              << (result.error ? result.error->localizedDescription() : QString()) << "\"";
  NotificationCenter::defaultCenter().post(Notifications::RefreshUserInfoView);
}

// --- answers ----------------------------------------------------------------------------------------------------

void ParentInfoViewController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  if (request.method() == kSetNickname) {
    ApiQivGeneralHelper answer(QStringLiteral("response"));
    answer.setResponse(response);
    if (!response.isFault() && answer.checkHttpResponse() == 0) {
      // The server refused the name: its own message is shown and the page stays in edit mode.
      if (answer.retcode() != 0) {
        notify(answer.resultMap().value(QStringLiteral("message")).toString());
      } else {
        // With a picture the success message and the return to view mode wait for the upload;
        // without one the save is finished here.
        if (!sharkenImage.isNull()) {
          requestAvatarUrl();
        } else {
          notify(QStringLiteral("修改成功"));
          NotificationCenter::defaultCenter().post(Notifications::RefreshUserInfoView);
          enterViewModel();
        }
        // cancelEdit reads this key, so the accepted name has to be stored at once. It holds even
        // if the picture then fails to upload.
        if (!nickNameLabel->text().isEmpty())
          UserDefaults::standard().setString(nickNameLabel->text(), QStringLiteral("nickname"));
      }
    }
    // With a picture to send the overlay stays up until the upload answers.
    if (sharkenImage.isNull() || answer.retcode() != 0) hideWaiting();
    return;
  }
  if (request.method() == ApiQivGetMemberBasicInfoHelper::methodName()) {
    ApiQivGetMemberBasicInfoHelper answer(QStringLiteral("response"));
    answer.setResponse(response);
    // Without an address the upload is not tried. The page stays in edit mode and keeps the
    // picture for another save.
    if (response.isFault() || answer.checkHttpResponse() != 0) {
      hideWaiting();
      return;
    }
    // Has to be set before postParentAvatar, which takes the address from this field.
    parentFaceUpURL = QUrl(answer.resultMap().value(QStringLiteral("upload_avatar_url")).toString());
    postParentAvatar();
  }
}

// Serves both requests, but only a failed nickname change is announced on the page.
void ParentInfoViewController::requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) {
  hideWaiting();
  if (request.method() == kSetNickname) notify(QStringLiteral("网络错误,修改失败"));
  ApiBaseHelper::reportRequestFailure(error);
}

// Neither an answer nor an error came, so the overlay has to be taken down here or it would keep
// covering the page.
void ParentInfoViewController::requestDidFinishWithoutAnswer(const XmlRpcRequest&) { hideWaiting(); }
