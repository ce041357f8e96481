// The playback engine: its view, the queue and the entry points that fill it,
// and the bottom play panel. The other concerns of the class live in
// SongViewController<Concern>.cpp: Loading, Transport, PlayModes, SleepTimer,
// Positions, RemoteControl and Lyrics (the story texts and the answers of the
// engine's calls).
#include "player/SongViewController.h"

#include "api/ApiWenloGetAudioInfoHelper.h"
#include "app/AppDelegate.h"
#include "app/HomeViewController.h"
#include "download/QivSongUtil.h"
#include "model/Song.h"
#include "platform/AppLifecycle.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/media/AudioSession.h"
#include "platform/media/MoviePlayer.h"
#include "platform/media/NowPlayingCenter.h"
#include "platform/media/RemoteCommands.h"
#include "platform/services/Analytics.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/Window.h"
#include "player/DDPlayerProgressView.h"
#include "player/PlayModeTableViewController.h"
#include "player/PlayViewController.h"
#include "player/PlayingListController.h"
#include "player/VolumeViewController.h"
#include "platform/ui/Popover.h"
#include "player/SongPlayPanelView.h"
#include "player/SongViewControllerInternal.h"
#include "store/QivDBUtil.h"

#include <QMouseEvent>

using namespace SongViewControllerInternal;

SongViewController::SongViewController(QObject* parent) : ViewController(parent) {}

SongViewController::~SongViewController() {
  // The shared object can already be gone when the engine is destroyed, hence the check.
  if (RemoteCommands::shared()) RemoteCommands::shared()->disconnect(this);
  // The overlay starts without a parent and later belongs to the root screen, so it does not go
  // with the engine's view. If the root screen has already deleted it, the guarded pointer is null
  // and the delete does nothing.
  delete playListPopover.data();
}

// Seconds with the milliseconds as a fraction: 1500 ms gives 1.5.
double SongViewController::now() { return Clock::currentMSecsSinceEpoch() / 1000.0; }

// A chapter goes by its audioId, another item by its songId. A null item gives 0, as does an id
// that is not a number.
qint64 SongViewController::storyIdOf(const AudioPtr& item) {
  if (!item) return 0;
  if (auto chapter = std::dynamic_pointer_cast<Chapter>(item)) return chapter->audioId.toLongLong();
  return item->songId.toLongLong();
}

// --- view -------------------------------------------------------------------

void SongViewController::loadView() {
  // The strip is 1024 x 85; the view reaches kViewOverflowTop points higher,
  // transparent there, for the parts of the panel that stand out above it.
  View* v = new View(QRectF(0, 0, 1024, 85 + kViewOverflowTop));
  v->setObjectName("SongViewController");
  View* strip = new View(QRectF(0, kViewOverflowTop, 1024, 85), v);
  strip->setBackgroundColor(QColor(94, 216, 219));
  setView(v);
}

// The order matters: the queue and counters are cleared first, then the panel is built, and only
// then is the hub asked to reload the play list. Whatever the reload puts into the queue is
// therefore not wiped, and the controls it may touch exist.
void SongViewController::viewDidLoad() {
  isPlay = isLocalPlay = isManualPause = false;
  songsData.clear();
  playListArray.clear();
  timeMode = timeQuantity = timeQuantityPlayNum = statPlayNum = 0;
  timeQuantityTimeInterval = 0;
  statPlayTimeInterval = 1.0;
  dressSongView();
  AppDelegate::shared()->reloadPlayList();
  // Audio session: playback, route changes, remote-control events.
  AudioSession* session = AudioSession::sharedInstance();
  session->setCategory(AudioSession::CategoryPlayback);
  // The unique connection keeps a repeated call from making the engine hear a route change twice.
  connect(session, &AudioSession::routeChanged, this, &SongViewController::audioRouteChanged,
          Qt::UniqueConnection);
  session->setActive(true);
  RemoteCommands::shared()->beginReceivingRemoteControlEvents();
  // The position in the playing chapter survives leaving the app, not only
  // leaving the chapter (a chapter that is not in play keeps its record).
  const auto saveOnLeavingApp = [this] { saveCurrentSongPlayProgress(); };
  // Connected ahead of enteredBackground() below. Qt calls slots in the order of their connection,
  // so the position is saved before the timers are stopped.
  connect(AppLifecycle::shared(), &AppLifecycle::didEnterBackground, this, saveOnLeavingApp);
  connect(AppLifecycle::shared(), &AppLifecycle::willTerminate, this, saveOnLeavingApp);
  connect(AppLifecycle::shared(), &AppLifecycle::didEnterBackground, this, &SongViewController::enteredBackground);
  connect(AppLifecycle::shared(), &AppLifecycle::willEnterForeground, this, &SongViewController::returnedToForeground);
}

