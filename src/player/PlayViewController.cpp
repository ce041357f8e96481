// The now-playing view: building it, refreshing it from the shown item, the
// slides (the view itself and its lyrics view) and the engine's feed.
#include "player/PlayViewController.h"

#include "app/AppDelegate.h"
#include "download/QivSongUtil.h"
#include "model/Chapter.h"
#include "platform/AppLifecycle.h"
#include "platform/NotificationCenter.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "player/SongLyricsView.h"
#include "player/SongViewController.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"

namespace {
constexpr qreal kSlide = 0.3;
constexpr int kPanelShift = 220;
// Equal to kWidth, so the closed lyrics view lies just past the right edge. Opening moves it left
// by its own width: 1024 - 438 = 586.
constexpr int kLyricsX = 1024;
// The closed button is 58 wide and ends at 1029, 5 pixels beyond the view's edge.
constexpr int kLyricButtonX = 971;
constexpr qreal kButton = 52;

QPixmap img(const char* name) { return UIImage::named(QString::fromLatin1(name)); }

// Every picture the view shows when it is made or refreshed.
constexpr const char* kPictures[] = {
    "playPanel_background",       "playPanel_songInfo_placeHolderImage", "playPanel_decorator",
    "playPanel_musicSymbol",      "playPanel_lyricField",                "playPanel_lyricButton",
    "playPanel_lyricHideButton",  "playPanel_hide",                      "playPanel_btn_unFavorite",
    "playPanel_btn_favorite",     "playPanel_btn_download",              "playPanel_btn_downloaded",
    "playPanel_btn_downloading",  "playPanel_btn_details",               "playPanel_addSongToScenes_btn",
    "playPanel_btn_no_comment",   "playPanel_btn_comment",               "playPanel_btn_share"};
}  // namespace

PlayViewController::PlayViewController(QObject* parent) : ViewController(parent) {
  // The view is made when it first slides in; until then the engine's feed
  // only keeps the shown item and its text.
  AppDelegate::shared()->playVC = this;
  connect(AppLifecycle::shared(), &AppLifecycle::didEnterBackground, this, [this] {
    if (songLyricsView) songLyricsView->settle();
  });
  // A view that is slid away needs nothing here, because showPlayView catches the lines up itself.
  connect(AppLifecycle::shared(), &AppLifecycle::willEnterForeground, this, [this] {
    if (isViewLoaded() && AppDelegate::shared()->isShowPlayView) catchUpLyrics();
  });
}

PlayViewController::~PlayViewController() {
  // The observers added in viewDidLoad capture this, so they must be gone before the object is.
  NotificationCenter::defaultCenter().removeObserver(this);
}

// --- building -------------------------------------------------------------------------------

void PlayViewController::loadView() {
  auto* v = new View(QRectF(0, 0, kWidth, kHeight));
  v->setObjectName(QStringLiteral("PlayViewController"));
  auto* pattern = new ImageView(QRectF(0, 0, kWidth, kHeight), v);
  pattern->setImage(img("playPanel_background"));
  pattern->setContentMode(ImageView::ContentMode::Tile);
  setView(v);
}

