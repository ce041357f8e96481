// First-launch scene loading (the overlay over the root screen) and the
// profile refresh of the root pane.
#include <QTimer>

#include "api/ApiQivGetAudioScenes.h"
#include "api/ApiQivGetMemberBasicInfoHelper.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "app/HomeViewController.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "views/StoshelIndicator.h"

namespace {

ImageView* picture(const QRectF& frame, const QString& name, QWidget* parent, bool shown) {
  auto* v = new ImageView(frame, parent);
  v->setObjectName(name);
  v->setImage(UIImage::named(name));
  v->setVisible(shown);
  return v;
}

}  // namespace

void BodyViewController::sendGetAudioScenesApi() {
  initGetAudioScenesView();
  startGettingDataTime = Clock::now();
  ApiQivGetAudioScenes call(QStringLiteral("request"));
  call.addParam(QString(), QStringLiteral("default"));
  call.addParam(QivConfigUtil::getBabyAgeFromBirthDay(
                    UserDefaults::standard().stringForKey(QString::fromLatin1(QivConfigUtil::kKidBirthday))),
                QStringLiteral("age"));
  ++scenesRequestSerial_;
  // A request that cannot even be sent (no endpoint) ends like a network error.
  if (!call.sendRequestWithXMLDelegate(this)) showGetAudioScenesState(ScenesState::EndNetError);
}

void BodyViewController::initGetAudioScenesView() {
  // A previous overlay goes later: the retry comes from its own button.
  if (getAudioScenesView) {
    getAudioScenesView->hide();
    getAudioScenesView->deleteLater();
  }
  getAudioScenesOK = false;
  getAudioScenesState = ScenesState::Waiting;
  AppDelegate* app = AppDelegate::shared();
  // Over the whole root screen (built now if it has not been shown yet).
  QWidget* host = app->homeVC ? app->homeVC->view() : nullptr;
  if (!host && isViewLoaded()) host = view()->window();
  auto* overlay = new View(QRectF(0, 0, 1024, 768), host);
  overlay->setObjectName(QStringLiteral("getAudioScenesView"));
  overlay->setBackgroundColor(UIColor::grey(0, 0.7));
  // Touches stop at the overlay: the screen behind waits for the scenes.
  overlay->setAttribute(Qt::WA_NoMousePropagation);
  getAudioScenesView = overlay;

  auto* panel = new View(QRectF(290, 236, 443, 296), overlay);
  panel->setObjectName(QStringLiteral("getAudioScenesPanel"));
  auto* bg = new ImageView(QRectF(0, 0, 443, 296), panel);
  bg->setContentMode(ImageView::ContentMode::Tile);
  bg->setImage(UIImage::named(QStringLiteral("firstLaunchImg_BG")));

  getAudioScenesWaitImg = picture(QRectF(130, 120, 127, 40), QStringLiteral("firstLaunchImg_adding"), panel, true);
  waitIndicator = new WaitIndicator(panel);
  waitIndicator->setObjectName(QStringLiteral("waitIndicator"));
  View::setFrameOf(waitIndicator, QRectF(267, 155, 26, 7));
  waitIndicator->setContentMode(ImageView::ContentMode::ScaleAspectFit);
  waitIndicator->show();
  getAudioScenesOKImg = picture(QRectF(128, 119, 167, 43), QStringLiteral("firstLaunchImg_added"), panel, false);
  getAudioScenesNoNetworkImg =
      picture(QRectF(126.5, 110, 170, 71), QStringLiteral("firstLaunchImg_add_noNetwork"), panel, false);
  getAudioScenesTimeOutImg =
      picture(QRectF(125.5, 118, 172, 44), QStringLiteral("firstLaunchImg_add_timeOut"), panel, false);
  getAudioScenesNetErrorImg =
      picture(QRectF(126.5, 110, 170, 71), QStringLiteral("firstLaunchImg_add_netError"), panel, false);
  getAudioScenesEndBtn = new Button(QRectF((443 - 197) / 2, 195, 186, 54), panel);
  getAudioScenesEndBtn->setObjectName(QStringLiteral("getAudioScenesEndBtn"));
  getAudioScenesEndBtn->setVisible(false);
  getAudioScenesEndBtn->addTarget(this, [this](Button* b) { getAudioScenesEndBtnAction(b); });
  // After a failure the family can go on without scenes: the shelf's add
  // tile fetches them later.
  getAudioScenesLaterBtn = new Button(QRectF((443 - 197) / 2, 251, 186, 38), panel);
  getAudioScenesLaterBtn->setObjectName(QStringLiteral("getAudioScenesLaterBtn"));
  getAudioScenesLaterBtn->setTitle(QStringLiteral("稍后再说"));
  getAudioScenesLaterBtn->setTitleFont(UIFont::systemFont(17));
  getAudioScenesLaterBtn->setTitleColor(UIColor::rgb255(52, 181, 188));
  getAudioScenesLaterBtn->setTitleColor(UIColor::rgb255(255, 173, 31), Button::Highlighted);
  getAudioScenesLaterBtn->setVisible(false);
  getAudioScenesLaterBtn->addTarget(this, [this](Button*) { closeGetAudioScenesView(); });
  // While it waits, Escape reaches nothing under it.
  EscapeKey::setBarrier(overlay);

  if (host) {
    overlay->show();
    overlay->raise();
  }
}

