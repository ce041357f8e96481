// The story detail popup's head: cover, texts, the action buttons and play.
#include "api/QivStatClick.h"
#include "app/AppDelegate.h"
#include "account/LoginEntryController.h"
#include "account/SureParentsViewController.h"
#include "catalog/SongInfoViewController.h"
#include "download/ChapterDownloadController.h"
#include "download/QivSongUtil.h"
#include "lists/AddSongToScenesController.h"
#include "platform/NotificationCenter.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Toast.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "player/SongViewController.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "api/ApiQivGeneralHelper.h"

namespace {

// Ids of the lists that QivDBUtil::isSong looks a story up in, by its sid.
constexpr qint64 kFavourites = -4;
constexpr qint64 kDownloadedStories = -1;
const QString kNoConnection = QStringLiteral("似乎已断开与互联网的连接");

QColor headText() { return UIColor::rgbF(0, 0.24, 0.28); }

// Gives the head's labels their shared look; text and object name are left to the caller.
Label* headLabel(const QRectF& frame, qreal fontSize, QWidget* parent) {
  auto* label = new Label(frame, parent);
  label->setFont(UIFont::systemFont(fontSize));
  label->setTextColor(headText());
  label->setBackgroundColor(UIColor::clear());
  return label;
}

// Presents over the full screen with a cross-fade, leaving the popup visible behind a translucent
// view. Callers that want a dimmed background set it in the completion.
void presentModally(ViewController* presenter, ViewController* vc, std::function<void()> completion = {}) {
  vc->setModalPresentationStyle(ViewController::PresentationStyle::OverFullScreen);
  vc->setModalTransitionStyle(ViewController::TransitionStyle::CrossDissolve);
  presenter->presentViewController(vc, true, std::move(completion));
}

}  // namespace

// --- building and refreshing the head --------------------------------------------------