// The page log and the remote-control events begun here are ended in viewWillDisappear(); keep the
// two in step.
void SongViewController::viewWillAppear(bool) {
  Analytics::beginLogPageView(QStringLiteral("SongViewController"));
  RemoteCommands::shared()->beginReceivingRemoteControlEvents();
}

void SongViewController::viewWillDisappear(bool) {
  Analytics::endLogPageView(QStringLiteral("SongViewController"));
  RemoteCommands::shared()->endReceivingRemoteControlEvents();
}

// --- queue and entry points ---------------------------------------------------

qint64 SongViewController::loadAllSongData(const QList<AudioPtr>& list) {
  // An empty list leaves the present queue untouched.
  if (list.isEmpty()) return 0;
  songsData.clear();
  playListArray.clear();
  currentSongIndex = 0;
  for (const AudioPtr& item : list) {
    // A multi-chapter story is only a heading in the shown list and cannot be stepped to. A single
    // story followed by such a story and its two chapters gives 4 entries in playListArray and 3
    // in songsData.
    if (item && !QivSongUtil::isSongMultichapter(item)) songsData << item;
  }
  playListArray = list;
  // Posted once both lists are filled, so a receiver that reads them finds the new queue.
  NotificationCenter::defaultCenter().post(Notifications::ReloadPlayList, this,
                                           {{"songsData", QVariant::fromValue(songsData.size())},
                                            {"index", 0},
                                            {"count", QVariant::fromValue(playListArray.size())}});
  return songsData.size();
}

// Replaces the queue and starts the chosen item. A multi-chapter story starts at its saved
// chapter, or at its first when none is saved; other items start directly. The answer is false
// only for an empty list, so true does not tell that something plays.
bool SongViewController::loadSceneAllSongs(const QList<AudioPtr>& list, const AudioPtr& song, qint64) {
  if (list.isEmpty()) return false;
  // The count starts from zero because updateSongsCountsLabelAdd() below adds to it; the badge
  // then shows the size of the new queue alone.
  playlistSongsCount = 0;
  loadAllSongData(list);
  auto story = std::dynamic_pointer_cast<Song>(song);
  if (song && QivSongUtil::isSongMultichapter(song) && story) {
    if (!story->chapterSongs.isEmpty()) {
      ChapterPtr chapter = story->chapterSongs.first();
      if (SongPlayProgressPtr saved = QivDBUtil::getPlayProgressForSong(story->sid)) {
        // The saved index counts from 1: in a story of 5 chapters, 3 picks at(2), while 0 or 6
        // falls outside and keeps the first chapter.
        if (saved->chapterIndex >= 1 && saved->chapterIndex <= story->chapterSongs.size())
          chapter = story->chapterSongs.at(int(saved->chapterIndex - 1));
      }
      loadPlaySongDatas(story->chapterSongs, chapter);
    }
  } else {
    loadPlaySongData(song);
  }
  updateSongsCountsLabelAdd(songsData.size());
  return true;
}

// The position is looked up in songsData, not in the chapters passed here, so the queue must have
// been filled before.
void SongViewController::loadPlaySongDatas(const QList<ChapterPtr>& chapters, const ChapterPtr& chapter) {
  if (chapters.isEmpty() || !chapter) return;
  currentSongIndex = findIndexOfSong(chapter);
  loadSong(chapter);
}

void SongViewController::loadPlaySongData(const AudioPtr& song) {
  if (!song) return;
  currentSongIndex = findIndexOfSong(song);
  loadSong(song);
}