void BodyViewController::showGetAudioScenesState(ScenesState state) {
  getAudioScenesState = state;
  if (state == ScenesState::Waiting) return;
  getAudioScenesOK = state == ScenesState::EndOK;
  if (!getAudioScenesView) return;
  if (getAudioScenesWaitImg) getAudioScenesWaitImg->hide();
  if (waitIndicator) {
    waitIndicator->stopAnimating();
    waitIndicator->hide();
  }
  const QList<QPair<ImageView*, ScenesState>> pictures{{getAudioScenesOKImg, ScenesState::EndOK},
                                                       {getAudioScenesNoNetworkImg, ScenesState::EndNoNetwork},
                                                       {getAudioScenesTimeOutImg, ScenesState::EndTimeOut},
                                                       {getAudioScenesNetErrorImg, ScenesState::EndNetError}};
  for (const auto& [img, s] : pictures)
    if (img) img->setVisible(s == state);
  if (getAudioScenesEndBtn) {
    getAudioScenesEndBtn->setBackgroundImage(UIImage::named(
        getAudioScenesOK ? QStringLiteral("firstLaunch_addedBtn") : QStringLiteral("firstLaunch_add_noNetworkBtn")));
    getAudioScenesEndBtn->show();
    getAudioScenesEndBtn->raise();
  }
  if (getAudioScenesLaterBtn) getAudioScenesLaterBtn->setVisible(!getAudioScenesOK);
  // Escape closes the overlay as it ends (without a retry); Enter presses its button.
  EscapeKey::setAction(getAudioScenesView, [this] { closeGetAudioScenesView(); });
  EscapeKey::setDefaultAction(getAudioScenesView, [this] {
    if (getAudioScenesEndBtn) getAudioScenesEndBtnAction(getAudioScenesEndBtn);
  });
}

void BodyViewController::closeGetAudioScenesView() {
  if (!getAudioScenesView) return;
  getAudioScenesView->hide();
  getAudioScenesView->deleteLater();
  getAudioScenesView = nullptr;
}

void BodyViewController::getAudioScenesEndBtnAction(Button*) {
  closeGetAudioScenesView();
  if (!getAudioScenesOK) sendGetAudioScenesApi();
}

void BodyViewController::refreshFromRemoteServer() {
  if (QivConfigUtil::isNotLogin() || !QivConfigUtil::HasReachable()) return;
  requestUserInfo();
}

