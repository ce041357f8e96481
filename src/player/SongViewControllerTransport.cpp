// Transport: play, pause and stop, the player's events, the progress timers
// and the progress slider.
#include "player/SongViewController.h"

#include <QTimer>
#include <QUrl>
#include <cmath>

#include "api/QivStatClick.h"
#include "app/AppDelegate.h"
#include "platform/AppLifecycle.h"
#include "platform/Log.h"
#include "platform/media/MoviePlayer.h"
#include "platform/media/NowPlayingCenter.h"
#include "platform/services/Analytics.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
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
constexpr double kLoadTimeout = 30.0;
}  // namespace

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
  sleepPaused_ = false;
  waitingForSoundOutput_ = false;
  resumeLoadClock();
  startRequestTimer();
  if (player && player->playbackState() != MoviePlayer::PlaybackStatePlaying) player->play();
  isManualPause = false;
  reportNowPlayingStatus();
  return true;
}

void SongViewController::pauseWithHandle(bool manual) {
  isManualPause = manual;
  // Whoever paused (the listener, the sleep timer) meant it: the sound
  // output coming back later starts nothing.
  waitingForSoundOutput_ = false;
  setPlayButtonImage(false);
  isPlay = false;
  stopRequestTimer();
  // Nobody waits for the item now: the spinner stops, and the load clock
  // stands still until play is asked for again.
  if (activty) activty->stopAnimating();
  if (startTimeInterval > 0 && loadPausedAt_ <= 0) loadPausedAt_ = now();
  if (player && player->playbackState() != MoviePlayer::PlaybackStatePaused) player->pause();
  reportNowPlayingStatus();
}

void SongViewController::resumeLoadClock() {
  if (loadPausedAt_ <= 0) return;
  if (startTimeInterval > 0) {
    startTimeInterval += now() - loadPausedAt_;
    // Still loading: the wait shows again.
    if (activty) activty->startAnimating();
  }
  loadPausedAt_ = 0;
}

void SongViewController::stop() {
  setPlayButtonImage(false);
  isPlay = false;
  loadPausedAt_ = 0;
  positionKnown_ = false;
  waitingForSoundOutput_ = false;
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
    QUrl address;
    if (QivFileUtil::fileExistsAtSong(*currentSong)) {
      address = QUrl::fromLocalFile(QivFileUtil::filePathAtSong(*currentSong));
    } else {
      const QString stream = streamAddress(currentSong);
      if (stream.isEmpty()) {  // none, or refused
        showMessage(tr8("播放地址错误"), 0.6, true);
        return;
      }
      address = QUrl(stream);
    }
    if (activty) activty->startAnimating();
    ensurePlayer();
    player->setContentURL(address);
    startTimeInterval = now();
    loadPausedAt_ = 0;
    beginLoad();
    observePlayer();
  } else if (player->playbackState() == MoviePlayer::PlaybackStateStopped) {
    // Played again from a stop (the sleep timer stopped it at its end): a
    // new play-through, whose end steps on again.
    beginLoad();
    observePlayer();
  }
  // A refused play leaves the engine paused, so that the button keeps its
  // play picture and the next press tries again.
  isPlay = play();
}

void SongViewController::setPlayButtonImage(bool playing) {
  if (!songPlayPanelView || !songPlayPanelView->playButton) return;
  songPlayPanelView->playButton->setImageNamed(playing ? QStringLiteral("playPanel_btn_pause.png")
                                                      : QStringLiteral("playPanel_btn_play.png"));
}

void SongViewController::reportNowPlayingStatus() {
  if (reportedPlaying_ != isPlay) {
    reportedPlaying_ = isPlay;
    emit playingChanged(isPlay);
  }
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
  updatePlayTrack();
  // The spinner turns while the player waits for data of an item it
  // played (a refill or a stall), and stops once it plays on.
  if (activty && isPlay && positionKnown_) {
    if (playerWaitsForData())
      activty->startAnimating();
    else
      activty->stopAnimating();
  }
  // The sleep timer's pause holds while a stream's buffer refills or stalls;
  // an item stopped by its sound output plays on once the output is back.
  if (sleepPaused_ || waitingForSoundOutput_) return;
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
  positionKnown_ = true;
  if (auto chapter = std::dynamic_pointer_cast<Chapter>(currentSong)) {
    if (SongPlayProgressPtr saved = QivDBUtil::getPlayProgressForSong(chapter->audioId.toLongLong())) {
      if (saved->chapterIndex == chapter->audioIndex) changePlayProgressWithValue(saved->progress);
    }
  }
  statLoadingTimes();
  addMediaInfoDidDoing();
}

