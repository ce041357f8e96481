// The now-playing view's actions: download, favourite, details, add to
// scenes, like and share.
#include "Utils/BCDEncoding.h"
#include "account/LoginEntryController.h"
#include "account/SureParentsViewController.h"
#include "api/ApiQivGeneralHelper.h"
#include "api/QivStatClick.h"
#include "app/AppDelegate.h"
#include "app/HomeViewController.h"
#include "catalog/SongInfoViewController.h"
#include "download/ChapterDownloadController.h"
#include "download/QivSongUtil.h"
#include "lists/AddSongToScenesController.h"
#include "model/Chapter.h"
#include "platform/NotificationCenter.h"
#include "platform/services/Analytics.h"
#include "platform/services/ShareClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Toast.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "player/PlayViewController.h"
#include "player/SongViewController.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "store/WenloConfig.h"
#include "views/StoshelIndicator.h"

namespace {
// The list id under which favBtnClick looks up, adds and removes a song; all three calls must use
// the same one.
constexpr qint64 kFavourites = -4;
// Names the like request. Both answer callbacks compare against it and ignore answers to other
// requests.
const QString kDigg = QStringLiteral("qiv.diggObj");
const QString kRights = QStringLiteral("版权方要求，暂不提供离线下载");
// The share sheet offers these names and didSelectSnsPlatform compares against the same strings. A
// name added here needs a branch there, or only the picture is filled in.
const QStringList kPlatforms{"qq", "qzone", "wxtimeline", "wxsession", "tencent", "sina", "email"};

QString shareText(const QString& name) {
  return QStringLiteral("我正在用#BrevinWenloHD#给孩子听《%1》,你也可以试试!").arg(name);
}
}  // namespace

void PlayViewController::showOverlay(const QString& text, double seconds) {
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(view(), true);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setLabelText(text);
  hud->hide(true, seconds);
}

// This overlay has no timer, unlike showOverlay, so each path that ends a request has to call
// hideLoadingOverlay.
void PlayViewController::showLoadingOverlay() {
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(view(), true);
  hud->setCustomView(new StoshelIndicator());
  hud->setMode(ProgressHUD::Mode::CustomView);
  hud->setBoxColor(UIColor::clear());
}

void PlayViewController::hideLoadingOverlay() { ProgressHUD::hideHUDForView(view(), true); }

// Both styles are set before presenting. OverFullScreen keeps this view visible behind the sheet,
// which the half-transparent backgrounds set in the completions rely on.
void PlayViewController::presentSheet(ViewController* vc, std::function<void()> completion) {
  vc->setModalPresentationStyle(ViewController::PresentationStyle::OverFullScreen);
  vc->setModalTransitionStyle(ViewController::TransitionStyle::CrossDissolve);
  presentViewController(vc, true, std::move(completion));
}

// --- download ---------------------------------------------------------------------------------

void PlayViewController::downBtnClick() {
  const AudioPtr playing = playingItem();
  if (!playing) return;
  const SongPtr base = baseSongOf(playing);
  // The base song's ban comes first and covers its chapters too: a chapter returns further down,
  // before the item's own flag is looked at.
  if (base && base->isDisallowDownload) {
    AlertCenter::postAlertWithMessage(kRights);
    return;
  }
  if (auto chapter = std::dynamic_pointer_cast<Chapter>(playing)) {
    // toLongLong gives 0 for an empty or non-numeric id, so the check below turns those away
    // together with negative ones.
    const qint64 storyId = chapter->audioId.toLongLong();
    if (storyId <= 0) return;  // no request goes out without a story id
    // The sheet gets a fresh Song holding just the ids and the chapter list. The ids are set
    // before the database call, because that call receives this same object.
    auto story = std::make_shared<Song>();
    story->sid = storyId;
    story->songId = chapter->audioId;
    story->chapterSongs = QivDBUtil::getChapterListWithSong(story);
    presentSheet(new ChapterDownloadController(story));
    return;
  }
  SongViewController* engine = AppDelegate::shared()->songVC;
  if (engine && engine->isLocalPlay) {
    Toast::showToast(QStringLiteral("已下载"), view(), true, 1.5);
  } else if (playing->isDisallowDownload) {
    Toast::showToast(kRights, view(), true, 1.5);
  } else {
    AppDelegate::shared()->downloadSong(playing, view(), 0, QStringLiteral("play_view"));
  }
}

// --- favourite ---------------------------------------------------------------------------------