void BodyViewController::requestUserInfo() {
  ApiQivGetMemberBasicInfoHelper call(QStringLiteral("request"));
  call.addParam(QStringLiteral("baby,new_notification_num,extcredit,uc"), QStringLiteral("need"));
  call.sendRequestWithXMLDelegate(this);
}

void BodyViewController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  if (request.method() == ApiQivGetAudioScenes::methodName()) {
    const qint64 elapsed = startGettingDataTime.msecsTo(Clock::now());
    if (elapsed < kMinimumWaitMs) {
      // A quick answer is held for the full wait, so that the waiting state
      // is seen; the screen does not change meanwhile.
      const quint64 serial = scenesRequestSerial_;
      QPointer<BodyViewController> self(this);
      QTimer::singleShot(kMinimumWaitMs, this, [self, serial, response] {
        if (self && self->scenesRequestSerial_ == serial) self->handleScenesAnswer(response);
      });
      return;
    }
    handleScenesAnswer(response);
  } else if (request.method() == ApiQivGetMemberBasicInfoHelper::methodName()) {
    handleMemberAnswer(response);
  }
}

void BodyViewController::handleScenesAnswer(const XmlRpcResponse& response) {
  if (isViewLoaded()) ProgressHUD::hideHUDForView(view(), false);
  ApiQivGetAudioScenes answer(QStringLiteral("response"));
  answer.setResponse(response);
  if (answer.checkHttpResponse() != 0 || answer.retcode() != 0) {
    // Only a decoded answer counts as "added"; anything else offers a retry.
    showGetAudioScenesState(ScenesState::EndNetError);
    return;
  }
  showGetAudioScenesState(ScenesState::EndOK);
  for (const QVariant& entry : answer.resultMap().value(QStringLiteral("scene_list")).toList())
    if (ScenePtr scene = Scene::initWithDictionary(entry)) appendScene(scene);
  dressSceneScrollView();
  QivDBUtil::addSceneList(sceneArray);
}

void BodyViewController::handleMemberAnswer(const XmlRpcResponse& response) {
  ApiQivGetMemberBasicInfoHelper answer(QStringLiteral("response"));
  answer.setResponse(response);
  if (answer.checkHttpResponse() != 0) return;
  reloadBabyInfo();
  NotificationCenter::defaultCenter().post(Notifications::ReloadBabyInfo);
}

void BodyViewController::requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) {
  if (isViewLoaded()) ProgressHUD::hideHUDForView(view(), false);
  const QString codeEvent = QStringLiteral("http_request_code");
  ScenesState state = ScenesState::EndNetError;
  if (error.isHttp()) {
    Analytics::event(codeEvent, QString::number(error.code()));
  } else if (error.isNoNetwork()) {
    state = ScenesState::EndNoNetwork;
    Analytics::event(codeEvent, QStringLiteral("no_network"));
  } else if (error.isTimedOut()) {
    state = ScenesState::EndTimeOut;
    Analytics::event(codeEvent, QStringLiteral("request_time_out"));
  } else if (error.isConnection()) {
    Analytics::event(codeEvent, QStringLiteral("net_error"));
  }
  Analytics::event(QStringLiteral("http_request_errortime"), QivConfigUtil::timeIntervalHalfhour());
  // Every failure of the scene request ends the wait with a retry; a failed
  // profile refresh leaves the overlay alone.
  if (request.method() == ApiQivGetAudioScenes::methodName()) {
    ++scenesRequestSerial_;
    showGetAudioScenesState(state);
  }
  dressSceneScrollView();
}

void BodyViewController::requestDidFinishWithoutAnswer(const XmlRpcRequest& request) {
  if (request.method() != ApiQivGetAudioScenes::methodName()) return;
  if (isViewLoaded()) ProgressHUD::hideHUDForView(view(), false);
  ++scenesRequestSerial_;
  showGetAudioScenesState(ScenesState::EndNetError);
}