// Switches playback to another item. The position is saved and the player stopped while
// currentSong is still the outgoing item; in the reverse order the old position would be taken for
// the new item's.
void SongViewController::loadSong(const AudioPtr& song) {
  if (!song) return;
  saveCurrentSongPlayProgress();
  stop();
  // currentSongDict keeps the queue's own item, while currentSong is a separate copy.
  currentSongDict = song;
  currentSong = linkedCopy(song);
  // The now-playing view downloads this copy: it keeps the download address.
  currentSong->downUrl = song->downUrl;
  addMediaInfoDidDoing();
  audioId = storyIdOf(song);
  if (activty) activty->startAnimating();
  loadSongDidFinish();
  play();
  // Sent last, when the index, the item and its id already belong to the new item.
  NotificationCenter::defaultCenter().post(Notifications::ChangeToSongPlaying, this, {{"index", currentSongIndex}});
}

// An item that is not in the queue also gives 0, so the answer does not tell it from the first
// item.
qint64 SongViewController::findIndexOfSong(const AudioPtr& song) const {
  const qsizetype i = Audio::indexOf(songsData, song);
  return i < 0 ? 0 : i;
}

// When a chapter plays, its audioId is compared with the songId of the other item; otherwise both
// songIds are compared. Null on either side gives false.
bool SongViewController::isCurrentPlayingSongEqualTo(const AudioPtr& song) const {
  if (!currentSong || !song) return false;
  if (auto chapter = std::dynamic_pointer_cast<Chapter>(currentSong)) return song->songId == chapter->audioId;
  return song->songId == currentSong->songId;
}

// Empties the player and the panel but leaves the queue as it is. With currentSong cleared first,
// a cover still on its way fails the check in showCover() and cannot replace the placeholder.
void SongViewController::removeCurrentPlayingSong() {
  currentSong.reset();
  setSongName(QStringLiteral("BrevinWenlo"));
  if (songPlayPanelView) songPlayPanelView->setCoverImage(UIImage::named("placeholder_editSceneSong"));
  if (songPlayPanelView && songPlayPanelView->trackView) songPlayPanelView->trackView->setProgress(0);
  if (player) player->setContentURL(QUrl());
  // Opens a new load, so that late events of the removed item's load no longer count and cannot
  // lead to a step.
  beginLoad();
  stop();
  // Nothing loads any more.
  if (activty) activty->stopAnimating();
  NowPlayingCenter::defaultCenter()->setNowPlayingInfo({});
}

// Asks the player itself rather than isPlay; without a player the answer is false.
bool SongViewController::isPlaying() const {
  return player && player->playbackState() == MoviePlayer::PlaybackStatePlaying;
}

// Only sends the request. The engine is its delegate, so the outcome arrives in
// requestDidReceiveResponse() or requestDidFailWithError().
void SongViewController::loadSongId(qint64 songId) {
  audioId = songId;
  ApiWenloGetAudioInfoHelper request(ApiBaseHelper::kRequestType);
  request.addParam(QString::number(songId), QStringLiteral("audio_id"));
  request.sendRequestWithXMLDelegate(this);
}

// The item must not be null; loadSong() and loadSongInfo() check that before they call.
AudioPtr SongViewController::linkedCopy(const AudioPtr& song) {
  AudioPtr copy = song->copy();
  // The copy keeps the chapter's link to its story (the last-chapter rule
  // and the recently played list read it).
  if (auto from = std::dynamic_pointer_cast<Chapter>(song))
    if (auto to = std::dynamic_pointer_cast<Chapter>(copy)) to->basedSong = from->basedSong;
  return copy;
}