void SongInfoViewController::dressHeadView() {
  // With the switch off, the download button is hidden and the share button is not made at all, so
  // shareButton stays unset.
  const bool more = QivConfigUtil::getSettingMoreSwitch();
  headView = new View(QRectF(0, 0, 784, 195), showView);
  headView->setObjectName(QStringLiteral("headView"));
  headView->setBackgroundColor(UIColor::rgbF(0.71, 0.95, 0.97));
  headView->setTag(1000);

  songIcon = new ImageView(QRectF(27, 20, 155, 155), headView);
  songIcon->setObjectName(QStringLiteral("songIcon"));
  songIcon->setBackgroundColor(UIColor::lightGray());
  songIcon->setCornerRadius(20);
  songIcon->setBorder(3, UIColor::white());
  songIcon->setContentMode(ImageView::ContentMode::ScaleAspectFill);
  songIcon->setImageWithURL(currentSong->faceUrl, UIImage::named(QStringLiteral("songIcon_placeHolder")));

  // Right of the cover: 27 + 155 + 30 = 212. The texts and the row of buttons start here.
  const qreal x = songIcon->x() + songIcon->width() + 30;
  nameLabel = headLabel(QRectF(x, songIcon->y(), 400, 40), 22, headView);
  nameLabel->setObjectName(QStringLiteral("nameLabel"));
  nameLabel->setText(currentSong->name);
  taxonomy = headLabel(QRectF(x, nameLabel->y() + nameLabel->height(), 300, 25), 14, headView);
  taxonomy->setObjectName(QStringLiteral("taxonomy"));
  taxonomy->setText(currentSong->taxonomy);
  ageLabel = headLabel(QRectF(x, taxonomy->y() + taxonomy->height(), 50, 25), 14, headView);
  ageLabel->setObjectName(QStringLiteral("ageLabel"));
  ageLabel->setText(currentSong->ageLabel);
  // Must come before the size label is made, since that label's x is taken from the fitted width.
  ageLabel->sizeToFit();
  fileSizeLable = headLabel(QRectF(ageLabel->x() + ageLabel->width() + 20, ageLabel->y(), 400, 25), 14, headView);
  fileSizeLable->setObjectName(QStringLiteral("fileSizeLable"));
  const bool single = !currentSong->isMultichapter;
  fileSizeLable->setText(single ? currentSong->filesizeLabel : QString());
  fileSizeLable->sizeToFit();
  fileSizeLable->setVisible(single);

  // The slot is passed as a member function pointer, so one helper can wire all the head's
  // buttons. Passing this to addTarget names the receiver.
  auto action = [this](const QRectF& frame, const QString& name, const QString& picture, void (SongInfoViewController::*slot)()) {
    auto* button = new Button(frame, headView);
    button->setObjectName(name);
    button->setImage(UIImage::named(picture));
    button->addTarget(this, [this, slot](Button*) { (this->*slot)(); });
    return button;
  };
  // Made even when it is to be hidden, because the other buttons of the row take their y from it.
  downAllBtn = action(QRectF(x, 124, 46, 46), QStringLiteral("downAllBtn"), downloadImageNameFor(currentSong),
                      &SongInfoViewController::downAllBtnClick);
  downAllBtn->setVisible(more);
  // Closes the gap of a hidden download button. With the switch on, the add button is at 212 + 46
  // + 20 = 278, followed by favourite at 344, like at 410 and share at 476; with it off, the row
  // starts at 212.
  const qreal addX = more ? downAllBtn->x() + downAllBtn->width() + 20 : x;
  addToListButton = action(QRectF(addX, downAllBtn->y(), 46, 46), QStringLiteral("addToListButton"),
                           QStringLiteral("scene_add"), &SongInfoViewController::addAllBtnClick);
  favButton = action(QRectF(addToListButton->x() + 66, downAllBtn->y(), 46, 46), QStringLiteral("favButton"),
                     QivDBUtil::isSong(currentSong->sid, kFavourites) ? QStringLiteral("scene_fav") : QStringLiteral("scene_unFav"),
                     &SongInfoViewController::addSongToFavList);
  commentBtn = action(QRectF(favButton->x() + 66, downAllBtn->y(), 46, 46), QStringLiteral("commentBtn"),
                      QStringLiteral("scene_no_commend"), &SongInfoViewController::commendSong);
  commentBtn->setImage(UIImage::named(QStringLiteral("scene_commend")), Button::Selected);
  if (more)
    shareButton = action(QRectF(commentBtn->x() + 66, downAllBtn->y(), 46, 46), QStringLiteral("shareButton"),
                         QStringLiteral("scene_share"), &SongInfoViewController::shareSong);

  playAllBtn = action(QRectF(677, taxonomy->y() - 10, 82, 82), QStringLiteral("playAllBtn"),
                      QStringLiteral("songInfoView_allPlay"), &SongInfoViewController::playAllBtnClick);
  // 25 wider than the play button on either side, so both are centred on x 718 and the centred
  // text sits right under the button.
  continuePlayLabel = headLabel(QRectF(playAllBtn->x() - 25, playAllBtn->y() + playAllBtn->height() + 10,
                                       playAllBtn->width() + 50, 20), 14, headView);
  continuePlayLabel->setObjectName(QStringLiteral("continuePlayLabel"));
  continuePlayLabel->setTextAlignment(Qt::AlignHCenter);
  // Hidden first, because applyPlayRule can show the note but never hides it.
  continuePlayLabel->hide();
  applyPlayRule(true);
  headView->show();
}

// Picks the picture by the first rule that fits: no story, download not allowed, chapters, then a
// single story. The order is essential, as a disallowed story must not get as far as the status
// checks.
QString SongInfoViewController::downloadImageNameFor(const SongPtr& song) {
  const QString downloaded = QStringLiteral("scene_downloaded");
  const QString downloading = QStringLiteral("scene_downloading");
  const QString download = QStringLiteral("scene_download");
  if (!song) return download;
  // Not the downloaded picture: nothing of such a story is on the device.
  if (song->isDisallowDownload) return QStringLiteral("scene_download_disallowed");
  if (QivSongUtil::isSongMultichapter(song)) {
    // For a story with chapters, status 0 counts as downloaded and 2 as downloading; any other
    // value offers the download.
    switch (QivSongUtil::chapterDownloadStatusForSong(song)) {
      case 0: return downloaded;
      case 2: return downloading;
      default: return download;
    }
  }
  // The finished list is asked by sid, the running downloads by songId. Finished wins if both
  // should match.
  if (QivDBUtil::isSong(song->sid, kDownloadedStories)) return downloaded;
  if (AppDelegate::shared()->downloaders().contains(song->songId)) return downloading;
  return download;
}