void PlayViewController::viewDidLoad() {
  QWidget* v = view();
  songNameLabel = new Label(QRectF(112, 30, 800, 39), v);
  songNameLabel->setObjectName(QStringLiteral("songNameLabel"));
  songNameLabel->setBackgroundColor(UIColor::clear());
  songNameLabel->setFont(UIFont::boldSystemFont(28));
  songNameLabel->setTextColor(UIColor::rgb255(24, 175, 182));
  songNameLabel->setTextAlignment(Qt::AlignCenter);

  // Covers the whole view, so it is made before the lyrics view, the lyric button and the hide
  // button: later siblings lie on top and get their own clicks.
  songOprationPanel = new View(QRectF(0, 0, kWidth, kHeight), v);
  songOprationPanel->setObjectName(QStringLiteral("songOprationPanel"));
  auto* tap = new TapGestureRecognizer([this](TapGestureRecognizer*) { closeLyricView(); }, songOprationPanel);
  tap->attachTo(songOprationPanel);

  songImg = new ImageView(QRectF(385, 230, 253, 233), songOprationPanel);
  songImg->setObjectName(QStringLiteral("songImg"));
  songImg->setImage(img("playPanel_songInfo_placeHolderImage"));
  songImg->setContentMode(ImageView::ContentMode::ScaleAspectFill);
  songImg->setCornerRadius(20);
  songImgDecorator = new ImageView(QRectF(228, 115, 566, 472), songOprationPanel);
  songImgDecorator->setObjectName(QStringLiteral("songImgDecorator"));
  songImgDecorator->setImage(img("playPanel_decorator"));
  songImgDecorator->setContentMode(ImageView::ContentMode::Center);
  const QSize symbol = UIImage::naturalSize(QStringLiteral("playPanel_musicSymbol"));
  auto* music = new ImageView(QRectF(228 + 566 - 110, 200, symbol.width(), symbol.height()), songOprationPanel);
  music->setImage(img("playPanel_musicSymbol"));

  // Each action button starts at x 0; refreshButtons, reached through updateSongInfo at the end of
  // viewDidLoad, gives it its real place.
  auto actionButton = [this](const char* name, const char* image) {
    auto* b = new Button(QRectF(0, kActionRowY, kButton, kButton), songOprationPanel);
    b->setObjectName(QString::fromLatin1(name));
    b->setImage(img(image));
    return b;
  };
  favButton = actionButton("favButton", "playPanel_btn_unFavorite");
  favButton->setCornerRadius(21);
  downButton = actionButton("downButton", "playPanel_btn_download");
  inforButton = actionButton("inforButton", "playPanel_btn_details");
  addSongToScenesBtn = actionButton("addSongToScenesBtn", "playPanel_addSongToScenes_btn");
  commentBtn = actionButton("commentBtn", "playPanel_btn_no_comment");
  commentBtn->setImage(img("playPanel_btn_comment"), Button::Selected);
  shareButton = actionButton("shareButton", "playPanel_btn_share");
  favButton->addTarget(this, [this](Button*) { favBtnClick(); });
  downButton->addTarget(this, [this](Button*) { downBtnClick(); });
  inforButton->addTarget(this, [this](Button*) { showInforView(); });
  addSongToScenesBtn->addTarget(this, [this](Button*) { addSongToScenes(); });
  commentBtn->addTarget(this, [this](Button*) { commendSong(); });
  shareButton->addTarget(this, [this](Button*) { shareSong(); });

  songLyricsView = new SongLyricsView(QRectF(kLyricsX, 106, 438, 556), v);
  lyricButton = new Button(QRectF(kLyricButtonX, 106 + 556 / 2 - 100, 58, 109), v);
  lyricButton->setObjectName(QStringLiteral("lyricButton"));
  lyricButton->setImage(img("playPanel_lyricButton"));
  lyricButton->setAdjustsImageWhenHighlighted(false);
  lyricButton->addTarget(this, [this](Button*) { toggleLyric(); });
  hideButton = new Button(QRectF(950, 30, 39, 39), v);
  hideButton->setObjectName(QStringLiteral("hideButton"));
  hideButton->setImage(img("playPanel_hide"));
  hideButton->addTarget(this, [this](Button*) { hiddenPlayView(); });
  // Escape slides the view away as its hide button does, and nothing under it.
  EscapeKey::tapsButton(hideButton);

  // Both calls use the widgets without null checks, so they come after everything is made. They
  // bring the new view up to date with an item that reloadWithSong stored earlier.
  showLyricsOfCurrentSong();
  updateSongInfo();
  // Registered here and not in the constructor, because the handlers touch buttons that exist only
  // once the view is loaded.
  auto& center = NotificationCenter::defaultCenter();
  center.addObserver(this, Notifications::ChangePlayViewDownloadButton,
                     [this](const Notification&) { changeDownloadButton(); });
  center.addObserver(this, Notifications::ChangeFavButton, [this](const Notification&) { changeFavButton(); });
  center.addObserver(this, Notifications::PlayRemoteSwitch, [this](const Notification&) { refreshButtons(); });
}