void PlayViewController::favBtnClick() {
  // Favourites are kept for the base song, not for the playing item itself. Each tap asks the
  // database for the present state instead of trusting the button's picture, so the toggle follows
  // what is stored.
  const SongPtr base = baseSongOf(playingItem());
  if (!base || base->sid <= 0) return;
  if (QivDBUtil::isSong(base->sid, kFavourites)) {
    QivDBUtil::removeSong(base, kFavourites);
    favButton->setImage(UIImage::named(QStringLiteral("playPanel_btn_unFavorite")));
    showOverlay(QStringLiteral("已取消"), 0.6);
  } else {
    QivDBUtil::addSong(base, kFavourites);
    favButton->setImage(UIImage::named(QStringLiteral("playPanel_btn_favorite")));
    // Only adding is counted in the statistics; taking a favourite away is not.
    Analytics::event(QStringLiteral("audio_favorite"), QStringLiteral("PlayPanel"));
    QivStatClick::eventTagObjid(QStringLiteral("click_favorite"), QStringLiteral("play_view"),
                                QString::number(base->sid));
    showOverlay(QStringLiteral("已收藏"), 0.6);
  }
  // Posted after either branch, when the database has already changed, so an observer that reads
  // it again gets the new state.
  NotificationCenter::defaultCenter().post(Notifications::ChangePlayViewFavButton);
}

// --- details and scenes -------------------------------------------------------------------------

void PlayViewController::showInforView() {
  // Works on currentSong, while download, favourite and like start from playingItem().
  const SongPtr base = baseSongOf(currentSong);
  if (!base || base->songId.isEmpty()) return;
  presentSheet(new SongInfoViewController(base, -7));
}

void PlayViewController::addSongToScenes() {
  if (!currentSong) return;
  auto* sheet = new AddSongToScenesController(currentSong);
  // The completion runs later, when the sheet may already be gone. The QPointer is null by then,
  // and the background is left alone.
  QPointer<AddSongToScenesController> guard(sheet);
  presentSheet(sheet, [guard] {
    if (guard && guard->isViewLoaded())
      if (auto* v = qobject_cast<View*>(guard->view())) v->setBackgroundColor(UIColor::grey(0, 0.5));
  });
}

// --- like ---------------------------------------------------------------------------------------------

void PlayViewController::commendSong() {
  // A logged-in user's like goes out at once. Anyone else is led to the login, by way of the
  // parents' screen if that setting is on.
  if (!QivConfigUtil::isNotLogin()) {
    const SongPtr base = baseSongOf(playingItem());
    if (base && !base->songId.isEmpty()) setDiggTimesRequsestWith(base->songId);
    return;
  }
  // openLogin may be kept by the parents' screen and called later, so it holds a QPointer and does
  // nothing once this view is destroyed.
  QPointer<PlayViewController> self(this);
  auto openLogin = [self] {
    if (!self) return;
    auto* login = new LoginEntryController(1);
    login->setLoginPlaceType(1);
    auto* nav = new NavigationController(login);
    nav->setNavigationBarHidden(true);
    QPointer<LoginEntryController> screen(login);
    self->presentSheet(nav, [screen] {
      if (screen && screen->isViewLoaded())
        if (auto* v = qobject_cast<View*>(screen->view())) v->setBackgroundColor(UIColor::grey(0, 0.5));
    });
  };
  if (QivConfigUtil::getChangeSureParents())
    presentSheet(new SureParentsViewController(openLogin));
  else
    openLogin();
}

void PlayViewController::setDiggTimesRequsestWith(const QString& songId) {
  // Only one like runs at a time: a tap during a running request is dropped. The flag is cleared
  // when sending fails, when an answer comes and when the network reports an error.
  if (songId.isEmpty() || diggLoading_) return;
  showLoadingOverlay();
  diggLoading_ = true;
  ApiQivGeneralHelper request(QStringLiteral("request"), kDigg);
  // addParam takes the value first and the parameter's name second.
  request.addParam(QStringLiteral("audio"), QStringLiteral("obj_type"));
  request.addParam(songId, QStringLiteral("obj_id"));
  request.addParam(QStringLiteral("1"), QStringLiteral("diggvalue"));
  // A request that could not be sent is undone here. With the flag left set, every later like
  // would be dropped.
  if (!request.sendRequestWithXMLDelegate(this)) {
    diggLoading_ = false;
    hideLoadingOverlay();
  }
}

void PlayViewController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  if (request.method() != kDigg) return;
  // Flag and overlay are reset before the early returns below, so a fault or an error code also
  // leaves the button usable.
  diggLoading_ = false;
  hideLoadingOverlay();
  if (response.isFault()) return;
  ApiQivGeneralHelper answer(QStringLiteral("response"));
  answer.setResponse(response);
  if (answer.checkHttpResponse() != 0 || answer.retcode() != 0) return;
  // A missing key gives an invalid QVariant, whose toLongLong is 0. Without the isValid tests it
  // would be announced as "already liked". Missing or other values show no alert.
  const QVariant retvalue = answer.resultMap().value(QStringLiteral("retvalue"));
  if (retvalue.isValid() && retvalue.toLongLong() == 1)
    AlertCenter::postAlertWithMessage(QStringLiteral("谢谢你的赞"));
  else if (retvalue.isValid() && retvalue.toLongLong() == 0)
    AlertCenter::postAlertWithMessage(QStringLiteral("已经赞过啦"));
  // Reached for both 1 and 0: a song liked earlier is marked just like one liked now.
  commentBtn->setSelected(true);
}