void SongViewController::playbackDidFinish(int reason, int errorCode, const QString& errorText) {
  // An end told while the player says it plays is news of an earlier item:
  // this load's own end is still to come.
  if (reason == MoviePlayer::FinishReasonPlaybackEnded && player->playbackState() == MoviePlayer::PlaybackStatePlaying)
    return;
  // The observer stays: after a failure the item may be played again (a tap
  // on play, the sound output back), and that play-through's end is told
  // too. The player tells one end or failure per play-through.
  if (errorCode != 0) {
    if (errorCode == MoviePlayer::ErrorNotConnectedToInternet) return;
    if (currentSong)
      qCWarning(lcPlayer).noquote() << QStringLiteral("%1 error : %2").arg(currentSong->name, currentSong->url)
                                    << errorText;
  }
  if (reason == MoviePlayer::FinishReasonPlaybackError) {
    const bool wasPlaying = isPlay;
    // The player stopped: the panel says so (the play picture), and a tap on
    // play opens the item again where it was.
    stoppedByFailure();
    if (errorCode == MoviePlayer::ErrorSoundOutputFailed) {
      // Nothing the network did: the item plays on once the sound output is
      // back (soundOutputAvailable), or at a tap on play. One the listener
      // had paused just before stays paused (and nobody looks for the
      // output).
      waitingForSoundOutput_ = wasPlaying;
      if (!wasPlaying) player->pause();
      // Waiting for the sound output is no loading time: the load clock
      // stands still until play is asked for again.
      if (startTimeInterval > 0 && loadPausedAt_ <= 0) loadPausedAt_ = now();
      showMessage(tr8(kSoundOutputFailed), 1.0, true);
      return;
    }
  }
  if (QivConfigUtil::NotReachable()) return;
  if (reason == MoviePlayer::FinishReasonPlaybackEnded) {
    // The player tells an end only at the item's real end (a stall, an
    // early end or a failed stream never reads as one), also of an item
    // whose length it never knew.
    if (!songsData.isEmpty() && std::floor(player->currentPlaybackTime()) >= std::floor(player->duration()) - 1)
      stepAtItemEnd();
  } else if (reason == MoviePlayer::FinishReasonPlaybackError) {
    showMessage(tr8("网络异常"), 0.6, true);
  }
}

void SongViewController::stoppedByFailure() {
  isManualPause = false;
  setPlayButtonImage(false);
  isPlay = false;
  stopRequestTimer();
  if (activty) activty->stopAnimating();
  reportNowPlayingStatus();
}

void SongViewController::soundOutputAvailable() {
  if (!waitingForSoundOutput_ || sleepPaused_ || isPlay || !currentSong) return;
  waitingForSoundOutput_ = false;
  qCInfo(lcPlayer).noquote() << "the sound output is back: playing on" << currentSong->name;
  playOrpause();
}

void SongViewController::stepAtItemEnd() {
  // The player's end and the progress tick may both see the end of one item:
  // one end, one step.
  if (steppedGeneration_ == loadGeneration_) return;
  steppedGeneration_ = loadGeneration_;
  if (currentSong)
    qCInfo(lcPlayer).noquote() << "ended:" << currentSong->name << "at" << player->currentPlaybackTime() << "of"
                               << player->duration() << "s";
  autoNextSong(true);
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
  startRepeatingTimer(updatePlayBackRateTimer, kProgressTickMs, &SongViewController::updatePlayProgress);
  // Paced to the turns of the time shown: a coarse timer could fire just before one.
  updatePlayBackRateTimer->setTimerType(Qt::PreciseTimer);
  lastTickAt_ = -1;
  followBufferBar();
}

// The progress is read when what it shows turns. While the position moves,
// just after it passes its next whole second (the time shown turns and the
// slider moves with it), or its next half second while the now-playing view
// shows (its lyrics lines are timed finer); otherwise (a load, a stall) every
// kProgressTickMs, which also watches the load's time-out.
void SongViewController::paceProgressTick(double current) {
  if (!updatePlayBackRateTimer) return;
  const bool moving = lastTickAt_ >= 0 && current > lastTickAt_ && player &&
                      player->playbackState() == MoviePlayer::PlaybackStatePlaying && !playerWaitsForData();
  lastTickAt_ = current;
  int ms = kProgressTickMs;
  if (moving) {
    const double step = AppDelegate::shared()->isShowPlayView ? 0.5 : 1.0;
    const double next = (std::floor(current / step) + 1) * step;
    ms = qBound(kTickSlackMs, int(std::ceil((next - current) * 1000)) + kTickSlackMs, 1000 + kTickSlackMs);
  }
  updatePlayBackRateTimer->start(ms);
}

