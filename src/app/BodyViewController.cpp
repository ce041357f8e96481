#include "app/BodyViewController.h"

#include "account/SettingViewController.h"
#include "account/SureParentsViewController.h"
#include "api/ApiQivGetAudioScenes.h"
#include "app/AppDelegate.h"
#include "app/HomeViewController.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UIImage.h"
#include "store/QivConfigUtil.h"

namespace {
// The scenes' answer has no reader until the shelf is built.
class IgnoredAnswer : public XmlRpcConnectionDelegate {
 public:
  void requestDidReceiveResponse(const XmlRpcRequest&, const XmlRpcResponse&) override {}
  void requestDidFailWithError(const XmlRpcRequest&, const NetworkError& error) override {
    ApiBaseHelper::reportRequestFailure(error);
  }
};
IgnoredAnswer& ignoredAnswer() {
  static IgnoredAnswer delegate;
  return delegate;
}
}  // namespace

BodyViewController::BodyViewController(QObject* parent)
    : NotBuiltYetController(QStringLiteral("我的故事"), QRect(0, 0, 1024, 624), parent) {}

void BodyViewController::loadView() {
  NotBuiltYetController::loadView();
  babyHeadIcon = new Button(QRectF(40, 24, 96, 96), view());
  babyHeadIcon->setObjectName(QStringLiteral("babyHeadIcon"));
  babyHeadIcon->setCornerRadius(48);
  const AppDelegate* app = AppDelegate::shared();
  babyHeadIcon->setBackgroundImage(app && !app->babyIcon.isNull() ? QPixmap::fromImage(app->babyIcon)
                                                                  : UIImage::named(QStringLiteral("boyIcon")));
  babyHeadIcon->addTarget(this, [this](Button*) { changeBabyFaceClick(); });
}

void BodyViewController::changeBabyFaceClick() {
  if (!QivConfigUtil::getChangeSureParents()) {
    showSettingViewController();
    return;
  }
  QPointer<BodyViewController> self(this);
  auto* gate = new SureParentsViewController([self] {
    if (self) self->showSettingViewController();
  });
  gate->setModalTransitionStyle(ViewController::TransitionStyle::CrossDissolve);
  gate->setModalPresentationStyle(ViewController::PresentationStyle::OverFullScreen);
  AppDelegate* app = AppDelegate::shared();
  ViewController* presenter = app && app->homeVC ? static_cast<ViewController*>(app->homeVC) : this;
  presenter->presentViewController(gate, true);
}

void BodyViewController::showSettingViewController() {
  AppDelegate* app = AppDelegate::shared();
  NavigationController* nav = app && app->homeVC ? app->homeVC->navigationController() : nullptr;
  if (!nav && app) nav = app->mainController;
  if (!nav) return;
  auto* centre = new SettingViewController();
  centre->view()->setGeometry(0, 0, 1024, 768);
  nav->pushViewController(centre, true);
}

void BodyViewController::sendGetAudioScenesApi() {
  ApiQivGetAudioScenes call(ApiBaseHelper::kRequestType);
  call.addParam(QivConfigUtil::getBabyAgeFromBirthDay(QivConfigUtil::getBabyBirthday()), QStringLiteral("age"));
  call.sendRequestWithXMLDelegate(&ignoredAnswer());
}
