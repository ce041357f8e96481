/*
 * Opens the story popup, fills it from the server and closes it. Both constructors make the box
 * and the error page first and may then send the information request, so an answer can arrive
 * before the view is loaded; infoArrived_ remembers that and viewDidLoad then fills the views. An
 * answer is merged into currentSong, shown and written to the local database. A failed information
 * request can bring up the error page, whose retry sends the request again, while a failed like
 * only shows a short text. Closing goes through dismissPopup, which acts once.
 */
#include "catalog/SongInfoViewController.h"

#include <QMouseEvent>
#include <QPainterPath>

#include "api/ApiQivGeneralHelper.h"
#include "api/ApiWenloGetAudioInfoHelper.h"
#include "download/QivSongUtil.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Toast.h"
#include "platform/ui/UIColor.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "views/StoshelIndicator.h"

namespace {

// The request name by which the three connection callbacks tell a like from an information
// request.
const QString kDigg = QStringLiteral("qiv.diggObj");

// The popup's own view: the dimmed screen, which hears the touches that no
// control takes.
class PopupBackdrop : public View {
 public:
  PopupBackdrop(SongInfoViewController* owner) : View(QRectF(0, 0, 1024, 768)), owner_(owner) {}

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    // Presses that the box's children leave unhandled also arrive here, so touchesBegan has to
    // test the position itself.
    if (owner_) owner_->touchesBegan(e->position().toPoint());
    e->accept();
  }

 private:
  // Held weakly, so a press that comes after the controller is gone does nothing.
  QPointer<SongInfoViewController> owner_;
};

}  // namespace

SongInfoViewController::SongInfoViewController(const SongPtr& song, qint64 cellType, QObject* parent)
    : ViewController(parent), cellType(cellType) {
  // Later updates change this copy and not the opening list's story; a null story becomes an empty
  // one.
  currentSong = song ? song->copySong() : std::make_shared<Song>();
  // A copy has no download address, and the details answer brings none: the
  // popup's download button fetches from the address the list was given.
  if (song) currentSong->downUrl = song->downUrl;
  commonInit();
  if (QivConfigUtil::ReachableViaWiFi()) {
    loadAudioInfoWithAudioId(currentSong->songId);
  } else if (QivSongUtil::isSongMultichapter(currentSong) && QivDBUtil::hasSongId(currentSong->sid)) {
    // Off Wi-Fi nothing is asked of the server: a stored book shows its
    // stored chapters.
    if (SongPtr stored = QivDBUtil::getSong(currentSong->sid)) currentSong = stored;
  }
  // Read last, because the stored book may just have replaced currentSong.
  chapterSongList = currentSong->chapterSongs;
}

SongInfoViewController::SongInfoViewController(const QString& songId, qint64 cellType, QObject* parent)
    : ViewController(parent), cellType(cellType) {
  currentSong = std::make_shared<Song>();
  // Set before the request, since resendRequest reads the id from currentSong. Unlike the other
  // constructor, this one asks the server on any network, as the id is all it has.
  currentSong->songId = songId;
  commonInit();
  loadAudioInfoWithAudioId(songId);
}

SongInfoViewController::~SongInfoViewController() {
  NotificationCenter::defaultCenter().removeObserver(this);
  if (sharePanel) delete sharePanel.data();
  // Deleted here because a popup whose view was never loaded has not put the box into any view. If
  // the box is already gone, the pointer is null and nothing happens.
  delete showView.data();
}

void SongInfoViewController::commonInit() {
  setModalPresentationStyle(PresentationStyle::OverFullScreen);
  setModalTransitionStyle(TransitionStyle::CrossDissolve);
  // Centred on the 1024 x 768 screen: (1024 - 784) / 2 = 120 and (768 - 648) / 2 = 60.
  // touchesBegan repeats these limits as numbers, so change both together.
  showView = new View(QRectF(120, 60, 784, 648));
  showView->setObjectName(QStringLiteral("showView"));
  // Made before the first request leaves: a failure may come back at once.
  errorPage = new ErrorPageView(QRectF(0, 195, 784, 453), UIColor::white());
  errorPage->setObjectName(QStringLiteral("errorPage"));
  errorPage->setDelegate(this);
}

SongInfoViewDelegate* SongInfoViewController::delegate() const {
  // A delegate that is a QObject is held weakly.
  if (delegateIsObject_ && !delegateObject_) return nullptr;
  return delegate_;
}

