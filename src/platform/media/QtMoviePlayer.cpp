#include "platform/media/QtMoviePlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaTimeRange>
#include <QTimer>

#include "platform/Log.h"
#include "platform/media/AudioSession.h"

QtMoviePlayer::QtMoviePlayer(QObject* parent) : MoviePlayer(parent) {
  player_ = new QMediaPlayer(this);
  output_ = new QAudioOutput(this);
  player_->setAudioOutput(output_);
  AudioSession* session = AudioSession::sharedInstance();
  output_->setVolume(session->outputVolume());
  connect(session, &AudioSession::volumeChanged, output_, [this](float v) { output_->setVolume(v); });
  // A player keeps the device it was given: follow the default output.
  devices_ = new QMediaDevices(this);
  connect(devices_, &QMediaDevices::audioOutputsChanged, this,
          [this] { output_->setDevice(QMediaDevices::defaultAudioOutput()); });

  connect(player_, &QMediaPlayer::mediaStatusChanged, this, &QtMoviePlayer::statusChanged);
  connect(player_, &QMediaPlayer::playbackStateChanged, this, &QtMoviePlayer::stateChanged);
  connect(player_, &QMediaPlayer::errorOccurred, this, &QtMoviePlayer::errorOccurred);
  connect(player_, &QMediaPlayer::durationChanged, this, [this] { checkMediaTypes(); });
  connect(player_, &QMediaPlayer::seekableChanged, this, [this] {
    if (!muted_) applyPendingSeek();
  });
  connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
    if (muted_) return;
    if (ms > 0 && !atEnd_) checkMediaTypes();
  });
}

QtMoviePlayer::~QtMoviePlayer() {
  muted_ = true;
  player_->disconnect(this);
}

void QtMoviePlayer::resetItem() {
  sourceSet_ = false;
  prepared_ = false;
  mediaTypesSent_ = false;
  finished_ = false;
  everPlayable_ = false;
  atEnd_ = false;
  pendingSeek_ = -1;
  seekTarget_ = -1;
  seekRetried_ = false;
}

void QtMoviePlayer::setContentURL(const QUrl& url) {
  muted_ = true;
  player_->stop();
  player_->setSource(QUrl());
  muted_ = false;
  url_ = url;
  ++item_;
  resetItem();
  setLoadState(LoadStateUnknown);
  setState(PlaybackStateStopped);
  if (url_.isValid() && autoplay_) play();
}

void QtMoviePlayer::ensureSource() {
  if (sourceSet_ || !url_.isValid() || url_.isEmpty()) return;
  sourceSet_ = true;
  if (initialTime_ > 0) pendingSeek_ = initialTime_;
  // The old source was cleared when the content changed: what the player
  // reports from here on is about this item (the backend may report a local
  // file as loaded before setSource() returns).
  player_->setSource(url_);
}

double QtMoviePlayer::currentPlaybackTime() const {
  if (atEnd_) return duration();
  // A seek still waiting reads as done, unless the item turned out not to be
  // seekable at all (then it plays from where it is).
  if (pendingSeek_ >= 0 && (!everPlayable_ || player_->isSeekable())) return pendingSeek_;
  if (!sourceSet_) return 0;
  return player_->position() / 1000.0;
}

void QtMoviePlayer::setCurrentPlaybackTime(double seconds) {
  if (seconds < 0) seconds = 0;
  atEnd_ = false;
  pendingSeek_ = seconds;
  seekRetried_ = false;
  applyPendingSeek();
}

bool QtMoviePlayer::canSeekNow() const {
  if (!sourceSet_ || !everPlayable_ || !player_->isSeekable()) return false;
  switch (player_->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::StalledMedia:
    case QMediaPlayer::EndOfMedia:
      return true;
    default:
      return false;
  }
}

void QtMoviePlayer::applyPendingSeek() {
  if (pendingSeek_ < 0 || !canSeekNow()) return;
  const double target = pendingSeek_;
  pendingSeek_ = -1;
  const qint64 ms = qint64(target * 1000);
  if (ms == 0 && player_->position() == 0) return;  // already there
  player_->setPosition(ms);
  seekTarget_ = target;
  // The backend may still drop it: look again once it had time to act.
  QTimer::singleShot(600, this, [this, item = item_] { verifySeek(item); });
}

void QtMoviePlayer::verifySeek(quint64 item) {
  if (item != item_ || seekTarget_ < 0) return;
  const double target = seekTarget_;
  seekTarget_ = -1;
  if (atEnd_ || finished_ || pendingSeek_ >= 0) return;
  // Playing on from the target only moves the position past it; behind it by
  // more than a moment means the seek did not take.
  const double at = player_->position() / 1000.0;
  if (at + 0.5 >= target) return;
  if (seekRetried_) {
    qCWarning(lcPlatform) << "seek to" << target << "did not take; playing on at" << at;
    return;
  }
  qCInfo(lcPlatform) << "seek to" << target << "did not take (at" << at << "); once more";
  seekRetried_ = true;
  pendingSeek_ = target;
  applyPendingSeek();
}

double QtMoviePlayer::duration() const {
  if (!sourceSet_) return 0;
  const qint64 d = player_->duration();
  return d > 0 ? d / 1000.0 : 0;
}