// --- the engine's feed ------------------------------------------------------------------------------

void PlayViewController::attachEngine(SongViewController* engine) {
  // Attaching the same engine again would connect every signal twice. For a different one the old
  // connections are cut first, so one engine at a time feeds the view; null just detaches.
  if (engine_ == engine) return;
  if (engine_) engine_->disconnect(this);
  engine_ = engine;
  if (!engine) return;
  connect(engine, &SongViewController::nowPlayingItemChanged, this, &PlayViewController::reloadWithSong);
  connect(engine, &SongViewController::lyricsTextReady, this, [this](const AudioPtr& item, const QString& text) {
    // A late answer for an item that is no longer shown is not shown.
    if (!item || !currentSong || item->songId != currentSong->songId) return;
    lyricsFailedFor_.clear();
    // The text is kept in the shown copy even when there is no view yet, so that viewDidLoad can
    // show it later. A text already there is not overwritten.
    if (currentSong->lyrics.isEmpty()) currentSong->lyrics = text;
    if (songLyricsView) songLyricsView->initLRC(text);
  });
  connect(engine, &SongViewController::lyricsLoading, this, [this] {
    // A new attempt cancels the remembered failure; otherwise a refresh would put the failure
    // label back while the text is loading.
    lyricsFailedFor_.clear();
    if (songLyricsView) songLyricsView->showLoading();
  });
  connect(engine, &SongViewController::lyricsFailed, this, [this] {
    // The engine reports for its playing item, which may not be shown yet.
    if (!engine_ || !engine_->currentSong) return;
    // Remembered even when that item is not shown yet or the view is not made: when reloadWithSong
    // brings the item, showLyricsOfCurrentSong finds the id and shows the failure instead of
    // waiting for a text that has already failed.
    lyricsFailedFor_ = engine_->currentSong->songId;
    if (songLyricsView && currentSong && currentSong->songId == lyricsFailedFor_) {
      songLyricsView->clearLyrics();
      songLyricsView->addLyricsFailed();
    }
  });
  // The lines follow the play position only while they are in sight: out
  // of it (the view slid away, the app in the background) the position is
  // kept, and the line is put in place at once when they come back.
  connect(engine, &SongViewController::playPositionChanged, this, [this](double seconds) {
    playPosition_ = seconds;
    if (songLyricsView && lyricsInSight()) songLyricsView->displaySondWord(float(seconds));
  });
}

bool PlayViewController::lyricsInSight() const {
  // isShowPlayView turns false as soon as the slide away begins, so the lines stop following
  // before the view has left the screen.
  return isViewLoaded() && AppDelegate::shared()->isShowPlayView && songLyricsView && songLyricsView->isVisible() &&
         AppLifecycle::shared()->state() == AppLifecycle::State::Active;
}

void PlayViewController::catchUpLyrics() {
  // A negative position means that none has been reported for this item since reloadWithSong; 0 is
  // a real position and is shown.
  if (songLyricsView && playPosition_ >= 0) songLyricsView->displaySondWord(float(playPosition_), false);
}

AudioPtr PlayViewController::playingItem() const {
  // Falls back to the application's engine when none is attached, or when the attached one has
  // been destroyed and the QPointer is null.
  SongViewController* engine = engine_ ? engine_.data() : AppDelegate::shared()->songVC.data();
  return engine ? engine->currentSong : nullptr;
}

// --- refreshing --------------------------------------------------------------------------------------