void SongInfoViewController::setDelegate(SongInfoViewDelegate* d) {
  delegate_ = d;
  // The cast finds the QObject side of the delegate, if it has one. The flag keeps apart a QObject
  // that has since died, for which delegate() answers null, and a plain delegate, which is held by
  // a raw pointer and must outlive its use here.
  delegateObject_ = dynamic_cast<QObject*>(d);
  delegateIsObject_ = delegateObject_ != nullptr;
}

// --- building ----------------------------------------------------------------------

void SongInfoViewController::loadView() {
  auto* backdrop = new PopupBackdrop(this);
  backdrop->setObjectName(QStringLiteral("songInfoView"));
  backdrop->setBackgroundColor(UIColor::grey(0, 0.5));
  setView(backdrop);
  // Escape closes the popup as a touch outside its box does.
  EscapeKey::setAction(backdrop, [this] { touchesBegan(QPoint(0, 0)); });
}

void SongInfoViewController::viewDidLoad() {
  showView->setCornerRadius(15);
  showView->setBackgroundColor(UIColor::rgbF(0.71, 0.95, 0.97));
  // The box clips what it holds to its rounded corners.
  QPainterPath outline;
  outline.addRoundedRect(QRectF(0, 0, 784, 648), 15, 15);
  showView->setMask(QRegion(outline.toFillPolygon().toPolygon()));
  View::addSubviewTo(view(), showView);
  showView->show();
  dressHeadView();
  if (cellType != -11) dressBodyView();
  // Fills the views at once when there is no network or when the answer came before they existed;
  // an answer that comes later refreshes them itself.
  if (!QivConfigUtil::HasReachable() || infoArrived_) reloadSongInfoView();
  // The overlay of a request sent before the view existed stays in front.
  if (ProgressHUD* hud = ProgressHUD::HUDForView(showView)) hud->raise();
  auto& center = NotificationCenter::defaultCenter();
  // The handlers capture this, so the destructor must remove them.
  center.addObserver(this, Notifications::ChangeToSongPlaying, [this](const Notification&) { updateSongInfoView(); });
  center.addObserver(this, Notifications::ChangePlayViewDownloadButton,
                     [this](const Notification&) { updateSongInfoView(); });
}

void SongInfoViewController::reloadSongInfoView() {
  updateHeadView();
  updateBodyView();
  updateButtonState();
}

// The lighter refresh for play and download changes: buttons and chapter rows only, leaving the
// head and the details as they are.
void SongInfoViewController::updateSongInfoView() {
  updateButtonState();
  reloadChapterCell();
}

// --- loading the story's information ------------------------------------------------------

void SongInfoViewController::loadAudioInfoWithAudioId(const QString& audioId) {
  if (errorPage) View::removeFromSuperview(errorPage);
  // Shown before sending, as a failure may come back during the send and must find the overlay to
  // hide.
  showLoadingOverlay();
  ApiWenloGetAudioInfoHelper request(QStringLiteral("request"));
  request.addParam(audioId, QStringLiteral("audio_id"));
  if (!request.sendRequestWithXMLDelegate(this)) hideLoadingOverlay();
}

void SongInfoViewController::showLoadingOverlay() {
  if (!showView) return;
  // Attached to the box rather than to view(), so it also works from the constructors, before the
  // view is loaded.
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(showView, true);
  hud->setCustomView(new StoshelIndicator());
  hud->setMode(ProgressHUD::Mode::CustomView);
  hud->setBoxColor(UIColor::clear());
}

void SongInfoViewController::hideLoadingOverlay() {
  if (showView) ProgressHUD::hideHUDForView(showView, true);
}

void SongInfoViewController::showTextOverlay(const QString& text, double seconds, bool animated) {
  if (!isViewLoaded()) return;
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(view(), animated);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setLabelText(text);
  hud->hide(animated, seconds);
}