void SongInfoViewController::applyDownloadImage() {
  // Can be called before the head is built; it then does nothing.
  if (downAllBtn) downAllBtn->setImage(UIImage::named(downloadImageNameFor(currentSong)));
}

// Sets the play button by what the engine is on: disabled with the "played" picture if it is this
// story, enabled otherwise. The note about where to continue is offered only on request and only
// when progress is stored, for example 续播第3集 for chapterIndex 3.
void SongInfoViewController::applyPlayRule(bool withContinueNote) {
  if (!playAllBtn) return;
  SongViewController* engine = AppDelegate::shared()->songVC;
  if (engine && engine->isCurrentPlayingSongEqualTo(currentSong)) {
    playAllBtn->setImage(UIImage::named(QStringLiteral("songInfoView_allPlayed")));
    playAllBtn->setEnabled(false);
  } else {
    playAllBtn->setImage(UIImage::named(QStringLiteral("songInfoView_allPlay")));
    playAllBtn->setEnabled(true);
    if (withContinueNote && continuePlayLabel) {
      if (SongPlayProgressPtr progress = QivDBUtil::getPlayProgressForSong(currentSong->sid)) {
        continuePlayLabel->setText(QStringLiteral("续播第%1集").arg(progress->chapterIndex));
        continuePlayLabel->show();
      }
    }
  }
  // Applies in both cases above: a story with no URL of its own shows no play button. That
  // includes one just opened from the related tab, until its data has come.
  playAllBtn->setVisible(!currentSong->url.isEmpty());
}

void SongInfoViewController::updateHeadView() {
  // Before dressHeadView has run there is nothing to refresh.
  if (!headView) return;
  nameLabel->setText(currentSong->name);
  taxonomy->setText(currentSong->taxonomy);
  ageLabel->setText(currentSong->ageLabel);
  ageLabel->sizeToFit();
  const bool single = !currentSong->isMultichapter;
  if (single) {
    // The frame is set anew since the age label's width may have changed and the earlier sizeToFit
    // may have altered this one. For a story with chapters the label is merely hidden.
    fileSizeLable->setFrame(QRectF(ageLabel->x() + ageLabel->width() + 20, ageLabel->y(), 400, 27));
    fileSizeLable->setText(currentSong->filesizeLabel);
    fileSizeLable->sizeToFit();
  }
  fileSizeLable->setVisible(single);
  applyDownloadImage();
  favButton->setImage(UIImage::named(QivDBUtil::isSong(currentSong->sid, kFavourites) ? QStringLiteral("scene_fav")
                                                                                        : QStringLiteral("scene_unFav")));
  // The selected look belongs to the story shown before, so it is reset, as is the note on the
  // next line; applyPlayRule then shows the note again if it applies.
  commentBtn->setSelected(false);
  continuePlayLabel->hide();
  applyPlayRule(true);
}

void SongInfoViewController::updateButtonState() {
  // Refreshes just the download picture and the play button. Passing false leaves the continue
  // note as it is, shown or hidden.
  applyDownloadImage();
  applyPlayRule(false);
}

// --- playing --------------------------------------------------------------------------------

bool SongInfoViewController::canPlayNow(const AudioPtr& item) {
  // On Wi-Fi everything may play, even a null item. Off Wi-Fi a chapter is checked by its own
  // download state and a story by the list of downloaded stories.
  if (QivConfigUtil::ReachableViaWiFi()) return true;
  if (!item) return false;
  if (QivSongUtil::isSongAnChapter(item)) return QivSongUtil::isSongDownloaded(item);
  return QivDBUtil::isSong(item->sid, kDownloadedStories);
}

// Chooses the way to play by cellType: -11 goes to playSingleSong, -7 with a chapter loads the
// chapter list straight into the engine, and the rest goes to the delegate. A -7 call without a
// chapter, as from the play button, also ends at the delegate. Callers log and update the view
// only on true.
bool SongInfoViewController::playByKind(const AudioPtr& item, const ChapterPtr& chapter) {
  if (cellType == -11) {
    playSingleSong(chapter);
    return true;
  }
  if (cellType == -7 && chapter) {
    if (SongViewController* engine = AppDelegate::shared()->songVC) engine->loadPlaySongDatas(chapterSongList, chapter);
    return true;
  }
  // Without a delegate nothing plays, and nothing is reported as played.
  SongInfoViewDelegate* d = delegate();
  if (!d) return false;
  d->playSong(item, cellType);
  return true;
}

