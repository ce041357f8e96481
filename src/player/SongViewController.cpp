#include "player/SongViewController.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <cmath>

#include "api/ApiWenloGetAudioInfoHelper.h"
#include "api/ApiWenloGetAudioTextContentHelper.h"
#include "api/QivStatClick.h"
#include "app/AppDelegate.h"
#include "app/HomeViewController.h"
#include "download/QivSongUtil.h"
#include "model/Song.h"
#include "platform/AppLifecycle.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/media/AudioSession.h"
#include "platform/media/MoviePlayer.h"
#include "platform/media/NowPlayingCenter.h"
#include "platform/media/RemoteCommands.h"
#include "platform/services/Analytics.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/Window.h"
#include "player/DDPlayerProgressView.h"
#include "player/SongPlayPanelView.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"
#include "store/WenloConfig.h"

namespace {

constexpr qint64 kFolderDownloaded = -1;
constexpr qint64 kFolderDownloadedChapters = -7;
constexpr double kLoadTimeout = 30.0;
const char* kNoConnection = "似乎已断开与互联网的连接";

const QString kReloadPlayList = QStringLiteral("ReloadPlayList");
const QString kChangeToSongPlaying = QStringLiteral("ChangeToSongPlaying");
const QString kChangeVolumePhone = QStringLiteral("changeVolumePhone");

QString tr8(const char* s) { return QString::fromUtf8(s); }

// Usage labels of the sleep rows and their counts or lengths.
const char* kQuantityLabels[] = {"unlimited", "1num", "3num", "5num", "10num",
                                 "10min", "20min", "30min", "60min", "120min"};
const char* kQuantityTitles[] = {"", "1首", "3首", "5首", "10首", "10分钟", "20分钟", "30分钟", "60分钟", "120分钟"};
const int kQuantityCounts[] = {0, 1, 3, 5, 10};
const double kQuantitySeconds[] = {0, 0, 0, 0, 0, 600, 1200, 1800, 3600, 7200};

bool isCountRow(qint64 row) { return row >= 1 && row <= 4; }
bool isTimeRow(qint64 row) { return row >= 5 && row <= 9; }

}  // namespace

SongViewController::SongViewController(QObject* parent) : ViewController(parent) {}

SongViewController::~SongViewController() {
  if (RemoteCommands::shared()) RemoteCommands::shared()->disconnect(this);
}

double SongViewController::now() { return Clock::currentMSecsSinceEpoch() / 1000.0; }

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
  connect(session, &AudioSession::routeChanged, this, &SongViewController::audioRouteChanged,
          Qt::UniqueConnection);
  session->setActive(true);
  RemoteCommands::shared()->beginReceivingRemoteControlEvents();
  // The position in the playing chapter survives leaving the app, not only
  // leaving the chapter. Only a chapter in play (media known, not stopped):
  // one restored at launch and not played yet, still loading or stopped
  // shows 0 on the slider, and saving that would overwrite the position kept
  // when it was left, or bring back the record of a finished story.
  const auto saveOnLeavingApp = [this] {
    if (player && player->duration() > 0 && player->playbackState() != MoviePlayer::PlaybackStateStopped)
      saveCurrentSongPlayProgress();
  };
  connect(AppLifecycle::shared(), &AppLifecycle::didEnterBackground, this, saveOnLeavingApp);
  connect(AppLifecycle::shared(), &AppLifecycle::willTerminate, this, saveOnLeavingApp);
}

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
  if (list.isEmpty()) return 0;
  songsData.clear();
  playListArray.clear();
  currentSongIndex = 0;
  for (const AudioPtr& item : list) {
    if (item && !QivSongUtil::isSongMultichapter(item)) songsData << item;
  }
  playListArray = list;
  NotificationCenter::defaultCenter().post(kReloadPlayList, this,
                                           {{"songsData", QVariant::fromValue(songsData.size())},
                                            {"index", 0},
                                            {"count", QVariant::fromValue(playListArray.size())}});
  return songsData.size();
}

