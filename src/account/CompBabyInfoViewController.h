#pragma once
#include <QPointer>
#include <QUrl>
#include <optional>

#include "account/EditBabyInfoView.h"
#include "model/BabyBaseInfo.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "account/UserBaseController.h"

// "完善宝贝信息": the child's profile asked of a family that has just registered
// or logged in without a child. It sits in the log-in dialog's panel (440 x
// 525, no close button: it is left only by saving), saves the profile, uploads
// the picture, refreshes the account and closes the whole log-in flow.
class CompBabyInfoViewController : public UserBaseController, public XmlRpcConnectionDelegate, public EditBabyInfoViewDelegate {
  Q_OBJECT
 public:
  explicit CompBabyInfoViewController(QObject* parent = nullptr);

  QPointer<EditBabyInfoView> editBabyInfoView;
  QUrl babyFaceUpURL;
  std::optional<BabyBaseInfo> editViewData;
  bool saving = false;
  bool closed = false;  // the log-in flow was dismissed

  void editOKAction(const BabyBaseInfo& info) override;
  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;
  // Also what is left of a save when its family has gone meanwhile.
  void requestDidFinishWithoutAnswer(const XmlRpcRequest& request) override;

 protected:
  void viewDidLoad() override;

 private:
  void endSaving();
  void toast(const QString& text);
  void close();
  void uploadPicture();
};
