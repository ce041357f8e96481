// Loading an item into the player: the address (downloaded file or stream),
// the network checks and the player's observers.
#include "player/SongViewController.h"

#include <QUrl>

#include "app/AppDelegate.h"
#include "platform/Log.h"
#include "platform/media/MoviePlayer.h"
#include "platform/services/Analytics.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "player/DDPlayerProgressView.h"
#include "player/SongPlayPanelView.h"
#include "player/SongViewControllerInternal.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"
#include "store/WenloConfig.h"

using namespace SongViewControllerInternal;

namespace {
constexpr qint64 kFolderDownloaded = -1;
constexpr qint64 kFolderDownloadedChapters = -7;
const char* kNoConnection = "似乎已断开与互联网的连接";
}  // namespace

// --- loading an item ------------------------------------------------------------

bool SongViewController::isInDownloadedFolders(const AudioPtr& item) const {
  return item && (QivDBUtil::isSong(item->sid, kFolderDownloaded) ||
                  QivDBUtil::isSong(item->sid, kFolderDownloadedChapters));
}

bool SongViewController::useDownloadedFile(const AudioPtr& item) const {
  return isInDownloadedFolders(item) && QivFileUtil::fileExistsAtSong(*item);
}

void SongViewController::allowLocalFiles(const QList<AudioPtr>& items) {
  for (const AudioPtr& item : items)
    if (item && QUrl(item->url.trimmed()).isLocalFile()) localFilesAllowed_.insert(item->url.trimmed());
}

QString SongViewController::streamAddress(const AudioPtr& item) const {
  const QString given = item ? item->url.trimmed() : QString();
  if (given.isEmpty()) return {};
  if (localFilesAllowed_.contains(given)) return given;
  // Everything else comes from the server: an http(s) address or a path on
  // its file host. A local file, or any other scheme, in an answer is
  // refused, so that no answer makes the player open a local path or a share.
  const auto isWeb = [](const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
  };
  const QUrl asGiven(given);
  const QString address = WenloConfig::transformSeverUrlString(given);
  const QUrl absolute(address);
  if ((!asGiven.scheme().isEmpty() && !isWeb(asGiven)) || !isWeb(absolute) || absolute.host().isEmpty()) {
    qCWarning(lcPlayer) << "refused the address of" << item->name << ":" << item->url;
    return {};
  }
  return address;
}

void SongViewController::ensurePlayer() {
  if (player) return;
  player = MoviePlayer::create(this);
  connect(player, &MoviePlayer::soundOutputAvailable, this, &SongViewController::soundOutputAvailable);
}

void SongViewController::loadSongDidFinish() {
  if (!currentSong) return;
  positionKnown_ = false;
  sleepPaused_ = false;
  waitingForSoundOutput_ = false;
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
    const QString stream = streamAddress(currentSong);
    if (stream.isEmpty()) {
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
    address = QUrl(stream);
  }

  ensurePlayer();
  qCInfo(lcPlayer).noquote() << "loading:" << currentSong->name << address.toString();
  player->setContentURL(address);
  beginLoad();
  player->setShouldAutoplay(false);
  player->setInitialPlaybackTime(0);
  player->setCurrentPlaybackTime(0);
  player->prepareToPlay();
  startTimeInterval = now();
  loadPausedAt_ = 0;
  startWatchingItem();
  addMediaInfoDidDoing();
  saveQueueInBackground();
  Analytics::event(QStringLiteral("type_play_audio"),
                   currentSong->isChapter ? QStringLiteral("chapter") : QStringLiteral("audio"));
  warnWhenNotOnWiFiWithoutFile();
}

// The slider and the buffer bar from 0, the recently
// played list and the player's notifications, for a newly given item.
void SongViewController::startWatchingItem() {
  setSliderValue(0);
  if (songPlayPanelView && songPlayPanelView->trackView) songPlayPanelView->trackView->setProgress(0);
  connectSlider();
  // The bar fills while the item plays (followBufferBar).
  followBufferBar();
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

void SongViewController::beginLoad() {
  ++loadGeneration_;
  playerGeneration_ = player ? player->contentGeneration() : 0;
}

bool SongViewController::playingLoadedItem() const {
  return player && player->contentGeneration() == playerGeneration_ &&
         player->playbackState() == MoviePlayer::PlaybackStatePlaying;
}

void SongViewController::observePlayer() {
  if (!player) return;
  removePlayerObservers();
  QObject::disconnect(finishObserver_);
  // Each observer belongs to the load it was made for: news that reaches it
  // later (another item loaded since, or the player given other content)
  // is dropped.
  const quint64 load = loadGeneration_;
  const auto current = [this, load] {
    return load == loadGeneration_ && player && player->contentGeneration() == playerGeneration_;
  };
  const auto forLoad = [this, current](void (SongViewController::*handler)()) {
    return [this, current, handler] {
      if (current()) (this->*handler)();
    };
  };
  stateObserver_ = connect(player, &MoviePlayer::playbackStateDidChange, this,
                           forLoad(&SongViewController::playbackStateDidChange));
  mediaObserver_ = connect(player, &MoviePlayer::mediaTypesAvailable, this,
                           forLoad(&SongViewController::mediaTypesAvailable));
  loadObserver_ = connect(player, &MoviePlayer::loadStateDidChange, this,
                          forLoad(&SongViewController::loadStateDidChange));
  finishObserver_ = connect(player, &MoviePlayer::playbackDidFinish, this,
                            [this, current](int reason, int errorCode, const QString& errorText) {
                              if (current()) playbackDidFinish(reason, errorCode, errorText);
                            });
  preparedObserver_ = connect(player, &MoviePlayer::preparedToPlayDidChange, this,
                              forLoad(&SongViewController::preparedToPlayDidChange));
}

void SongViewController::removePlayerObservers() {
  QObject::disconnect(stateObserver_);
  QObject::disconnect(loadObserver_);
  QObject::disconnect(mediaObserver_);
  QObject::disconnect(preparedObserver_);
}