// Makes the item current and brings the panel and the player's observers in line with it. The
// answer is false for a null item or when the no-connection warning was shown; in the second case
// the item is current all the same.
bool SongViewController::loadSongInfo(const AudioPtr& song) {
  if (!song) return false;
  currentSong = linkedCopy(song);
  // Until the new item has played, no position may be saved for it; the time read last belongs to
  // the item before.
  positionKnown_ = false;
  prepareLyrics(false);
  // The indicator shows when the item carries its text or is marked as having one, and is hidden
  // otherwise.
  if (songPlayPanelView && songPlayPanelView->lyric)
    songPlayPanelView->lyric->setHidden(!(!currentSong->lyrics.isEmpty() || currentSong->hasLyrics));
  if (songPlayPanelView && songPlayPanelView->playingTime)
    songPlayPanelView->playingTime->setText(QStringLiteral("0:00/0:00"));
  setSongName(currentSong->name);
  isLocalPlay = useDownloadedFile(currentSong);
  showCover();
  emit nowPlayingItemChanged(currentSong);
  // The player must exist before its events can be watched for this item.
  ensurePlayer();
  startWatchingItem();
  NotificationCenter::defaultCenter().post(Notifications::ReloadPlayList, this);
  return !warnWhenNotOnWiFiWithoutFile();
}

// --- panel controller ----------------------------------------------------------------------------

void SongViewController::dressSongView() {
  QWidget* v = view();
  // The panel moves its own top up by the same 21 points, so its widget covers the engine's view
  // from y 0.
  SongPlayPanelView* panel = new SongPlayPanelView(QRectF(0, kViewOverflowTop, 1024, 85), v);
  songPlayPanelView = panel;
  panel->setTimeQuantityTitle(tr8("一直放"));
  panel->playButton->addTarget(this, [this](Button*) { playOrpause(); });
  // Space presses it, as on a desktop player.
  EscapeKey::setSpaceButton(panel->playButton);
  panel->playListButton->addTarget(this, [this](Button*) { playingListClick(); });
  panel->songIconBtn->addTarget(this, [this](Button*) {
    if (currentSong)
      toShowPlayView();
    else
      showMessage(tr8("还没有故事播放哦"), 0.6, false);
  });
  panel->nextButton->addTarget(this, [this](Button*) { nextSong(); });
  panel->prevButton->addTarget(this, [this](Button*) { prevSong(); });
  panel->timeModeButton->addTarget(this, [this](Button*) { changeTimeMode(); });
  panel->timeQuantityButton->addTarget(this, [this](Button*) { changeTimeQuantity(); });
  panel->volumeButton->addTarget(this, [this](Button*) { changeVolume(); });

  // Badge of the queue on the playing-list button.
  ImageView* badge = new ImageView(panel->playListButton);
  badge->setImage(UIImage::named("playPanel_playList_counts"));
  badge->setContentMode(ImageView::ContentMode::ScaleToFill);
  // The label is a child of the badge, so hiding the badge hides both.
  Label* count = new Label(QRectF(0, 0, 50, 18), badge);
  count->setText(QStringLiteral("99+"));
  count->setTextColor(Qt::white);
  count->setTextAlignment(Qt::AlignCenter);
  QFont small = count->font();
  small.setPixelSize(10);
  count->setFont(small);
  badge->setHidden(true);
  playlistSongs = count;
  playlistSongsImg = badge;
  // Must follow the two assignments above: without the pointers the call would only count and not
  // lay out the badge.
  updateSongsCountsLabelAdd(0);

  ActivityIndicatorView* spinner = new ActivityIndicatorView(ActivityIndicatorView::Style::WhiteLarge, v);
  // The cover's place is in the panel's coordinates and the spinner is a child of the engine's
  // view. The two agree because the panel's widget starts at the view's corner. 43.5 is half of
  // the spinner's 87.
  const QPoint c = panel->songIconBtn->geometry().center();
  spinner->setFrame(QRectF(c.x() - 43.5, c.y() - 43.5, 87, 87));  // 58 points scaled by 1.5
  spinner->setHidesWhenStopped(true);
  activty = spinner;
  playlistSongsCount = 0;

  // The playing list, in an overlay of the root screen shown by its button.
  playingListController = new PlayingListController(this, this);
  // Made without a parent, since the root screen may not exist yet; placePlayListPopover() moves
  // it there.
  auto* overlay = new View(QRectF(0, 0, 1024, 768));
  overlay->setObjectName(QStringLiteral("playListPopover"));
  overlay->setBackgroundColor(QColor(0, 0, 0, qRound(255 * 0.15)));
  overlay->hide();
  overlay->installEventFilter(this);
  // Escape closes it as a tap beside the list does.
  EscapeKey::setAction(overlay, [overlay] { overlay->hide(); });
  // The same rectangle is written out in isInsidePlayList(): 669 + 345 = 1014 and 118 + 590 = 708.
  // Change both together.
  auto* holder = new View(QRectF(669, 118, 345, 590), overlay);
  View::addSubviewTo(holder, playingListController->view());
  playListPopover = overlay;
  placePlayListPopover();
  volumeVC = new VolumeViewController(this);
}