void SongInfoViewController::playSingleSong(const ChapterPtr& chapter) {
  SongViewController* engine = AppDelegate::shared()->songVC;
  if (cellType != -11 || !engine) return;
  // No chapter means the story itself is the item to start with.
  const AudioPtr target = chapter ? AudioPtr(chapter) : AudioPtr(currentSong);
  // A chapter is compared by songId, while for the whole story the engine decides whether its item
  // belongs to it.
  const bool already = chapter ? (engine->currentSong && engine->currentSong->songId == chapter->songId)
                               : engine->isCurrentPlayingSongEqualTo(currentSong);
  if (already) {
    // The engine's item may be one restored at launch, or paused: it plays on
    // from where it is rather than starting again.
    if (!engine->isPlay) engine->playOrpause();
    return;
  }
  // The story comes first, followed by its chapters, so one with 12 chapters loads 13 entries. The
  // target is an item of this same list.
  QList<AudioPtr> list{currentSong};
  if (QivSongUtil::isSongMultichapter(currentSong))
    for (const ChapterPtr& c : currentSong->chapterSongs) list << c;
  engine->loadSceneAllSongs(list, target, -11);
}

void SongInfoViewController::playAllBtnClick() {
  // Logged for every tap, even one that the connection check then refuses; the click events
  // further down count only taps that went through.
  Analytics::event(QStringLiteral("audio_play"), QStringLiteral("songInfo"));
  if (!canPlayNow(currentSong)) {
    showTextOverlay(kNoConnection, 1, false);
    return;
  }
  // The null chapter stands for the whole story.
  if (!playByKind(currentSong, nullptr)) return;
  // Sets the state applyPlayRule gives a playing story, without asking the engine again, and so
  // blocks a second tap.
  playAllBtn->setImage(UIImage::named(QStringLiteral("songInfoView_allPlayed")));
  playAllBtn->setEnabled(false);
  Analytics::event(QStringLiteral("audio_click"), QStringLiteral("song_detail"));
  QivStatClick::eventTagObjid(QStringLiteral("click_play"), QStringLiteral("song_detail_view"),
                              QString::number(currentSong->sid));
  continuePlayLabel->hide();
}

void SongInfoViewController::didSelectChapterAtRow(qint64 row) {
  if (songTabelView) songTabelView->deselectRowAtIndexPath(IndexPath::forRow(row), true);
  // value() gives a null pointer for a row outside the list, which the next line catches.
  const ChapterPtr chapter = chapterSongList.value(row);
  if (!chapter) return;
  SongViewController* engine = AppDelegate::shared()->songVC;
  // Tested before the connection, so a paused chapter can be resumed off Wi-Fi even if it is not
  // downloaded. If it is already playing, the tap changes nothing.
  if (engine && engine->currentSong && engine->currentSong->songId == chapter->songId) {
    if (!engine->isPlay) engine->playOrpause();  // paused or restored at launch: play on
    return;
  }
  // The row's rule: off Wi-Fi only what is on the device plays.
  if (!canPlayNow(chapter)) {
    showTextOverlay(kNoConnection, 1, false);
    return;
  }
  if (!playByKind(chapter, chapter)) return;
  // Kind -7 is left out of this count; the id reported is the story's, not the chapter's.
  if (cellType != -7)
    QivStatClick::eventTagObjid(QStringLiteral("click_play"), QStringLiteral("song_detail_view"),
                                QString::number(currentSong->sid));
  if (continuePlayLabel) continuePlayLabel->hide();
}

// --- download, scenes, favourite, like ---------------------------------------------------------

void SongInfoViewController::downAllBtnClick() {
  // Follows the order of downloadImageNameFor, so the tap agrees with the picture: refused first,
  // then the chapter chooser, then the direct download of a single story.
  if (currentSong->isDisallowDownload) {
    Toast::showToast(QStringLiteral("版权方要求，暂不提供离线下载"), view(), true, 1.5);
    return;
  }
  if (QivSongUtil::isSongMultichapter(currentSong)) {
    presentModally(this, new ChapterDownloadController(currentSong));
    return;
  }
  AppDelegate::shared()->downloadSong(currentSong, view(), 4, QStringLiteral("song_detail_view"));
}