void PlayViewController::reloadWithSong(const AudioPtr& item) {
  playPosition_ = -1;  // the new item's lines start at their first
  // Once there is something to show, the view may be asked for at any tap:
  // its pictures are drawn (or read as drawn before) by workers meanwhile,
  // so that making it does not hold the tap's slide.
  if (item && !isViewLoaded() && !picturesPrepared_) {
    // Set at once so that later items loaded before the view is made do not ask for the pictures
    // again.
    picturesPrepared_ = true;
    for (const char* name : kPictures) UIImage::prepare(QString::fromLatin1(name));
  }
  // The view works on its own copy: a text stored by lyricsTextReady goes into this copy and
  // leaves the engine's item alone.
  currentSong = item ? item->copy() : nullptr;
  if (currentSong) currentSong->lyrics = item->lyrics;  // the copy does not carry the text
  // A chapter also hands on the link to its story, so baseSongOf can follow it for the copy
  // without turning to the database.
  if (auto from = std::dynamic_pointer_cast<Chapter>(item))
    if (auto to = std::dynamic_pointer_cast<Chapter>(currentSong)) to->basedSong = from->basedSong;
  // Without a view the item is only stored; viewDidLoad makes the same two calls when the view is
  // built.
  if (!isViewLoaded()) return;
  showLyricsOfCurrentSong();
  updateSongInfo();
}

// Needs songLyricsView, so callers make sure that the view is built. The order of the cases
// matters: a text wins over a remembered failure, and a failure wins over the loading label. An
// item without text and without hasLyrics, or no item at all, leaves the lyrics empty.
void PlayViewController::showLyricsOfCurrentSong() {
  // The new item's text replaces the old one's at once: its own lines, the
  // loading label while they come, or the failure label; never the lines of
  // the item shown before.
  if (currentSong && !currentSong->lyrics.isEmpty()) {
    songLyricsView->initLRC(currentSong->lyrics);
  } else if (currentSong && currentSong->hasLyrics && lyricsFailedFor_ == currentSong->songId) {
    songLyricsView->clearLyrics();
    songLyricsView->addLyricsFailed();
  } else if (currentSong && currentSong->hasLyrics) {
    songLyricsView->showLoading();
  } else {
    songLyricsView->clearLyrics();
  }
}

// Jumps to the same end positions that showLyricView and hideLyricView slide to, so the three must
// be changed together. Shown with a width of 438, the panel is at -220, the lyrics at 586 and the
// button at 533.
void PlayViewController::placeLyrics(bool shown) {
  const int shift = shown ? songLyricsView->width() : 0;
  songOprationPanel->move(shown ? -kPanelShift : 0, 0);
  songLyricsView->move(kLyricsX - shift, songLyricsView->y());
  lyricButton->move(kLyricButtonX - shift, lyricButton->y());
  lyricButton->setImage(img(shown ? "playPanel_lyricHideButton" : "playPanel_lyricButton"));
  showLyric = shown;
}

// Refreshes the whole view from currentSong, which may be null: then the placeholder cover, an
// empty name and no lyric button are shown. Needs a built view.
void PlayViewController::updateSongInfo() {
  const AudioPtr shown = currentSong;
  songImg->setImageWithURL(shown ? shown->faceUrl : QString(), img("playPanel_songInfo_placeHolderImage"));
  songNameLabel->setText(shown ? shown->name : QString());
  if (shown && shown->hasLyrics) {
    // The loading text is put in only while the lyrics are still awaited, so a failure label
    // already shown for this item is left as it is.
    if (shown->lyrics.isEmpty() && lyricsFailedFor_ != shown->songId)
      songLyricsView->lyricsLabel->setText(QString::fromUtf8(SongLyricsView::kLoadingText));
    lyricButton->show();
    // An item with lyrics opens the lyrics view on every refresh, even if it had been closed by
    // hand; showPlayView refreshes too, so it also opens then.
    if (!showLyric) placeLyrics(true);
  } else {
    lyricButton->hide();
    if (showLyric) placeLyrics(false);
  }
  favButton->setImage(img(shown && QivSongUtil::isSongFavirited(shown) ? "playPanel_btn_favorite"
                                                                        : "playPanel_btn_unFavorite"));
  inforButton->setImage(img("playPanel_btn_details"));
  addSongToScenesBtn->setImage(img("playPanel_addSongToScenes_btn"));
  commentBtn->setImage(img("playPanel_btn_no_comment"));
  commentBtn->setImage(img("playPanel_btn_comment"), Button::Selected);
  // Each refresh takes the selected state off, so the mark does not carry over to the next item.
  commentBtn->setSelected(false);
  // Must come before the next line, which relies on it having decided whether the download button
  // is hidden.
  refreshButtons();
  if (!downButton->isHidden()) downButton->setImage(img(qPrintable(downloadImageNameFor(shown, false))));
}