bool SongViewController::playerWaitsForData() const {
  if (!player) return false;
  const int load = player->loadState();
  return (load & MoviePlayer::LoadStateStalled) || load == MoviePlayer::LoadStatePlayable;
}

void SongViewController::stopRequestTimer() {
  stopRepeatingTimer(updatePlayBackRateTimer);
  // What the buffer holds when the item stops moving stays on the bar.
  if (updatePlayTrackTimer) updatePlayTrack();
  followBufferBar();
}

bool SongViewController::bufferBarFull() const {
  return songPlayPanelView && songPlayPanelView->trackView && songPlayPanelView->trackView->progress() >= 1.0f;
}

// The buffer bar moves only while the item plays (a paused, stopped or
// not yet given item buffers no further here: the player reads ahead of
// the play position only), so it is read every 0.1 s only while the
// progress runs, the bar is not full yet and the panel is on screen (not
// in the background); a change of the player's load state reads it once.
void SongViewController::followBufferBar() {
  const bool wanted =
      updatePlayBackRateTimer && !bufferBarFull() && AppLifecycle::shared()->state() == AppLifecycle::State::Active;
  if (wanted)
    startRepeatingTimer(updatePlayTrackTimer, 100, &SongViewController::updatePlayTrack);
  else
    stopRepeatingTimer(updatePlayTrackTimer);
}

void SongViewController::updatePlayProgress() {
  if (!player) return;
  const double duration = player->duration();
  const double current = player->currentPlaybackTime();
  if (duration > 0) {
    // Played again after a stop: its place is the player's once more.
    if (player->playbackState() != MoviePlayer::PlaybackStateStopped) positionKnown_ = true;
    setSliderValue(float(current / duration));
    emit playPositionChanged(current);
    // The end of the item loaded last while it plays, once the player took
    // it up (prepared to play): not a time read of another content or before the player took
    // up the item, nor of an item the player stopped (its end, or its
    // failure, the player tells itself).
    const bool atEnd = std::floor(current) >= std::floor(duration) && player->isPreparedToPlay() && playingLoadedItem();
    if (atEnd) {
      if (steppedGeneration_ != loadGeneration_ && currentSong)
        QivStatClick::eventTagObjid(QStringLiteral("play_end"), QString(), QString::number(currentSong->sid));
      stepAtItemEnd();
      // The next item is read at the loading pace from its start.
      if (updatePlayBackRateTimer) {
        lastTickAt_ = -1;
        updatePlayBackRateTimer->start(kProgressTickMs);
      }
      return;
    }
  }
  if (startTimeInterval > 0 && now() - startTimeInterval > kLoadTimeout) {
    QString label = QStringLiteral("local");
    if (!isLocalPlay && currentSong) label = QUrl(streamAddress(currentSong)).host();
    Analytics::event(QStringLiteral("play_host_timeout"), label);
    // The queue stands still here until the listener plays again: said in
    // the log, where nothing else would tell it.
    if (currentSong)
      qCWarning(lcPlayer).noquote() << "load timed out:" << currentSong->name << "after" << kLoadTimeout << "s";
    stopRequestTimer();
    statLoadingTimes();
    if (activty) activty->stopAnimating();
    stop();
    player->setContentURL(QUrl());
    beginLoad();
    showAlert(tr8("播放失败"), tr8("网络状况不好，无法播放故事"));
    return;
  }
  updateCurrentPlayingTime(current);
  paceProgressTick(current);
}

void SongViewController::updatePlayTrack() {
  if (!player || !songPlayPanelView || !songPlayPanelView->trackView) return;
  const double duration = player->duration();
  const double playable = player->playableDuration();
  if (playable > 0 && duration > 0) songPlayPanelView->trackView->setProgress(float(playable / duration));
  if (bufferBarFull()) stopRepeatingTimer(updatePlayTrackTimer);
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
  // (An item whose player waits for data keeps its spinner.)
  if (sliderValue() != 0 && !playerWaitsForData() && activty) activty->stopAnimating();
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
  const double end = loadPausedAt_ > 0 ? loadPausedAt_ : now();
  if (startTimeInterval > 0)
    Analytics::event(QStringLiteral("audio_loadingtime"), loadingTimeLabel(end - startTimeInterval));
  startTimeInterval = 0;
  loadPausedAt_ = 0;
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