void SongInfoViewController::addAllBtnClick() {
  auto* sheet = new AddSongToScenesController(currentSong);
  // The completion runs after the transition, when the sheet may be gone already; the QPointer is
  // null then and the dimming is skipped.
  QPointer<AddSongToScenesController> guard(sheet);
  presentModally(this, sheet, [guard] {
    if (guard && guard->isViewLoaded()) {
      if (auto* v = qobject_cast<View*>(guard->view())) v->setBackgroundColor(UIColor::grey(0, 0.4));
    }
  });
}

void SongInfoViewController::addSongToFavList() {
  auto& center = NotificationCenter::defaultCenter();
  QString text;
  // The database, not the button's picture, decides which way to toggle.
  if (QivDBUtil::isSong(currentSong->sid, kFavourites)) {
    favButton->setImage(UIImage::named(QStringLiteral("scene_unFav")));
    QivDBUtil::removeSong(currentSong, kFavourites);
    // Posted after the database change, so listeners that read the list again find the new state.
    center.post(Notifications::ReloadSceneSong);
    text = QStringLiteral("已取消");
  } else {
    favButton->setImage(UIImage::named(QStringLiteral("scene_fav")));
    QivDBUtil::addSong(currentSong, kFavourites);
    center.post(Notifications::ReloadSceneSong);
    // Only adding counts as a favourite click, while the analytics event at the end is sent for
    // removing too.
    QivStatClick::eventTagObjid(QStringLiteral("click_favorite"), QStringLiteral("song_detail_view"),
                                QString::number(currentSong->sid));
    text = QStringLiteral("已收藏");
  }
  center.post(Notifications::ChangeFavButton);
  showTextOverlay(text, 0.6, true);
  Analytics::event(QStringLiteral("audio_favorite"), QStringLiteral("SongInfo"));
}

void SongInfoViewController::commendSong() {
  // Three ways: a logged-in user sends the like at once; otherwise the login opens, with the
  // parents' check in front of it if that setting is on.
  if (!QivConfigUtil::isNotLogin()) {
    setDiggTimesRequsest();
    return;
  }
  if (QivConfigUtil::getChangeSureParents()) {
    // The check calls back later, possibly after this popup has gone, so the callback holds a
    // QPointer rather than a bare this.
    QPointer<SongInfoViewController> self(this);
    presentModally(this, new SureParentsViewController([self] {
                     if (self) self->showLoginEnterMethod();
                   }));
  } else {
    showLoginEnterMethod();
  }
}

void SongInfoViewController::showLoginEnterMethod() {
  auto* login = new LoginEntryController(1);
  login->setLoginPlaceType(1);
  auto* nav = new NavigationController(login);
  nav->setNavigationBarHidden(true);
  // The guard is on the login screen inside the navigation controller, as it is that screen's view
  // which gets the dim background.
  QPointer<LoginEntryController> screen(login);
  presentModally(this, nav, [screen] {
    if (screen && screen->isViewLoaded())
      if (auto* v = qobject_cast<View*>(screen->view())) v->setBackgroundColor(UIColor::grey(0, 0.5));
  });
}

void SongInfoViewController::setDiggTimesRequsest() {
  // Lets one like request run at a time; further taps are ignored while the flag is set.
  if (isLoadingComment) return;
  showLoadingOverlay();
  isLoadingComment = true;
  ApiQivGeneralHelper request(QStringLiteral("request"), QStringLiteral("qiv.diggObj"));
  // addParam takes the value first and the name second: this sends obj_type=audio.
  request.addParam(QStringLiteral("audio"), QStringLiteral("obj_type"));
  request.addParam(currentSong->songId, QStringLiteral("obj_id"));
  request.addParam(QStringLiteral("1"), QStringLiteral("diggvalue"));
  // If the request cannot even be started, overlay and flag are taken back here. Otherwise both
  // stay until the reply, for which this object is the delegate.
  if (!request.sendRequestWithXMLDelegate(this)) {
    hideLoadingOverlay();
    isLoadingComment = false;
  }
}