// Adds to the running count and redraws the badge. The count is kept even when the badge does not
// exist, and a total of 0 hides it.
void SongViewController::updateSongsCountsLabelAdd(qint64 add) {
  const qint64 total = playlistSongsCount + add;
  playlistSongsCount = total;
  if (!playlistSongs || !playlistSongsImg) return;
  // A total of 99 is still written out; 100 becomes "99+".
  playlistSongs->setText(total < 100 ? QString::number(total) : QStringLiteral("99+"));
  playlistSongs->setFrame(QRectF(0, 0, 34, 20));
  playlistSongs->sizeToFit();
  // The text gets 14 points of room but the badge is never narrower than its height: a text 8 wide
  // gives 22, one 5 wide gives 20.
  const int w = qMax(20, playlistSongs->width() + 14);
  playlistSongs->setFrame(QRectF(0, 0, w, 20));
  playlistSongsImg->setFrame(QRectF(20, -1, w, 20));
  playlistSongsImg->setHidden(total == 0);
}

void SongViewController::placePlayListPopover() {
  QWidget* root = rootView();
  // An engine's view that stands in no window is its own window, so rootView() can answer that
  // very view; the overlay must not go into it. An overlay already in place is left alone, so an
  // open list stays open.
  if (!playListPopover || !root || root == view() || playListPopover->parentWidget() == root) return;
  View::addSubviewTo(root, playListPopover);
  playListPopover->setFrame(QRectF(0, 0, 1024, 768));
  playListPopover->hide();
}

// The edges count as outside: x 670 to 1013 and y 119 to 707 lie on the list.
bool SongViewController::isInsidePlayList(const QPoint& p) {
  return p.x() > 669 && p.x() < 1014 && p.y() > 118 && p.y() < 708;
}

// The overlay lies at the root's corner, so the press can be tested in its own coordinates. A
// press beside the list closes the overlay and is swallowed; one on the list takes its normal way.
bool SongViewController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == playListPopover && event->type() == QEvent::MouseButtonPress) {
    const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (!isInsidePlayList(p)) {
      playListPopover->hide();
      return true;
    }
  }
  return ViewController::eventFilter(watched, event);
}

void SongViewController::playingListClick() {
  if (songsData.isEmpty()) {
    showMessage(tr8("无故事播放哦，先挑选故事吧！"), 0.6, true);
  } else if (playListPopover) {
    // Tried again here because the root screen may not have existed when the panel was built.
    placePlayListPopover();
    playListPopover->show();
    playListPopover->raise();
  }
  Analytics::event(QStringLiteral("enter_playing_list"), QStringLiteral("enter"));
}

void SongViewController::changeTimeQuantity() {
  if (!songPlayPanelView) return;
  // The picker is made once and kept, while each opening gets a new Popover around it.
  if (!playModeVC) playModeVC = new PlayModeTableViewController(this, this);
  auto* box = new Popover(playModeVC);
  box->setBoxColor(Qt::white);
  box->setPopoverContentSize(QSize(290, 514));
  popover = box;
  box->presentPopoverFromRect(songPlayPanelView->timeQuantityButton->geometry(), songPlayPanelView,
                              Popover::ArrowDirection::Down, true);
}

void SongViewController::changeVolume() {
  if (!songPlayPanelView) return;
  if (!volumeVC) volumeVC = new VolumeViewController(this);
  auto* box = new Popover(volumeVC);
  box->setPopoverContentSize(QSize(60, 150));
  popover = box;
  // The anchor is the button's rectangle in panel coordinates, moved up by 10 points.
  box->presentPopoverFromRect(songPlayPanelView->volumeButton->geometry().translated(0, -10), songPlayPanelView,
                              Popover::ArrowDirection::Down, true);
}