void PlayViewController::requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) {
  if (request.method() != kDigg) return;
  diggLoading_ = false;
  hideLoadingOverlay();
  ApiBaseHelper::reportRequestFailure(error);
  AlertCenter::postAlertWithMessage(QStringLiteral("操作失败，请稍后重试"));
}

// --- share ----------------------------------------------------------------------------------------------

QString PlayViewController::shareTitleFor(const AudioPtr& shown, const SongPtr& base) {
  // Falls back to this name when the base song is missing or unnamed, or when a chapter has no
  // name. A chapter otherwise gets both names: base "A" and chapter "B" give "A-B". The
  // two-argument arg() fills both places in one pass, so a "%2" inside a name is not replaced.
  const QString fallback = QStringLiteral("Stoshel");
  if (!base || base->name.isEmpty()) return fallback;
  if (QivSongUtil::isSongAnChapter(shown)) {
    if (shown->name.isEmpty()) return fallback;
    return QStringLiteral("%1-%2").arg(base->name, shown->name);
  }
  return base->name;
}

QString PlayViewController::musicLinkFor(const AudioPtr& shown, const SongPtr& base) {
  // An empty result means there is no playable link, and the caller then leaves the music resource
  // at its default.
  if (!shown || !base || shown->url.isEmpty()) return {};
  const QString absolute = WenloConfig::transformSeverUrlString(shown->url);
  // Both keys carry the same absolute address. The JSON is hex-encoded because its quotes and
  // braces would not fit into a link's fragment as they are.
  const QString json = BCDEncoding::compactJsonObject({{QStringLiteral("song_WapLiveURL"), absolute},
                                                       {QStringLiteral("song_WifiURL"), absolute}});
  return QStringLiteral("%1#wechat_music_url=%2").arg(base->htmlUrl, BCDEncoding::hexStringFromData(json));
}

void PlayViewController::shareSong() {
  const SongPtr base = baseSongOf(currentSong);
  // Without a page address there is nothing to link to, so the user gets an alert instead of the
  // sheet.
  if (!base || base->htmlUrl.isEmpty()) {
    auto* alert = new AlertView(QStringLiteral("分享失败"), QStringLiteral("分享故事失败，请重试！"),
                                QStringLiteral("确定"), {}, view()->window());
    alert->show();
    return;
  }
  AppDelegate* hub = AppDelegate::shared();
  // The sheet lies over the home view if that is loaded, else over this view.
  QWidget* over = hub->homeVC && hub->homeVC->isViewLoaded() ? hub->homeVC->view() : view();
  sharePanel = ShareClient::presentSnsIconSheetView(over, ShareClient::appKey(), shareText(base->name),
                                                    UIImage::named(QStringLiteral("shareAppIcon")), kPlatforms, this);
}

void PlayViewController::didSelectSnsPlatform(const QString& platform, ShareData& data) {
  const SongPtr base = baseSongOf(currentSong);
  if (!base) return;
  QPixmap picture;
  // Only a cover already in the cache is used; nothing is fetched here. If there is none, or the
  // file does not load as a picture, the app icon takes its place.
  const QString cached = ImageLoader::shared()->cachedFilePath(base->faceUrl);
  if (!cached.isEmpty()) picture.load(cached);
  if (picture.isNull()) picture = UIImage::named(QStringLiteral("shareAppIcon"));
  const QString title = shareTitleFor(currentSong, base);
  const QString page = base->htmlUrl;
  const QString withPage = shareText(title) + page;
  ShareUrlResource music;
  const QString link = musicLinkFor(currentSong, base);
  if (!link.isEmpty()) music = ShareUrlResource{3, link};

  // Set for every platform first; the email branch empties it again.
  data.image = picture;
  // Each platform gets the page in its own way: qq and qzone as a url, the two wx ones through the
  // music resource, the others inside the text. That is why withPage has the address appended to
  // the sentence.
  if (platform == QLatin1String("qzone") || platform == QLatin1String("qq")) {
    data.title = title;
    data.url = page;
  } else if (platform == QLatin1String("wxtimeline") || platform == QLatin1String("wxsession")) {
    data.title = title;
    data.urlResource = music;
  } else if (platform == QLatin1String("tencent")) {
    data.text = withPage;
    data.title = title;
  } else if (platform == QLatin1String("sina")) {
    data.text = withPage;
  } else if (platform == QLatin1String("email")) {
    data.image = QPixmap();
    data.text = withPage;
    data.title = title;
  }
  // Counts the choice of a platform, not a completed share.
  Analytics::event(QStringLiteral("audio_share"), platform);
}

// Drops the pointer only; the panel is not deleted here.
void PlayViewController::didCloseSharePanel() { sharePanel = nullptr; }