bool SongViewController::loadSceneAllSongs(const QList<AudioPtr>& list, const AudioPtr& song, qint64) {
  if (list.isEmpty()) return false;
  playlistSongsCount = 0;
  loadAllSongData(list);
  auto story = std::dynamic_pointer_cast<Song>(song);
  if (song && QivSongUtil::isSongMultichapter(song) && story) {
    if (!story->chapterSongs.isEmpty()) {
      ChapterPtr chapter = story->chapterSongs.first();
      if (SongPlayProgressPtr saved = QivDBUtil::getPlayProgressForSong(story->sid)) {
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

void SongViewController::loadSong(const AudioPtr& song) {
  if (!song) return;
  saveCurrentSongPlayProgress();
  stop();
  currentSongDict = song;
  currentSong = song->copy();
  // The copy keeps the chapter's link to its story (the last-chapter rule
  // and the recently played list read it).
  if (auto from = std::dynamic_pointer_cast<Chapter>(song))
    if (auto to = std::dynamic_pointer_cast<Chapter>(currentSong)) to->basedSong = from->basedSong;
  addMediaInfoDidDoing();
  audioId = storyIdOf(song);
  if (activty) activty->startAnimating();
  loadSongDidFinish();
  play();
  NotificationCenter::defaultCenter().post(kChangeToSongPlaying, this, {{"index", currentSongIndex}});
}

qint64 SongViewController::findIndexOfSong(const AudioPtr& song) const {
  const qsizetype i = Audio::indexOf(songsData, song);
  return i < 0 ? 0 : i;
}

bool SongViewController::isCurrentPlayingSongEqualTo(const AudioPtr& song) const {
  if (!currentSong || !song) return false;
  if (auto chapter = std::dynamic_pointer_cast<Chapter>(currentSong)) return song->songId == chapter->audioId;
  return song->songId == currentSong->songId;
}

void SongViewController::removeCurrentPlayingSong() {
  currentSong.reset();
  setSongName(QStringLiteral("BrevinWenlo"));
  if (songPlayPanelView) songPlayPanelView->setCoverImage(UIImage::named("placeholder_editSceneSong"));
  if (songPlayPanelView && songPlayPanelView->trackView) songPlayPanelView->trackView->setProgress(0);
  if (player) player->setContentURL(QUrl());
  stop();
  NowPlayingCenter::defaultCenter()->setNowPlayingInfo({});
}

bool SongViewController::isPlaying() const {
  return player && player->playbackState() == MoviePlayer::PlaybackStatePlaying;
}

void SongViewController::loadSongId(qint64 songId) {
  audioId = songId;
  ApiWenloGetAudioInfoHelper request(ApiBaseHelper::kRequestType);
  request.addParam(QString::number(songId), QStringLiteral("audio_id"));
  request.sendRequestWithXMLDelegate(this);
}

bool SongViewController::loadSongInfo(const AudioPtr& song) {
  if (!song) return false;
  currentSong = song->copy();
  prepareLyrics(false);
  if (songPlayPanelView && songPlayPanelView->lyric)
    songPlayPanelView->lyric->setHidden(!(!currentSong->lyrics.isEmpty() || currentSong->hasLyrics));
  if (songPlayPanelView && songPlayPanelView->playingTime)
    songPlayPanelView->playingTime->setText(QStringLiteral("0:00/0:00"));
  setSongName(currentSong->name);
  isLocalPlay = useDownloadedFile(currentSong);
  showCover();
  emit nowPlayingItemChanged(currentSong);
  ensurePlayer();
  startWatchingItem();
  NotificationCenter::defaultCenter().post(kReloadPlayList, this);
  return !warnWhenNotOnWiFiWithoutFile();
}

// --- loading an item ------------------------------------------------------------

bool SongViewController::isInDownloadedFolders(const AudioPtr& item) const {
  return item && (QivDBUtil::isSong(item->sid, kFolderDownloaded) ||
                  QivDBUtil::isSong(item->sid, kFolderDownloadedChapters));
}

bool SongViewController::useDownloadedFile(const AudioPtr& item) const {
  return isInDownloadedFolders(item) && QivFileUtil::fileExistsAtSong(*item);
}

QString SongViewController::streamAddress(const AudioPtr& item) const {
  // The server's addresses are http ones; a local file (the developer's
  // --play option) is taken as it is.
  if (item->url.startsWith(QLatin1String("file:"))) return item->url;
  return WenloConfig::transformSeverUrlString(item->url);
}

void SongViewController::ensurePlayer() {
  if (player) return;
  player = MoviePlayer::create(this);
}

void SongViewController::loadSongDidFinish() {
  if (!currentSong) return;
  endStepTaken_ = false;
  isManualPause = false;
  prepareLyrics(true);
  if (songPlayPanelView && songPlayPanelView->playingTime)
    songPlayPanelView->playingTime->setText(QStringLiteral("0:00/0:00"));
  setSongName(currentSong->name);

  QUrl address;
  if (useDownloadedFile(currentSong)) {
    isLocalPlay = true;
    showCover();
    emit nowPlayingItemChanged(currentSong);
    address = QUrl::fromLocalFile(QivFileUtil::filePathAtSong(*currentSong));
  } else {
    isLocalPlay = false;
    showCover();
    emit nowPlayingItemChanged(currentSong);
    if (currentSong->url.trimmed().isEmpty()) {
      showMessage(tr8("播放地址错误"), 0.6, true);
      // Once every entry of the queue was tried without an address, stop
      // here instead of skipping round for ever, and play nothing older.
      if (++addresslessSkips_ >= qMax<qsizetype>(1, songsData.size())) {
        addresslessSkips_ = 0;
        stop();
        if (player) player->setContentURL(QUrl());
        if (activty) activty->stopAnimating();
        return;
      }
      autoNextSong();
      return;
    }
    addresslessSkips_ = 0;
    address = QUrl(streamAddress(currentSong));
  }

  ensurePlayer();
  player->setContentURL(address);
  player->setShouldAutoplay(false);
  player->setInitialPlaybackTime(0);
  player->setCurrentPlaybackTime(0);
  player->prepareToPlay();
  startTimeInterval = now();
  startWatchingItem();
  addMediaInfoDidDoing();
  saveQueueInBackground();
  Analytics::event(QStringLiteral("type_play_audio"),
                   currentSong->isChapter ? QStringLiteral("chapter") : QStringLiteral("audio"));
  warnWhenNotOnWiFiWithoutFile();
}

// The slider and the buffer bar from 0, the buffer timer, the recently
// played list and the player's notifications, for a newly given item.
void SongViewController::startWatchingItem() {
  setSliderValue(0);
  if (songPlayPanelView && songPlayPanelView->trackView) songPlayPanelView->trackView->setProgress(0);
  connectSlider();
  startBufferTimer();
  addCurrentSongToLatestPlay();
  observePlayer();
}

bool SongViewController::warnWhenNotOnWiFiWithoutFile() {
  if (QivConfigUtil::ReachableViaWiFi() || QivFileUtil::fileExistsAtSong(*currentSong)) return false;
  showMessage(tr8(kNoConnection), 1.0, false);
  if (activty) activty->stopAnimating();
  return true;
}

void SongViewController::saveQueueInBackground() {
  AppDelegate::shared()->savePlayListToFile();
}

void SongViewController::observePlayer() {
  if (!player) return;
  removePlayerObservers();
  QObject::disconnect(finishObserver_);
  stateObserver_ = connect(player, &MoviePlayer::playbackStateDidChange, this,
                           &SongViewController::playbackStateDidChange);
  mediaObserver_ = connect(player, &MoviePlayer::mediaTypesAvailable, this,
                           &SongViewController::mediaTypesAvailable);
  loadObserver_ = connect(player, &MoviePlayer::loadStateDidChange, this,
                          &SongViewController::loadStateDidChange);
  finishObserver_ = connect(player, &MoviePlayer::playbackDidFinish, this,
                            &SongViewController::playbackDidFinish);
  preparedObserver_ = connect(player, &MoviePlayer::preparedToPlayDidChange, this,
                              &SongViewController::preparedToPlayDidChange);
}

void SongViewController::removePlayerObservers() {
  QObject::disconnect(stateObserver_);
  QObject::disconnect(loadObserver_);
  QObject::disconnect(mediaObserver_);
  QObject::disconnect(preparedObserver_);
}

// --- transport --------------------------------------------------------------------

bool SongViewController::play() {
  if (!isInDownloadedFolders(currentSong) && QivConfigUtil::NotReachable()) {
    if (activty) activty->stopAnimating();
    return false;
  }
  if (QivConfigUtil::ReachableViaWWAN() &&
      WenloConfig::getNSStringForKey(QStringLiteral("wifiOnly")).toString() == QLatin1String("1") &&
      !isLocalPlay) {
    return false;
  }
  // Nothing in the player (its item had no address, or its load timed out).
  if (!player || player->contentURL().isEmpty()) return false;
  setPlayButtonImage(true);
  isPlay = true;
  startRequestTimer();
  if (player && player->playbackState() != MoviePlayer::PlaybackStatePlaying) player->play();
  isManualPause = false;
  reportNowPlayingStatus();
  return true;
}

void SongViewController::pauseWithHandle(bool manual) {
  isManualPause = manual;
  setPlayButtonImage(false);
  isPlay = false;
  stopRequestTimer();
  if (player && player->playbackState() != MoviePlayer::PlaybackStatePaused) player->pause();
  reportNowPlayingStatus();
}

void SongViewController::stop() {
  setPlayButtonImage(false);
  isPlay = false;
  if (player) {
    player->stop();
    player->setInitialPlaybackTime(0);
    player->setCurrentPlaybackTime(0);
  }
  setSliderValue(0);
  updateCurrentPlayingTime(0);
  stopRequestTimer();
  reportNowPlayingStatus();
}

void SongViewController::playOrpause() {
  if (isPlay) {
    pause();
    isPlay = false;
    return;
  }
  if (!player || player->contentURL().isEmpty()) {
    if (!currentSong) {
      showMessage(tr8("还没有故事播放哦"), 0.6, true);
      return;
    }
    QUrl address = QivFileUtil::fileExistsAtSong(*currentSong)
                       ? QUrl::fromLocalFile(QivFileUtil::filePathAtSong(*currentSong))
                       : QUrl(streamAddress(currentSong));
    if (activty) activty->startAnimating();
    ensurePlayer();
    player->setContentURL(address);
    startTimeInterval = now();
  }
  // Played again from a stop (the sleep timer stopped it at its end): this
  // play-through's end steps on again.
  if (player->playbackState() == MoviePlayer::PlaybackStateStopped) endStepTaken_ = false;
  // A refused play leaves the engine paused, so that the button keeps its
  // play picture and the next press tries again.
  isPlay = play();
}

void SongViewController::setPlayButtonImage(bool playing) {
  if (!songPlayPanelView || !songPlayPanelView->playButton) return;
  songPlayPanelView->playButton->setImage(
      UIImage::named(playing ? "playPanel_btn_pause.png" : "playPanel_btn_play.png"));
}

void SongViewController::reportNowPlayingStatus() {
  NowPlayingCenter* center = NowPlayingCenter::defaultCenter();
  if (!currentSong) {
    center->setStatus(NowPlayingCenter::StatusStopped);
    return;
  }
  center->setStatus(isPlay ? NowPlayingCenter::StatusPlaying
                           : (player && player->playbackState() == MoviePlayer::PlaybackStatePaused
                                  ? NowPlayingCenter::StatusPaused
                                  : NowPlayingCenter::StatusStopped));
}

// --- player events ----------------------------------------------------------------

void SongViewController::playbackStateDidChange() {
  switch (player->playbackState()) {
    case MoviePlayer::PlaybackStatePlaying:
      startRequestTimer();
      break;
    case MoviePlayer::PlaybackStatePaused:
    case MoviePlayer::PlaybackStateInterrupted:
      if (!isManualPause) autoPause();
      break;
    default:
      break;
  }
  reportNowPlayingStatus();
}

void SongViewController::loadStateDidChange() {
  const int state = player->loadState();
  if (state == (MoviePlayer::LoadStatePlayable | MoviePlayer::LoadStatePlaythroughOK) ||
      state == (MoviePlayer::LoadStatePlayable | MoviePlayer::LoadStateStalled)) {
    if (!isManualPause) play();
  } else if (state == MoviePlayer::LoadStateStalled) {
    autoNextSong();
  }
}

void SongViewController::preparedToPlayDidChange() { addMediaInfoDidDoing(); }

void SongViewController::mediaTypesAvailable() {
  QObject::disconnect(mediaObserver_);
  if (auto chapter = std::dynamic_pointer_cast<Chapter>(currentSong)) {
    if (SongPlayProgressPtr saved = QivDBUtil::getPlayProgressForSong(chapter->audioId.toLongLong())) {
      if (saved->chapterIndex == chapter->audioIndex) changePlayProgressWithValue(saved->progress);
    }
  }
  statLoadingTimes();
  addMediaInfoDidDoing();
}

void SongViewController::playbackDidFinish(int reason, int errorCode, const QString& errorText) {
  QObject::disconnect(finishObserver_);
  if (errorCode != 0) {
    if (errorCode == MoviePlayer::ErrorNotConnectedToInternet) return;
    if (currentSong)
      qCWarning(lcPlayer).noquote() << QStringLiteral("%1 error : %2").arg(currentSong->name, currentSong->url)
                                    << errorText;
  }
  if (QivConfigUtil::NotReachable()) return;
  if (reason == MoviePlayer::FinishReasonPlaybackEnded) {
    if (!songsData.isEmpty() && player &&
        std::floor(player->currentPlaybackTime()) >= std::floor(player->duration()) - 1)
      stepAtItemEnd();
  } else if (reason == MoviePlayer::FinishReasonPlaybackError) {
    showMessage(tr8("网络异常"), 0.6, true);
  }
}

void SongViewController::stepAtItemEnd() {
  // The player's end and the progress tick may both see the end of one item:
  // one end, one step.
  if (endStepTaken_) return;
  endStepTaken_ = true;
  autoNextSong();
}

// --- timers -------------------------------------------------------------------------

// A repeating timer kept in slot: started only when none runs, discarded
// when stopped.
void SongViewController::startRepeatingTimer(QTimer*& slot, int ms, void (SongViewController::*tick)()) {
  if (slot) return;
  slot = new QTimer(this);
  slot->setInterval(ms);
  connect(slot, &QTimer::timeout, this, tick);
  slot->start();
}

void SongViewController::stopRepeatingTimer(QTimer*& slot) {
  if (!slot) return;
  slot->stop();
  slot->deleteLater();
  slot = nullptr;
}

void SongViewController::startRequestTimer() {
  startRepeatingTimer(updatePlayBackRateTimer, 500, &SongViewController::updatePlayProgress);
}

void SongViewController::stopRequestTimer() { stopRepeatingTimer(updatePlayBackRateTimer); }

void SongViewController::startBufferTimer() {
  startRepeatingTimer(updatePlayTrackTimer, 100, &SongViewController::updatePlayTrack);
}

void SongViewController::updatePlayProgress() {
  if (!player) return;
  const double duration = player->duration();
  const double current = player->currentPlaybackTime();
  if (duration > 0) {
    setSliderValue(float(current / duration));
    emit playPositionChanged(current);
    if (std::floor(current) >= std::floor(duration)) {
      if (!endStepTaken_ && currentSong)
        QivStatClick::eventTagObjid(QStringLiteral("play_end"), QString(), QString::number(currentSong->sid));
      stepAtItemEnd();
      return;
    }
  }
  if (startTimeInterval > 0 && now() - startTimeInterval > kLoadTimeout) {
    QString label = QStringLiteral("local");
    if (!isLocalPlay && currentSong) label = QUrl(streamAddress(currentSong)).host();
    Analytics::event(QStringLiteral("play_host_timeout"), label);
    stopRequestTimer();
    statLoadingTimes();
    if (activty) activty->stopAnimating();
    stop();
    player->setContentURL(QUrl());
    showAlert(tr8("播放失败"), tr8("网络状况不好，无法播放故事"));
    return;
  }
  updateCurrentPlayingTime(current);
}

void SongViewController::updatePlayTrack() {
  if (!player || !songPlayPanelView || !songPlayPanelView->trackView) return;
  const double duration = player->duration();
  const double playable = player->playableDuration();
  if (playable > 0 && duration > 0) songPlayPanelView->trackView->setProgress(float(playable / duration));
  if (songPlayPanelView->trackView->progress() >= 1.0f) stopRepeatingTimer(updatePlayTrackTimer);
}

QString SongViewController::timeText(double seconds) {
  const qint64 whole = qint64(seconds > 0 ? seconds : 0);
  const qint64 m = whole / 60, s = whole % 60;
  return s >= 10 ? QStringLiteral("%1:%2").arg(m).arg(s) : QStringLiteral("%1:0%2").arg(m).arg(s);
}

void SongViewController::updateCurrentPlayingTime(double seconds) {
  const double duration = player ? player->duration() : 0;
  if (songPlayPanelView && songPlayPanelView->playingTime)
    songPlayPanelView->playingTime->setText(QStringLiteral("%1/%2").arg(timeText(seconds), timeText(duration)));
  if (sliderValue() != 0 && activty) activty->stopAnimating();
}

QString SongViewController::loadingTimeLabel(double s) {
  static const std::pair<double, const char*> bounds[] = {
      {0.5, "0.0~0.5"}, {1.0, "0.5~1.0"}, {1.5, "1.0~1.5"}, {2.0, "1.5~2.0"}, {2.5, "2.0~2.5"},
      {3.0, "2.5~3.0"}, {4.0, "3.0~4.0"}, {5.0, "4.0~5.0"}, {6.0, "5.0~6.0"}, {7.0, "6.0~7.0"},
      {8.0, "7.0~8.0"}, {9.0, "8.0~9.0"}, {10.0, "9.0~10.0"}};
  for (const auto& [upper, label] : bounds)
    if (s < upper) return QString::fromLatin1(label);
  return QStringLiteral("10.0~n");
}

void SongViewController::statLoadingTimes() {
  if (startTimeInterval > 0)
    Analytics::event(QStringLiteral("audio_loadingtime"), loadingTimeLabel(now() - startTimeInterval));
  startTimeInterval = 0;
}

// --- slider ---------------------------------------------------------------------------

float SongViewController::sliderValue() const {
  return songPlayPanelView && songPlayPanelView->progressView ? songPlayPanelView->progressView->value() : 0;
}

void SongViewController::setSliderValue(float value) {
  if (songPlayPanelView && songPlayPanelView->progressView && !songPlayPanelView->progressView->isTracking())
    songPlayPanelView->progressView->setValue(value);
}

void SongViewController::connectSlider() {
  if (sliderConnected_ || !songPlayPanelView || !songPlayPanelView->progressView) return;
  sliderConnected_ = true;
  Slider* slider = songPlayPanelView->progressView;
  slider->onTouchDown = [this](Slider*) { touchDownPlayProgress(); };
  slider->onValueChanged = [this](Slider*) { changePlayProgress(); };
  slider->onTouchUp = [this](Slider*) { touchInSidePlayProgress(); };
}

void SongViewController::touchDownPlayProgress() {
  touchBeginTime = now();
  touchBeginPosition = sliderValue();
  stopRequestTimer();
  Analytics::event(QStringLiteral("slide_progress"));
}

void SongViewController::changePlayProgress() {
  const double duration = player ? player->duration() : 0;
  if (songPlayPanelView && songPlayPanelView->playingTime)
    songPlayPanelView->playingTime->setText(
        QStringLiteral("%1/%2").arg(timeText(duration * sliderValue()), timeText(duration)));
}

void SongViewController::touchInSidePlayProgress() {
  const float value = sliderValue();
  const double moved = std::fabs(value - touchBeginPosition);
  const double held = now() - touchBeginTime;
  const double duration = player ? player->duration() : 0;
  if (held > 0.3 || (held > 0.08 && moved > 0.05)) {
    if (player) player->setCurrentPlaybackTime(duration * value);
    emit playPositionChanged(duration * value);
    startRequestTimer();
    if (songPlayPanelView && songPlayPanelView->playingTime)
      songPlayPanelView->playingTime->setText(
          QStringLiteral("%1/%2").arg(timeText(duration * value), timeText(duration)));
    addMediaInfoDidDoing();
  } else {
    addMediaInfoDidDoing();
    playOrpause();
    updatePlayProgress();
  }
}

void SongViewController::changePlayProgressWithValue(float value) {
  if (!player) return;
  player->setCurrentPlaybackTime(player->duration() * value);
  if (songPlayPanelView && songPlayPanelView->progressView) songPlayPanelView->progressView->setValue(value);
  startRequestTimer();
}

// --- play modes and steps ----------------------------------------------------------------

QString SongViewController::timeModeName(qint64 mode) {
  switch (mode) {
    case 1: return tr8("随机播放");
    case 2: return tr8("单曲循环");
    default: return tr8("顺序播放");
  }
}

void SongViewController::changeTimeMode() {
  timeMode = (timeMode + 1) % 3;
  static const char* labels[] = {"normal", "random", "single"};
  static const char* images[] = {"playPanel_btn_time_normal.png", "playPanel_btn_time_random.png",
                                 "playPanel_btn_time_single.png"};
  Analytics::event(QStringLiteral("set_playmode"), QString::fromLatin1(labels[timeMode]));
  if (songPlayPanelView && songPlayPanelView->timeModeButton)
    songPlayPanelView->timeModeButton->setImage(UIImage::named(images[timeMode]));
  showMessage(timeModeName(timeMode), 1.0, true, QStringLiteral("none.png"));
}

void SongViewController::nextSong() {
  if (!currentSong) return;
  changeToSongAtIndex(currentSongIndex + 1);
}

void SongViewController::prevSong() {
  if (!currentSong) return;
  changeToSongAtIndex(currentSongIndex <= 0 ? currentSongIndex : currentSongIndex - 1);
}

void SongViewController::autoNextSong() {
  qint64 next = currentSongIndex;
  if (timeMode == 0) {
    next = currentSongIndex + 1;
  } else if (timeMode == 1 && songsData.size() >= 3) {
    do {
      next = qint64(QRandomGenerator::global()->generate() % quint32(songsData.size()));
    } while (next == currentSongIndex);
  }
  if (isCountRow(timeQuantity)) {
    ++statPlayNum;
    changeTimeQuantityButtonTitle(
        tr8("还剩%1首").arg(timeQuantityPlayNum - statPlayNum + 1));
  }
  changeToSongAtIndex(next);
}

void SongViewController::changeToSongAtIndex(qint64 index) {
  saveCurrentSongPlayProgress();
  stop();
  removePlayerObservers();
  if (isTimeRow(timeQuantity) && now() - statPlayTimeInterval > timeQuantityTimeInterval) {
    stop();
    stopScheduledTimer();
    refreshTimeQuantity(0);
    return;
  }
  if (isCountRow(timeQuantity) && statPlayNum > timeQuantityPlayNum) {
    stop();
    refreshTimeQuantity(0);
    return;
  }
  if (songPlayPanelView && songPlayPanelView->playingTime)
    songPlayPanelView->playingTime->setText(QStringLiteral("0:00/0:00"));
  if (activty) activty->startAnimating();
  if (index >= songsData.size()) index = 0;
  if (index < 0) index = songsData.size() - 1;
  currentSongIndex = index;
  if (songsData.isEmpty()) return;
  currentSongDict = songsData.at(int(index));
  currentSong = currentSongDict;
  audioId = storyIdOf(currentSong);
  loadSongDidFinish();
  play();
  NotificationCenter::defaultCenter().post(kChangeToSongPlaying, this, {{"index", currentSongIndex}});
}

// --- sleep timer ---------------------------------------------------------------------------

QString SongViewController::timeQuantityTitle(int row) {
  if (row <= 0 || row > kTimeQuantityLastRow) return tr8("一直放");
  return tr8("还剩%1").arg(tr8(kQuantityTitles[row]));
}

void SongViewController::refreshTimeQuantity(int row, bool handle) {
  if (row < 0 || row > kTimeQuantityLastRow) return;
  timeQuantity = row;
  if (row == 0) {
    if (handle) Analytics::event(QStringLiteral("set_playtime"), QStringLiteral("unlimited"));
  } else {
    if (isCountRow(row)) {
      timeQuantityPlayNum = kQuantityCounts[row];
      statPlayNum = 1;
    } else {
      timeQuantityTimeInterval = kQuantitySeconds[row];
      statPlayTimeInterval = now();
    }
    Analytics::event(QStringLiteral("set_playtime"), QString::fromLatin1(kQuantityLabels[row]));
  }
  if (songPlayPanelView && songPlayPanelView->timeQuantityButton)
    songPlayPanelView->timeQuantityButton->setBackgroundImage(UIImage::named("playPanel_btn_quantity_unlimited"));
  changeTimeQuantityButtonTitle(timeQuantityTitle(row));
  stopScheduledTimer();
  if (isTimeRow(row)) startScheduledTimer();
}

void SongViewController::changeTimeQuantityButtonTitle(const QString& title) {
  if (!songPlayPanelView || !songPlayPanelView->timeQuantityButton) return;
  Button* button = songPlayPanelView->timeQuantityButton;
  button->setTitle(title);
  const int width = QFontMetrics(button->titleFont()).horizontalAdvance(title);
  const QRect f = button->frame();
  button->setFrame(QRectF(f.x(), f.y(), width + 20, f.height()));
}

void SongViewController::startScheduledTimer() {
  startRepeatingTimer(timingTimer, 10000, &SongViewController::updateTimingTipsLabel);
}

void SongViewController::stopScheduledTimer() { stopRepeatingTimer(timingTimer); }

void SongViewController::updateTimingTipsLabel() {
  const qint64 remaining = qint64(timeQuantityTimeInterval - (now() - statPlayTimeInterval));
  if (remaining < 1) {
    autoPause();
    stopScheduledTimer();
    refreshTimeQuantity(0);
    return;
  }
  changeTimeQuantityButtonTitle(tr8("还剩%1分钟").arg(remaining / 60 + 1));
}

// --- chapter positions and recently played ---------------------------------------------------

bool SongViewController::isFinishLastChapter(const ChapterPtr& chapter) const {
  if (!chapter) return false;
  SongPtr story = chapter->basedSong.lock();
  if (!story || !player) return false;
  if (story->chapterNumber.toLongLong() != chapter->audioIndex) return false;
  return qint64(player->duration()) - qint64(player->currentPlaybackTime()) < 3;
}

void SongViewController::saveCurrentSongPlayProgress() {
  auto chapter = std::dynamic_pointer_cast<Chapter>(currentSong);
  if (!chapter) return;
  const qint64 storyId = chapter->audioId.toLongLong();
  if (isFinishLastChapter(chapter))
    QivDBUtil::cleanPlayProgressForSong(storyId);
  else
    QivDBUtil::savePlayProgressForSong(storyId, chapter->audioIndex, sliderValue());
}

void SongViewController::addCurrentSongToLatestPlay() {
  if (!currentSong) return;
  AudioPtr story = currentSong;
  if (auto chapter = std::dynamic_pointer_cast<Chapter>(currentSong)) {
    SongPtr based = chapter->basedSong.lock();
    if (!based) based = QivDBUtil::getSong(chapter->audioId.toLongLong());
    story = based;
  }
  if (!story) return;
  QivSongUtil::addToLatestPlay(story);
}

// --- now-playing information and remote control ------------------------------------------------

void SongViewController::setMediaInfo(const QString& artworkPath, const QString& title, const QString& artist) {
  QVariantMap info;
  info.insert(NowPlayingCenter::AlbumTitle, title);
  info.insert(NowPlayingCenter::Artist, artist);
  info.insert(NowPlayingCenter::PlaybackDuration, qint64(player ? player->duration() : 0));
  info.insert(NowPlayingCenter::ElapsedPlaybackTime, qint64(player ? player->currentPlaybackTime() : 0));
  info.insert(NowPlayingCenter::PlaybackRate, 1);
  if (!artworkPath.isEmpty()) info.insert(NowPlayingCenter::Artwork, artworkPath);
  NowPlayingCenter::defaultCenter()->setNowPlayingInfo(info);
}

void SongViewController::addMediaInfoDidDoing() {
  if (!currentSong) return;
  QString artwork;
  if (!currentSong->faceUrl.trimmed().isEmpty())
    artwork = ImageLoader::shared()->cachedFilePath(currentSong->faceUrl);
  setMediaInfo(artwork, currentSong->name, currentSong->author);
}

void SongViewController::togglePlayPause() {
  NowPlayingCenter* center = NowPlayingCenter::defaultCenter();
  if (isPlay) {
    pause();
    QVariantMap info = center->nowPlayingInfo();
    info.remove(NowPlayingCenter::PlaybackRate);
    info.insert(NowPlayingCenter::ElapsedPlaybackTime, qint64(player ? player->currentPlaybackTime() : 0));
    center->setNowPlayingInfo(info);
  } else {
    // Paused, stopped after the restore at launch, or refused before: the
    // play button's way, which also gives a restored item to the player.
    playOrpause();
    if (isPlay) {
      QVariantMap info = center->nowPlayingInfo();
      info.insert(NowPlayingCenter::PlaybackRate, 1);
      center->setNowPlayingInfo(info);
    }
  }
}

void SongViewController::remoteControlReceivedWithEvent(int subtype) {
  switch (subtype) {
    case RemoteCommands::RemoteControlPlay:
      if (!isPlay) togglePlayPause();
      break;
    case RemoteCommands::RemoteControlPause:
    case RemoteCommands::RemoteControlStop:
      if (isPlay) togglePlayPause();
      break;
    case RemoteCommands::RemoteControlTogglePlayPause:
      togglePlayPause();
      break;
    case RemoteCommands::RemoteControlNextTrack:
      nextSong();
      break;
    case RemoteCommands::RemoteControlPreviousTrack:
      prevSong();
      break;
    default:
      break;
  }
}

void SongViewController::audioRouteChanged(int reason) {
  if (reason == AudioSession::RouteChangeReasonNewDeviceAvailable) {
    NotificationCenter::defaultCenter().post(kChangeVolumePhone);
  } else if (reason == AudioSession::RouteChangeReasonOldDeviceUnavailable) {
    if (SongViewController* engine = AppDelegate::shared()->songVC) engine->pause();
    NotificationCenter::defaultCenter().post(kChangeVolumePhone);
  }
}

// --- story texts ------------------------------------------------------------------------------

QString SongViewController::getDocumentDirectory() { return QivFileUtil::documentDirectory(); }

void SongViewController::saveLyrics(const QString& text, const QString& fileId) {
  const QString folder = QivFileUtil::lyricsDirectory();
  QDir().mkpath(folder);
  if (text.isEmpty()) return;
  QFile f(QivFileUtil::lyricPathWithName(fileId));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    qCWarning(lcPlayer) << "Can not save Lyrics." << f.errorString();
    return;
  }
  f.write(text.toUtf8());
}

QString SongViewController::readObjectsFromFileNamed(const QString& name) {
  QFile f(QivFileUtil::lyricPathWithName(name));
  if (!f.open(QIODevice::ReadOnly)) {
    if (f.exists()) qCWarning(lcPlayer) << "Can not load Lyrics." << f.errorString();
    return {};
  }
  return QString::fromUtf8(f.readAll());
}

void SongViewController::prepareLyrics(bool withFirstShowHint) {
  if (!currentSong) return;
  UserDefaults& defaults = UserDefaults::standard();
  if (withFirstShowHint && currentSong->hasLyrics && !defaults.boolForKey("songHasLyric_read")) {
    QWidget* root = rootView();
    if (root && root != view() && !lyricFirstShow) {
      ImageView* hint = new ImageView(QRectF(0, 0, 1024, 768), root);
      hint->setImage(UIImage::named("lyricFirstShow"));
      hint->setObjectName("lyricFirstShow");
      hint->setContentMode(ImageView::ContentMode::Tile);
      hint->setUserInteractionEnabled(true);
      auto* tap = new TapGestureRecognizer(
          [this](TapGestureRecognizer* r) { showLyric(r->locationInView()); }, hint);
      tap->attachTo(hint);
      hint->show();
      hint->raise();
      lyricFirstShow = hint;
    }
    defaults.setBool(true, "songHasLyric_read");
    defaults.synchronize();
  }
  if (songPlayPanelView && songPlayPanelView->lyric) songPlayPanelView->lyric->setHidden(!currentSong->hasLyrics);
  if (!currentSong->lyrics.isEmpty()) {
    emit lyricsTextReady(currentSong, currentSong->lyrics);
  } else if (currentSong->hasLyrics) {
    const QString cached = readObjectsFromFileNamed(currentSong->songId);
    if (!cached.isEmpty()) {
      currentSong->lyrics = cached;
      emit lyricsTextReady(currentSong, cached);
    } else if (QivConfigUtil::HasReachable()) {
      loadAudioTextContent();
    }
  }
}

void SongViewController::showLyric(const QPointF& position) {
  if (!lyricFirstShow) return;
  if (!(position.x() < 180 && position.y() > 598)) return;
  lyricFirstShow->deleteLater();
  lyricFirstShow = nullptr;
  if (AppDelegate::shared()->isShowPlayView) toShowPlayView();
}

void SongViewController::loadAudioTextContent() {
  if (!currentSong) return;
  emit lyricsLoading();
  ApiWenloGetAudioTextContentHelper request(ApiBaseHelper::kRequestType);
  if (auto chapter = std::dynamic_pointer_cast<Chapter>(currentSong)) {
    request.addParam(chapter->audioId, QStringLiteral("audio_id"));
    request.addParam(QString::number(chapter->sid), QStringLiteral("chapter_id"));
  } else {
    request.addParam(QString::number(currentSong->sid), QStringLiteral("audio_id"));
  }
  request.sendRequestWithXMLDelegate(this);
}

namespace {
// The parameters a request was sent with, read back from the call itself.
QVariantMap requestParameters(const XmlRpcRequest& request) {
  if (request.parameters().isEmpty()) return {};
  const QByteArray json = QByteArray::fromBase64(request.parameters().first().toString().toLatin1());
  return ApiBaseHelper::parseJsonText(QString::fromUtf8(json)).toMap();
}
QString paramText(const QVariant& v) {
  if (v.typeId() == QMetaType::Double) return QString::number(qint64(v.toDouble()));
  return v.toString();
}
}  // namespace

void SongViewController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  if (response.isFault()) return;
  if (request.method() == ApiWenloGetAudioInfoHelper::methodName()) {
    ApiWenloGetAudioInfoHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    if (answer.checkHttpResponse() != 0) return;
    const QVariantMap result = answer.resultMap();
    const QVariant audio = result.value(QStringLiteral("audio"));
    if (!audio.isValid() || audio.isNull() || audio.toMap().isEmpty()) return;
    SongPtr story = Song::buildSongObjectForDict(audio, result.value(QStringLiteral("audio_domain")).toString());
    if (!story) return;
    // A multi-chapter story comes with its chapters, so that the queue goes
    // on from chapter to chapter and next and previous have somewhere to go.
    QList<AudioPtr> list{story};
    for (const ChapterPtr& chapter : story->chapterSongs) list << chapter;
    loadSceneAllSongs(list, story, -4);
    emit nowPlayingItemChanged(currentSong);
    if (!AppDelegate::shared()->isShowPlayView) toShowPlayView();
    return;
  }
  if (request.method() == ApiWenloGetAudioTextContentHelper::methodName()) {
    ApiWenloGetAudioTextContentHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    if (answer.checkHttpResponse() != 0) return;
    const QVariant content = answer.resultMap().value(QStringLiteral("audio_content"));
    if (!content.isValid() || content.isNull()) {
      Analytics::event(QStringLiteral("load_lyric"), QStringLiteral("empty"));
      return;
    }
    const QString text = content.toString();
    const QVariantMap params = requestParameters(request);
    QString itemId = paramText(params.value(QStringLiteral("audio_id")));
    if (params.contains(QStringLiteral("chapter_id")))
      itemId = QStringLiteral("%1_%2").arg(itemId, paramText(params.value(QStringLiteral("chapter_id"))));
    if (currentSong && itemId == currentSong->songId) {
      if (currentSong->lyrics.isEmpty()) currentSong->lyrics = text;
      emit lyricsTextReady(currentSong, text);
    }
    saveLyrics(text, itemId);
    Analytics::event(QStringLiteral("load_lyric"), QStringLiteral("success"));
  }
}

void SongViewController::requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) {
  if (!isInDownloadedFolders(currentSong) && activty) activty->stopAnimating();
  if (request.method() == ApiWenloGetAudioTextContentHelper::methodName()) {
    if (currentSong && currentSong->lyrics.isEmpty()) emit lyricsFailed();
    Analytics::event(QStringLiteral("load_lyric"), QStringLiteral("failed"));
  }
  ApiBaseHelper::reportRequestFailure(error);
}

// --- panel controller ----------------------------------------------------------------------------

void SongViewController::dressSongView() {
  QWidget* v = view();
  SongPlayPanelView* panel = new SongPlayPanelView(QRectF(0, kViewOverflowTop, 1024, 85), v);
  songPlayPanelView = panel;
  changeTimeQuantityButtonTitle(tr8("一直放"));
  panel->playButton->addTarget(this, [this](Button*) { playOrpause(); });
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
  updateSongsCountsLabelAdd(0);

  ActivityIndicatorView* spinner = new ActivityIndicatorView(ActivityIndicatorView::Style::WhiteLarge, v);
  const QPoint c = panel->songIconBtn->geometry().center();
  spinner->setFrame(QRectF(c.x() - 43.5, c.y() - 43.5, 87, 87));  // 58 points scaled by 1.5
  spinner->setHidesWhenStopped(true);
  activty = spinner;
  playlistSongsCount = 0;
}

void SongViewController::updateSongsCountsLabelAdd(qint64 add) {
  const qint64 total = playlistSongsCount + add;
  playlistSongsCount = total;
  if (!playlistSongs || !playlistSongsImg) return;
  playlistSongs->setText(total < 100 ? QString::number(total) : QStringLiteral("99+"));
  playlistSongs->setFrame(QRectF(0, 0, 34, 20));
  playlistSongs->sizeToFit();
  const int w = qMax(20, playlistSongs->width() + 14);
  playlistSongs->setFrame(QRectF(0, 0, w, 20));
  playlistSongsImg->setFrame(QRectF(20, -1, w, 20));
  playlistSongsImg->setHidden(total == 0);
}

void SongViewController::playingListClick() {
  if (songsData.isEmpty())
    showMessage(tr8("无故事播放哦，先挑选故事吧！"), 0.6, true);
  else
    showMessage(tr8("播放列表暂未开放"), 0.6, true);  // NOT_BUILT_YET: the playing list comes later
  Analytics::event(QStringLiteral("enter_playing_list"), QStringLiteral("enter"));
}

void SongViewController::changeTimeQuantity() {
  // NOT_BUILT_YET: the sleep-timer picker comes later.
  showMessage(tr8("定时播放暂未开放"), 0.6, true);
}

void SongViewController::changeVolume() {
  // NOT_BUILT_YET: the volume popover comes later.
  showMessage(tr8("音量调节暂未开放"), 0.6, true);
}

void SongViewController::toShowPlayView() {
  // NOT_BUILT_YET: the now-playing view comes later.
  AppDelegate::shared()->isShowPlayView = false;
}

// --- panel helpers ---------------------------------------------------------------------------------

QWidget* SongViewController::rootView() const {
  AppDelegate* hub = AppDelegate::shared();
  if (hub->homeVC && hub->homeVC->isViewLoaded()) return hub->homeVC->view();
  if (hub->window) return hub->window.data();
  return isViewLoaded() ? const_cast<SongViewController*>(this)->view()->window() : nullptr;
}

void SongViewController::showMessage(const QString& text, double seconds, bool animated, const QString& picture) {
  qCDebug(lcPlayer) << "message" << text;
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

void SongViewController::showCover() {
  if (!songPlayPanelView || !songPlayPanelView->songIconBtn || !currentSong) return;
  Button* cover = songPlayPanelView->songIconBtn;
  songPlayPanelView->setCoverImage(UIImage::named("placeholder_editSceneSong"));
  if (coverTicket_) ImageLoader::shared()->cancel(coverTicket_);
  coverTicket_ = 0;
  if (currentSong->faceUrl.trimmed().isEmpty()) return;
  const QString url = currentSong->faceUrl;
  coverTicket_ = ImageLoader::shared()->load(url, cover, [this, url](const QPixmap& image, const QString&) {
    if (image.isNull() || !songPlayPanelView || !currentSong || currentSong->faceUrl != url) return;
    songPlayPanelView->setCoverImage(image);
    addMediaInfoDidDoing();  // the cover is now on disk for the desktop
  });
}

void SongViewController::setSongName(const QString& name) {
  if (songPlayPanelView && songPlayPanelView->songName) songPlayPanelView->songName->setText(name);
}