// Works as a switch: a now-playing view that is open is hidden, otherwise it is shown.
void SongViewController::toShowPlayView() {
  AppDelegate* hub = AppDelegate::shared();
  PlayViewController* nowPlaying = hub->playVC;
  if (!nowPlaying) {
    // Without a now-playing view the flag cannot be true, so a leftover value is cleared.
    hub->isShowPlayView = false;
    return;
  }
  if (hub->isShowPlayView) {
    nowPlaying->hiddenPlayView();
    return;
  }
  QWidget* root = rootView();
  // The foot is the home screen's foot view, else the engine's own view when it stands directly on
  // the root, else null.
  QWidget* foot = hub->homeVC ? static_cast<QWidget*>(hub->homeVC->footView.data()) : nullptr;
  if (!foot && root && view()->parentWidget() == root) foot = view();
  nowPlaying->showPlayView(root, foot);
}

// --- panel helpers ---------------------------------------------------------------------------------

QWidget* SongViewController::rootView() const {
  // Tries the home screen first, then the hub's window, then the window that holds the engine's
  // view. The result is null when none of these exists, so callers must check it.
  AppDelegate* hub = AppDelegate::shared();
  if (hub->homeVC && hub->homeVC->isViewLoaded()) return hub->homeVC->view();
  // Over the layout's root area (on the window's scaling stage).
  if (hub->window) return hub->window->rootView();
  if (!isViewLoaded()) return nullptr;
  QWidget* top = const_cast<SongViewController*>(this)->view()->window();
  // In a window of the app, the root area under its title and status bars.
  if (auto* w = qobject_cast<Window*>(top); w && w->rootView()) return w->rootView();
  return top;
}

void SongViewController::showMessage(const QString& text, double seconds, bool animated, const QString& picture) {
  qCDebug(lcPlayer) << "message" << text;
  // Emitted before the check of the root, so listeners hear the message even when no overlay can
  // be shown.
  emit messageShown(text);
  QWidget* root = rootView();
  if (!root || !root->isVisible()) return;
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(root, animated);
  if (picture.isEmpty()) {
    hud->setMode(ProgressHUD::Mode::Text);
  } else {
    auto* image = new ImageView(QRectF(0, 0, 37, 37));
    image->setImage(UIImage::named(picture));
    hud->setCustomView(image);
    hud->setMode(ProgressHUD::Mode::CustomView);
  }
  hud->setLabelText(text);
  hud->hide(animated, seconds);
}

void SongViewController::showAlert(const QString& title, const QString& message) {
  emit alertShown(title, message);
  QWidget* root = rootView();
  if (!root || !root->isVisible()) return;
  auto* alert = new AlertView(title, message, tr8("确定"), {}, root);
  alert->show();
}

// Shows the placeholder at once and the real cover when it has loaded. An item without an address
// keeps the placeholder.
void SongViewController::showCover() {
  if (!songPlayPanelView || !songPlayPanelView->songIconBtn || !currentSong) return;
  Button* cover = songPlayPanelView->songIconBtn;
  songPlayPanelView->setCoverImage(UIImage::named("placeholder_editSceneSong"));
  // At most one cover load is kept going, and a ticket of 0 stands for none.
  if (coverTicket_) ImageLoader::shared()->cancel(coverTicket_);
  coverTicket_ = 0;
  if (currentSong->faceUrl.trimmed().isEmpty()) return;
  const QString url = currentSong->faceUrl;
  coverTicket_ = ImageLoader::shared()->load(url, cover, [this, url](const QPixmap& image, const QString&) {
    // The item may have changed during the load. If A's picture arrives while B is current, the
    // addresses differ and it is dropped.
    if (image.isNull() || !songPlayPanelView || !currentSong || currentSong->faceUrl != url) return;
    songPlayPanelView->setCoverImage(image);
    addMediaInfoDidDoing();  // the cover is now on disk for the desktop
  });
}

// A name given before the panel exists is dropped, not kept for later.
void SongViewController::setSongName(const QString& name) {
  if (songPlayPanelView && songPlayPanelView->songName) songPlayPanelView->songName->setText(name);
}
