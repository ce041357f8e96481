#pragma once
#include <QPointer>
#include <QUrl>
#include <optional>

#include "account/EditBabyInfoView.h"
#include "model/BabyBaseInfo.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/ViewController.h"

class Button;
class ImageView;
class Label;
class StackedViewController;
class View;

// The child info pane "宝贝信息" of the personal centre: a view mode with the
// child's picture, nickname, age and sex, and an edit mode with the child
// profile form. A save goes qiv.setKidInfo → qiv.getMemberBasicInfo → (with a
// picture) qiv.uploadKidAvatar → the picture's multipart upload.
class BabyInforViewController : public ViewController, public XmlRpcConnectionDelegate, public EditBabyInfoViewDelegate {
  Q_OBJECT
 public:
  explicit BabyInforViewController(QObject* parent = nullptr);
  ~BabyInforViewController() override;

  QPointer<View> mainView, babyInfoShowPanel;
  QPointer<ImageView> babyFaceImg;
  QPointer<Label> nameInfo, ageInfo, sexInfo;
  QPointer<Button> editButton;
  QPointer<EditBabyInfoView> editBabyInfoView;
  std::optional<BabyBaseInfo> editViewInfo;
  QUrl babyFaceUpURL;
  QString kid_nickname, kid_sex, kid_age;
  bool saving = false;  // the save chain runs (the overlay is up)

  void editOKAction(const BabyBaseInfo& info) override;
  void cancelAction() override;
  void editAction();
  void editAndchangeBabyface();
  void showBabyInfoPanel();
  void refreshBabyInfo();
  void refreshBabyInfoView();
  void refreshFromRemoteServer();
  void requestUserInfo();
  void loadBabyFaceURL();
  void postBabyFace();
  bool saveBabyIconImage(const QImage& image);
  void saveBabyIconWitch(const QImage& image);

  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;
  // Also what is left of a save when its family has gone meanwhile.
  void requestDidFinishWithoutAnswer(const XmlRpcRequest& request) override;

  // The save chain's answers, shared with the profile completion screen.
  static QVariantMap setKidInfoParams(const BabyBaseInfo& info);

 protected:
  void loadView() override;

 private:
  void endSaving();
  void toast(const QString& text);
  void showEditForm(bool fresh);
};