void PlayViewController::refreshButtons() {
  const bool more = QivConfigUtil::getSettingMoreSwitch();
  const qreal y = kActionRowY;
  // The buttons stand 92 apart. With the switch on, the favourite is at 256 and the download
  // button at 348; with it off, the download and share buttons are hidden and the favourite moves
  // to 348 to close the gap.
  favButton->move(more ? 256 : 348, y);
  downButton->move(348, y);
  inforButton->move(440, y);
  addSongToScenesBtn->move(532, y);
  commentBtn->move(624, y);
  shareButton->move(716, y);
  shareButton->setHidden(!more);
  // The story of the engine's playing item decides here, not the shown one, although the two can
  // differ for a moment.
  const SongPtr base = baseSongOf(playingItem());
  const bool forbidden = base && base->isDisallowDownload;
  if (forbidden) downButton->setImage(img("playPanel_btn_downloaded"));
  // Hidden if either reason holds. With the switch on and downloading disallowed, the place at 348
  // stays empty, as the favourite's position depends on the switch alone.
  downButton->setHidden(forbidden || !more);
}

QString PlayViewController::downloadImageNameFor(const AudioPtr& item, bool downloadingFirst) {
  if (!item) return QStringLiteral("playPanel_btn_download");
  const bool downloaded = QivSongUtil::isSongDownloaded(item);
  const bool downloading = AppDelegate::shared()->downloaders().contains(item->songId);
  // The flag matters just for an item that is both stored and in the running downloads: with it
  // the downloading picture wins, without it the downloaded one. In the other cases both orders
  // give the same name.
  if (downloadingFirst && downloading) return QStringLiteral("playPanel_btn_downloading");
  if (downloaded) return QStringLiteral("playPanel_btn_downloaded");
  if (downloading) return QStringLiteral("playPanel_btn_downloading");
  return QStringLiteral("playPanel_btn_download");
}

void PlayViewController::changeDownloadButton() {
  // Run first because it may hide the button; a hidden one keeps the picture refreshButtons gave
  // it.
  refreshButtons();
  if (!downButton->isHidden()) downButton->setImage(img(qPrintable(downloadImageNameFor(currentSong, true))));
}

void PlayViewController::changeFavButton() {
  favButton->setImage(img(currentSong && QivSongUtil::isSongFavirited(currentSong) ? "playPanel_btn_favorite"
                                                                                    : "playPanel_btn_unFavorite"));
}

SongPtr PlayViewController::baseSongOf(const AudioPtr& item) {
  if (!item) return nullptr;
  if (auto chapter = std::dynamic_pointer_cast<Chapter>(item)) {
    // The link is weak and may have expired. Then the chapter's audioId is read as a number: "123"
    // looks up story 123, while text that is no number gives 0 and no lookup is made.
    if (SongPtr linked = chapter->basedSong.lock()) return linked;
    const qint64 id = chapter->audioId.toLongLong();
    return id > 0 ? QivDBUtil::getSong(id) : nullptr;
  }
  return std::dynamic_pointer_cast<Song>(item);
}

// --- slides ------------------------------------------------------------------------------------------

void PlayViewController::showPlayView(QWidget* root, QWidget* footView) {
  QWidget* v = view();
  // A slide that is still running, such as one from hiddenPlayView, would go on moving the view
  // after its frame is set below.
  Animator::cancelAnimations(v);
  // Starts just below its final place, with its top at y 683, whatever position an interrupted
  // slide left it in.
  View::setFrameOf(v, QRectF(0, kHeight, kWidth, kHeight));
  updateSongInfo();
  // The lines did not follow the position while the view was away, so the current one is set
  // before the slide begins.
  catchUpLyrics();
  if (root && v->parentWidget() != root) View::addSubviewTo(root, v);
  v->show();
  // The order of the two raises matters: the view goes above the rest of the root, then the foot
  // view above it, so the slide comes up from behind the foot view.
  v->raise();
  if (footView) footView->raise();
  // Must be true before the end of an earlier hiding slide is handled, since that handler removes
  // the view when it finds the flag false.
  AppDelegate::shared()->isShowPlayView = true;
  Animator::animate(kSlide, [v] { Animator::setFrame(v, QRectF(0, 0, kWidth, kHeight)); });
}

