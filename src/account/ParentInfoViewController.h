#pragma once
#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/ViewController.h"

class Button;
class ImageView;
class Label;
class ProgressHUD;
class TextField;
class View;
class VKPushedView;
class VKRoundCornerButton;
struct HttpResult;

// The parent profile pane of the personal centre: the parent's picture and
// nickname, an edit mode to type a new nickname and pick a new picture
// (camera or album, kept at 324 x 324), and saving: qiv.setNickname, then,
// with a new picture, the upload address from the member information and a
// multipart POST of "uid" and "Filedata" whose answer "0" means success.
class ParentInfoViewController : public ViewController, public XmlRpcConnectionDelegate {
  Q_OBJECT
 public:
  explicit ParentInfoViewController(QObject* parent = nullptr);

  QPointer<VKPushedView> mainView;
  QPointer<ImageView> parentAvatar;
  QPointer<Button> photo;
  QPointer<Label> parentNickNameLabel;
  QPointer<TextField> nickNameLabel;
  QPointer<View> seperateLine;
  QPointer<VKRoundCornerButton> editButton;
  QPointer<VKRoundCornerButton> cancelButton;
  QPointer<VKRoundCornerButton> saveButton;
  QImage sharkenImage;
  QUrl parentFaceUpURL;

  void enterEditModel();
  void enterViewModel();
  void cancelEdit();
  void changeName();
  void changeParentAvatar();
  void tapOnAvatar();
  void takePhoto();
  void choosePhoto();
  // The picker's answer: the edited picture (from the album when fromLibrary).
  void didFinishPickingImage(const QImage& edited, bool fromLibrary);
  void sendChangeNickNameRequest(const QString& nickname);
  void requestAvatarUrl();
  void postParentAvatar();
  void uploadRequestFinished(const HttpResult& result);
  void uploadRequestFailed(const HttpResult& result);
  bool isEditing() const { return editing_; }

  // A square canvas as high as the picture, the picture centred across it.
  static QImage chooseImg(const QImage& image);
  static QImage scaleToSize(const QImage& image, const QSize& size);
  // The upload's body and content type for a picture and a user id.
  static QByteArray uploadBody(const QString& uid, const QByteArray& png, QByteArray* contentType);

  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;
  void requestDidFinishWithoutAnswer(const XmlRpcRequest& request) override;

 protected:
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 private:
  void showWaiting();
  void hideWaiting();
  void showOverlayText(const QString& text);
  void notify(const QString& text);
  QPointer<ProgressHUD> waiting_;
  bool editing_ = false;
};