void SongInfoViewController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  if (request.method() == ApiWenloGetAudioInfoHelper::methodName()) {
    hideLoadingOverlay();
    if (response.isFault()) return;
    ApiWenloGetAudioInfoHelper answer(QStringLiteral("response"));
    answer.setResponse(response);
    if (answer.checkHttpResponse() != 0) return;
    if (errorPage) View::removeFromSuperview(errorPage);
    const QVariantMap result = answer.resultMap();
    const QVariant audio = result.value(QStringLiteral("audio"));
    const QString domain = result.value(QStringLiteral("audio_domain")).toString();
    const QString icon = audio.toMap().value(QStringLiteral("icon_url")).toString();
    // The cover already on screen serves as the placeholder until the new one has loaded.
    if (!icon.isEmpty() && songIcon) songIcon->setImageWithURL(icon, songIcon->image());
    if (audio.typeId() != QMetaType::QVariantMap) return;
    currentSong->updateSongWithDictionary(audio, domain);
    infoArrived_ = true;
    reloadSongInfoView();
    // Stored after the merge, so the database gets the updated record.
    if (QivDBUtil::hasSongId(currentSong->songId.toLongLong())) QivDBUtil::updateSong(currentSong);
    else QivDBUtil::addSong(currentSong);
  } else if (request.method() == kDigg) {
    hideLoadingOverlay();
    // Cleared before the early returns, so that a refused like does not stay marked as running.
    isLoadingComment = false;
    if (response.isFault()) return;
    ApiQivGeneralHelper answer(QStringLiteral("response"));
    answer.setResponse(response);
    if (answer.checkHttpResponse() != 0 || answer.retcode() != 0) return;
    const QVariant retvalue = answer.resultMap().value(QStringLiteral("retvalue"));
    // 1 thanks for the like, 0 says it was given before. The isValid tests matter because a
    // missing value also converts to 0. The button is selected in either case.
    if (retvalue.isValid() && retvalue.toLongLong() == 1) Toast::showToast(QStringLiteral("谢谢你的赞"), view(), true, 1.5);
    else if (retvalue.isValid() && retvalue.toLongLong() == 0) Toast::showToast(QStringLiteral("已经赞过啦"), view(), true, 1.5);
    if (commentBtn) commentBtn->setSelected(true);
  }
}

void SongInfoViewController::requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) {
  hideLoadingOverlay();
  ApiBaseHelper::reportRequestFailure(error);
  if (request.method() == kDigg) {
    // A failed like says so briefly and leaves the story on screen.
    isLoadingComment = false;
    const QString text = error.isNoNetwork()  ? QStringLiteral("暂无网络，请设置网络后重试")
                         : error.isTimedOut() ? QStringLiteral("连接超时，请重试")
                                              : QStringLiteral("网络异常，请设置网络后重试");
    showTextOverlay(text, 1.5, true);
    return;
  }
  if (!errorPage) return;
  // No network is tested first and has its own page. A timeout or an error from outside the URL
  // domain shows the load error; other URL errors show no page.
  if (error.isNoNetwork()) errorPage->showErrorPageWithType(ErrorPageView::NoNetwork);
  else if (error.domain() != NetworkError::kURLDomain || error.isTimedOut())
    errorPage->showErrorPageWithType(ErrorPageView::LoadError);
}

void SongInfoViewController::requestDidFinishWithoutAnswer(const XmlRpcRequest& request) {
  hideLoadingOverlay();
  if (request.method() == kDigg) isLoadingComment = false;
}

QWidget* SongInfoViewController::viewToShowErrorPage() { return showView; }

void SongInfoViewController::resendRequest() { loadAudioInfoWithAudioId(currentSong->songId); }

// --- dismissal ------------------------------------------------------------------------------------

void SongInfoViewController::touchesBegan(const QPoint& point) {
  // The edges count as outside: x = 120 fails the first test. Escape sends (0, 0), which is
  // outside too, so it also does nothing while the share panel is open.
  const bool inBox = point.x() > 120 && point.x() < 904 && point.y() > 60 && point.y() < 708;
  if (inBox || isShareViewPresent) return;
  dismissPopup();
}

void SongInfoViewController::dismissPopup(std::function<void()> afterwards) {
  // A second touch during the closing animation is ignored, so dismissed is emitted at most once.
  if (dismissing_) return;
  dismissing_ = true;
  if (isViewLoaded()) static_cast<View*>(view())->setBackgroundColor(UIColor::clear());
  // The controller may be gone when the animation ends; the signal is then skipped, but afterwards
  // still runs.
  QPointer<SongInfoViewController> self(this);
  dismissViewControllerAnimated(true, [self, afterwards] {
    if (self) emit self->dismissed();
    if (afterwards) afterwards();
  });
}