void PlayViewController::hiddenPlayView() {
  // Cleared before the slide, so lyricsInSight is false at once and position reports no longer
  // move the lines.
  AppDelegate::shared()->isShowPlayView = false;
  if (songLyricsView) songLyricsView->settle();
  // Guarded because the view may be destroyed during the 0.3 seconds before the completion runs.
  QPointer<QWidget> v = view();
  Animator::animate(
      kSlide, [v] { Animator::setFrame(v, QRectF(0, kHeight, kWidth, kHeight)); },
      [v](bool) {
        // Shown again during the slide: it stays.
        if (v && !AppDelegate::shared()->isShowPlayView) View::removeFromSuperview(v);
      });
}

void PlayViewController::toggleLyric() {
  if (!lyricButton->isEnabled()) return;
  // Read before either slide starts, because both methods change showLyric at their beginning and
  // not at their end.
  if (showLyric) {
    hideLyricView();
    Analytics::event(QStringLiteral("slide_lyric"), QStringLiteral("hide"));
  } else {
    showLyricView();
    Analytics::event(QStringLiteral("slide_lyric"), QStringLiteral("show"));
  }
}

void PlayViewController::showLyricView() {
  // The disabled button is also the sign of a running slide: toggleLyric and closeLyricView do
  // nothing until the completion enables it again.
  lyricButton->setEnabled(false);
  // Holds the target state from the start, so an updateSongInfo during the slide sees the lyrics
  // as open and does not call placeLyrics(true).
  showLyric = true;
  const int w = songLyricsView->width();
  // The completion runs after the slide, when the controller may be gone; it checks this pointer
  // before it touches the button.
  QPointer<PlayViewController> self(this);
  Animator::animate(
      kSlide,
      [this, w] {
        Animator::setFrame(songOprationPanel, QRectF(-kPanelShift, 0, kWidth, kHeight));
        Animator::setFrame(songLyricsView, QRectF(kLyricsX - w, songLyricsView->y(), w, songLyricsView->height()));
        Animator::setFrame(lyricButton, QRectF(kLyricButtonX - w, lyricButton->y(), 58, 109));
      },
      [self](bool) {
        if (!self) return;
        // The picture changes when the slide has ended, while placeLyrics changes it at once.
        self->lyricButton->setImage(img("playPanel_lyricHideButton"));
        self->lyricButton->setEnabled(true);
      });
}

void PlayViewController::hideLyricView() {
  lyricButton->setEnabled(false);
  // As in showLyricView, the new state counts from the start of the slide; the picture and the
  // button follow in the completion.
  showLyric = false;
  const int w = songLyricsView->width();
  QPointer<PlayViewController> self(this);
  Animator::animate(
      kSlide,
      [this, w] {
        Animator::setFrame(songOprationPanel, QRectF(0, 0, kWidth, kHeight));
        Animator::setFrame(songLyricsView, QRectF(kLyricsX, songLyricsView->y(), w, songLyricsView->height()));
        Animator::setFrame(lyricButton, QRectF(kLyricButtonX, lyricButton->y(), 58, 109));
      },
      [self](bool) {
        if (!self) return;
        self->lyricButton->setImage(img("playPanel_lyricButton"));
        self->lyricButton->setEnabled(true);
      });
}

void PlayViewController::closeLyricView() {
  // Called for a tap on the panel, so it must do nothing when the lyrics are closed or still
  // sliding. Unlike toggleLyric it sends no analytics event.
  if (showLyric && lyricButton->isEnabled()) hideLyricView();
}