double QtMoviePlayer::playableDuration() const {
  const double total = duration();
  if (total <= 0) return 0;
  if (url_.isLocalFile()) return total;
  const QMediaTimeRange range = player_->bufferedTimeRange();
  if (!range.isEmpty() && range.latestTime() > 0) return qMin(total, range.latestTime() / 1000.0);
  // Without a buffered range the backend only tells whether its buffer is
  // full; a full buffer of a progressive stream counts as the whole item.
  if (player_->mediaStatus() == QMediaPlayer::BufferedMedia || atEnd_) return total;
  return qMin(total, currentPlaybackTime());
}

void QtMoviePlayer::prepareToPlay() { ensureSource(); }

void QtMoviePlayer::play() {
  if (url_.isEmpty()) return;
  ensureSource();
  atEnd_ = false;
  player_->play();
}

void QtMoviePlayer::pause() {
  if (!sourceSet_) return;
  player_->pause();
}

void QtMoviePlayer::stop() {
  atEnd_ = false;
  pendingSeek_ = -1;
  seekTarget_ = -1;
  if (sourceSet_) {
    muted_ = true;
    player_->stop();
    player_->setPosition(0);
    muted_ = false;
  }
  setState(PlaybackStateStopped);
}

void QtMoviePlayer::setLoadState(int state) {
  if (state == loadState_) return;
  loadState_ = state;
  emit loadStateDidChange();
}

void QtMoviePlayer::setState(PlaybackState state) {
  if (state == state_) return;
  state_ = state;
  emit playbackStateDidChange();
}

void QtMoviePlayer::checkMediaTypes() {
  if (mediaTypesSent_ || !prepared_ || finished_) return;
  // The media is known once its duration is; a stream that never tells its
  // duration counts as known after two seconds of playing.
  if (player_->duration() <= 0 && player_->position() < 2000) return;
  mediaTypesSent_ = true;
  emit mediaTypesAvailable();
}

int QtMoviePlayer::loadStateForStatus(QMediaPlayer::MediaStatus status, bool everPlayable, int current) {
  switch (status) {
    case QMediaPlayer::NoMedia:
    case QMediaPlayer::LoadingMedia:
      return everPlayable ? current : int(LoadStateUnknown);
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia:
      return LoadStatePlayable | LoadStatePlaythroughOK;
    case QMediaPlayer::BufferingMedia:
      return LoadStatePlayable;
    case QMediaPlayer::StalledMedia:
      // A network hiccup: playable and stalled once the item could play;
      // before that it is still loading (the caller's time-out watches it).
      return everPlayable ? LoadStatePlayable | LoadStateStalled : int(LoadStateUnknown);
    case QMediaPlayer::EndOfMedia:
    case QMediaPlayer::InvalidMedia:
      return current;
  }
  return current;
}

void QtMoviePlayer::statusChanged(QMediaPlayer::MediaStatus status) {
  if (muted_ || !sourceSet_) return;
  switch (status) {
    case QMediaPlayer::NoMedia:
    case QMediaPlayer::LoadingMedia:
      setLoadState(loadStateForStatus(status, everPlayable_, loadState_));
      break;
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::BufferingMedia: {
      const bool first = !everPlayable_;
      everPlayable_ = true;
      applyPendingSeek();
      if (!prepared_) {
        prepared_ = true;
        emit preparedToPlayDidChange();
      }
      setLoadState(loadStateForStatus(status, true, loadState_));
      checkMediaTypes();
      if (first && autoplay_ && state_ != PlaybackStatePlaying) player_->play();
      break;
    }
    case QMediaPlayer::StalledMedia:
      setLoadState(loadStateForStatus(status, everPlayable_, loadState_));
      break;
    case QMediaPlayer::EndOfMedia:
      if (!everPlayable_) break;  // a late report about an earlier source
      atEnd_ = true;
      pendingSeek_ = -1;
      setState(PlaybackStateStopped);
      finish(FinishReasonPlaybackEnded, 0, QString());
      break;
    case QMediaPlayer::InvalidMedia:
      finish(FinishReasonPlaybackError, ErrorCannotDecodeContent, player_->errorString());
      break;
  }
}

void QtMoviePlayer::stateChanged(QMediaPlayer::PlaybackState state) {
  if (muted_ || !sourceSet_) return;
  switch (state) {
    case QMediaPlayer::PlayingState: setState(PlaybackStatePlaying); break;
    case QMediaPlayer::PausedState: setState(PlaybackStatePaused); break;
    case QMediaPlayer::StoppedState: setState(PlaybackStateStopped); break;
  }
}

void QtMoviePlayer::errorOccurred(QMediaPlayer::Error error, const QString& text) {
  if (muted_ || !sourceSet_ || error == QMediaPlayer::NoError) return;
  int code = ErrorCannotDecodeContent;
  switch (error) {
    case QMediaPlayer::ResourceError:
      code = url_.isLocalFile() ? ErrorFileDoesNotExist : ErrorNetworkConnectionLost;
      break;
    case QMediaPlayer::NetworkError: code = ErrorNetworkConnectionLost; break;
    case QMediaPlayer::AccessDeniedError: code = ErrorNoPermissionsToReadFile; break;
    case QMediaPlayer::FormatError:
    default: code = ErrorCannotDecodeContent; break;
  }
  qCWarning(lcPlatform) << "player error" << error << text << url_;
  setState(PlaybackStateStopped);
  finish(FinishReasonPlaybackError, code, text);
}

void QtMoviePlayer::finish(int reason, int code, const QString& text) {
  if (finished_) return;
  finished_ = true;
  emit playbackDidFinish(reason, code, text);
}
