#include "platform/multimedia/QtMoviePlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaTimeRange>
#include <QPointer>
#include <QTimer>
#include <libintl.h>

#include "platform/AppLifecycle.h"
#include "platform/Log.h"
#include "platform/media/AudioSession.h"

QtMoviePlayer::QtMoviePlayer(QObject* parent) : MoviePlayer(parent) {
  AudioSession* session = AudioSession::sharedInstance();
  connect(session, &AudioSession::volumeChanged, this, [this](float v) {
    if (output_) output_->setVolume(v);
  });
  // A player keeps the device it was given: follow the default output.
  devices_ = new QMediaDevices(this);
  connect(devices_, &QMediaDevices::audioOutputsChanged, this, [this] {
    if (output_) output_->setDevice(QMediaDevices::defaultAudioOutput());
  });
  // The sound output is not looked for while the app is in the background.
  AppLifecycle* life = AppLifecycle::shared();
  connect(life, &AppLifecycle::didEnterBackground, this, &QtMoviePlayer::suspendWatchInBackground);
  connect(life, &AppLifecycle::willEnterForeground, this, &QtMoviePlayer::resumeWatchInForeground);
  makeMediaPlayer();
}

QtMoviePlayer::~QtMoviePlayer() {
  muted_ = true;
  if (player_) player_->disconnect(this);
}

void QtMoviePlayer::makeMediaPlayer() {
  if (player_) {
    QMediaPlayer* old = player_;
    old->disconnect(this);
    muted_ = true;
    old->stop();
    muted_ = false;
    // It goes before the new one opens its sound output: the sound library
    // shares one connection to the sound server among all outputs of the
    // process and keeps a dead one for as long as any output holds it. Inside
    // one of its own notifications it can only go once that returns (a zero
    // timer: a deferred deletion waits for an event loop at this level, which
    // a nested loop never is).
    if (inPlayerNews_ == 0)
      delete old;
    else
      QTimer::singleShot(0, this, [old = QPointer<QMediaPlayer>(old)] { delete old.data(); });
  }
  player_ = new QMediaPlayer(this);
  output_ = new QAudioOutput(QMediaDevices::defaultAudioOutput(), player_);
  output_->setVolume(AudioSession::sharedInstance()->outputVolume());
  player_->setAudioOutput(output_);
  const quint64 item = item_;
  // Only news of the item this player was made for is taken.
  connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this, item](QMediaPlayer::MediaStatus status) {
    takeNews([&] {
      if (stillCurrent(item)) statusChanged(status);
    });
  });
  connect(player_, &QMediaPlayer::playbackStateChanged, this, [this, item](QMediaPlayer::PlaybackState state) {
    takeNews([&] {
      if (stillCurrent(item)) stateChanged(state);
    });
  });
  connect(player_, &QMediaPlayer::errorOccurred, this, [this, item](QMediaPlayer::Error error, const QString& text) {
    takeNews([&] {
      if (stillCurrent(item)) errorOccurred(error, text);
    });
  });
  connect(player_, &QMediaPlayer::durationChanged, this, [this, item] {
    takeNews([&] {
      if (stillCurrent(item)) checkMediaTypes();
    });
  });
  connect(player_, &QMediaPlayer::seekableChanged, this, [this, item] {
    takeNews([&] {
      if (!muted_ && stillCurrent(item)) applyPendingSeek();
    });
  });
  connect(player_, &QMediaPlayer::positionChanged, this, [this, item](qint64 ms) {
    takeNews([&] {
      if (!muted_ && stillCurrent(item) && ms > 0 && !atEnd_) checkMediaTypes();
    });
  });
}

void QtMoviePlayer::takeNews(const std::function<void()>& handle) {
  // What is told from here may end with this object gone.
  QPointer<QtMoviePlayer> self(this);
  ++inPlayerNews_;
  handle();
  if (self) --inPlayerNews_;
}

void QtMoviePlayer::resetItem() {
  sourceSet_ = false;
  prepared_ = false;
  mediaTypesSent_ = false;
  finished_ = false;
  everPlayable_ = false;
  playedSinceStop_ = false;
  atEnd_ = false;
  endPosition_ = 0;
  pendingSeek_ = -1;
  seekTarget_ = -1;
  seekRetried_ = false;
  reopenings_ = 0;
  reopenPending_ = false;
  wantPlaying_ = false;
  heldDuration_ = 0;
  earlyEnds_ = 0;
  failed_ = false;
  failedAt_ = 0;
  outputProbe_ = false;
  stopWatchingForOutput();
  watchSuspended_ = false;
}

void QtMoviePlayer::setContentURL(const QUrl& url) {
  url_ = url;
  beginContent();
  const quint64 item = ++item_;
  resetItem();
  makeMediaPlayer();
  setLoadState(LoadStateUnknown);
  if (!stillCurrent(item)) return;
  setState(PlaybackStateStopped);
  if (!stillCurrent(item)) return;
  if (url_.isValid() && autoplay_) play();
}

void QtMoviePlayer::ensureSource() {
  if (sourceSet_ || !url_.isValid() || url_.isEmpty()) return;
  sourceSet_ = true;
  if (initialTime_ > 0) pendingSeek_ = initialTime_;
  // The player was made for this item: what it reports from here on is about
  // this item (the backend may report a local file as loaded before
  // setSource() returns).
  static bool toldNoOutput = false;
  if (!toldNoOutput && QMediaDevices::audioOutputs().isEmpty()) {
    toldNoOutput = true;
    qCWarning(lcPlatform) << "no sound output device (no sound server?): items play on without sound";
  }
  player_->setSource(url_);
}

double QtMoviePlayer::currentPlaybackTime() const {
  if (failed_) return failedAt_;
  if (atEnd_) return endPosition_;
  if (reopenPending_) return qMax(pendingSeek_, 0.0);
  // A seek still waiting reads as done, unless the item turned out not to be
  // seekable at all (then it plays from where it is).
  if (pendingSeek_ >= 0 && (!everPlayable_ || player_->isSeekable())) return pendingSeek_;
  if (!sourceSet_) return 0;
  return player_->position() / 1000.0;
}

void QtMoviePlayer::setCurrentPlaybackTime(double seconds) {
  if (seconds < 0) seconds = 0;
  atEnd_ = false;
  // An item that has not loaded yet starts at its beginning anyway. Made once
  // it has loaded, such a seek would move a stream that already began (the
  // backend runs ahead of a busy main thread, and without a sound output it
  // does not wait for one), and the backend may answer a seek of a stream
  // that just began with its end.
  if (seconds == 0 && !everPlayable_) {
    pendingSeek_ = -1;
    seekTarget_ = -1;
    return;
  }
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
  if (reopenPending_ || (failed_ && heldDuration_ > 0)) return heldDuration_;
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
  if (atEnd_) {  // played again after its end: a new play-through
    atEnd_ = false;
    finished_ = false;
  }
  if (reopenPending_) {
    wantPlaying_ = true;
    setState(PlaybackStatePlaying);
    return;
  }
  if (failed_) {  // ended with an error: opened afresh where it was
    openAgain(true);
    return;
  }
  player_->play();
}

void QtMoviePlayer::pause() {
  // An item that ended with an error stays stopped: play() opens it again;
  // nobody waits for its sound output any more.
  if (failed_) endWatch();
  if (!sourceSet_ || failed_) return;
  if (reopenPending_) {
    wantPlaying_ = false;
    setState(PlaybackStatePaused);
    return;
  }
  player_->pause();
}

void QtMoviePlayer::stop() {
  // A later play() is a new play-through, whose end is told again.
  atEnd_ = false;
  finished_ = false;
  playedSinceStop_ = false;
  pendingSeek_ = -1;
  seekTarget_ = -1;
  failedAt_ = 0;
  endWatch();
  if (reopenPending_) {
    // Nothing is open: a later play() opens the item afresh.
    reopenPending_ = false;
    sourceSet_ = false;
    makeMediaPlayer();
  }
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
  qCDebug(lcPlatform) << "media status" << status << player_->position() << player_->duration() << url_;
  if (muted_ || !sourceSet_) return;
  // An item that ended with an error hears nothing more of its players but
  // the load of a look at the sound output (a stream's source buffers on
  // even when its sound output failed: only a load tells that it opened).
  if (failed_ && !(outputProbe_ && status == QMediaPlayer::LoadedMedia)) return;
  const quint64 item = item_;
  switch (status) {
    case QMediaPlayer::NoMedia:
    case QMediaPlayer::LoadingMedia:
      setLoadState(loadStateForStatus(status, everPlayable_, loadState_));
      break;
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::BufferingMedia: {
      const bool outputBack = outputProbe_;
      if (outputBack) {
        // The probe's player opened its sound output: the item waits in it,
        // paused where it was, for play().
        qCInfo(lcPlatform) << "the sound output is back" << url_;
        stopWatchingForOutput();
        outputProbe_ = false;
        failed_ = false;
        finished_ = false;
      }
      const bool first = !everPlayable_;
      everPlayable_ = true;
      applyPendingSeek();
      if (!prepared_) {
        prepared_ = true;
        emit preparedToPlayDidChange();
        if (!stillCurrent(item)) return;
      }
      setLoadState(loadStateForStatus(status, true, loadState_));
      if (!stillCurrent(item)) return;
      checkMediaTypes();
      if (!stillCurrent(item)) return;
      if (first && autoplay_ && state_ != PlaybackStatePlaying) player_->play();
      if (outputBack) emit soundOutputAvailable();
      break;
    }
    case QMediaPlayer::StalledMedia:
      setLoadState(loadStateForStatus(status, everPlayable_, loadState_));
      break;
    case QMediaPlayer::EndOfMedia: {
      // Only the end of a play-through that was playing: not a late report
      // of a stopped one.
      if (!everPlayable_ || !playedSinceStop_) break;
      if (endedEarly()) break;
      playedSinceStop_ = false;
      atEnd_ = true;
      endPosition_ = player_->position() / 1000.0;
      pendingSeek_ = -1;
      setState(PlaybackStateStopped);
      if (!stillCurrent(item)) return;
      finish(FinishReasonPlaybackEnded, 0, QString());
      break;
    }
    case QMediaPlayer::InvalidMedia:
      if (!outputProbe_) failItem(ErrorCannotDecodeContent, player_->errorString());
      break;
  }
}

void QtMoviePlayer::stateChanged(QMediaPlayer::PlaybackState state) {
  qCDebug(lcPlatform) << "playback state" << state << url_;
  if (muted_ || !sourceSet_) return;
  switch (state) {
    case QMediaPlayer::PlayingState:
      playedSinceStop_ = true;
      setState(PlaybackStatePlaying);
      break;
    case QMediaPlayer::PausedState: setState(PlaybackStatePaused); break;
    case QMediaPlayer::StoppedState: setState(PlaybackStateStopped); break;
  }
}

bool QtMoviePlayer::isSoundOutputFailure(const QString& text) {
  // What the backend's sound outputs say when they cannot reach their server
  // or device, or lose it; the sources and decoders say other things. The
  // media framework hands over only the text, which the backend writes in
  // the language of the running locale: a text of its catalogues is known by
  // its translation there too (the sound-server sink's own texts are never
  // translated, only the reason after them).
  struct Known {
    const char* domain;  // the backend's catalogue; none: never translated
    const char* text;
  };
  static const Known kOutputTexts[] = {
      {nullptr, "Failed to create context"},
      {nullptr, "Failed to connect"},
      {nullptr, "Disconnected:"},
      {nullptr, "Failed to create stream"},
      {nullptr, "pa_stream_"},
      {nullptr, "failed to start the ringbuffer"},
      // The sound card's sink (ALSA), the OSS sinks, and JACK's when chosen.
      {"gst-plugins-base-1.0", "Could not open audio device for playback."},
      {"gst-plugins-base-1.0",
       "Could not open audio device for playback. Device is being used by another application."},
      {"gst-plugins-base-1.0", "Error outputting to audio device. The device has been disconnected."},
      {"gst-plugins-good-1.0", "Could not open audio device for playback."},
      {"gst-plugins-good-1.0",
       "Could not open audio device for playback. Device is being used by another application."},
      {"gst-plugins-good-1.0",
       "Could not open audio device for playback. You don't have permission to open the device."},
      {"gst-plugins-good-1.0", "Jack server not found"},
  };
  for (const Known& known : kOutputTexts) {
    if (text.startsWith(QLatin1String(known.text))) return true;
    if (!known.domain) continue;
    bind_textdomain_codeset(known.domain, "UTF-8");  // as the backend reads its catalogues
    const char* translated = dgettext(known.domain, known.text);
    if (translated != known.text && text.startsWith(QString::fromUtf8(translated))) return true;
  }
  return false;
}

void QtMoviePlayer::errorOccurred(QMediaPlayer::Error error, const QString& text) {
  if (muted_ || !sourceSet_ || reopenPending_ || error == QMediaPlayer::NoError) return;
  const bool output = error == QMediaPlayer::ResourceError && isSoundOutputFailure(text);
  if (failed_) {
    // A look at the sound output: still away, the next look opens the item
    // again.
    if (outputProbe_) qCDebug(lcPlatform) << "no sound output yet:" << text;
    outputProbe_ = false;
    return;
  }
  int code = ErrorCannotDecodeContent;
  switch (error) {
    case QMediaPlayer::ResourceError:
      code = output ? ErrorSoundOutputFailed
                    : (url_.isLocalFile() ? ErrorFileDoesNotExist : ErrorNetworkConnectionLost);
      break;
    case QMediaPlayer::NetworkError: code = ErrorNetworkConnectionLost; break;
    case QMediaPlayer::AccessDeniedError: code = ErrorNoPermissionsToReadFile; break;
    case QMediaPlayer::FormatError:
    default: code = ErrorCannotDecodeContent; break;
  }
  qCWarning(lcPlatform) << "player error" << error << text << url_;
  // The stream or the sound output failed while the item played (the sound
  // server went away or restarted, the connection dropped): the item is
  // opened again where it was, a few times after growing pauses, and only
  // ends with the error when none of that helped. A sound server that is
  // not back after the first pause is waited for without a player (below).
  const int reopenings = output ? 1 : kReopenings;
  if ((error == QMediaPlayer::ResourceError || error == QMediaPlayer::NetworkError) && everPlayable_ &&
      playedSinceStop_ && reopenings_ < reopenings) {
    scheduleReopen();
    return;
  }
  failItem(code, text);
}

void QtMoviePlayer::failItem(int code, const QString& text) {
  if (failed_) return;
  const quint64 item = item_;
  // The item keeps its place and length for whoever looks, and opens afresh
  // there on the next play().
  failedAt_ = qMax(pendingSeek_, player_->position() / 1000.0);
  if (player_->duration() > 0) heldDuration_ = player_->duration() / 1000.0;
  failed_ = true;
  setState(PlaybackStateStopped);
  if (!stillCurrent(item)) return;
  // The failed player goes: its source would buffer on, and nothing of it is
  // needed any more (play() opens the item afresh).
  makeMediaPlayer();
  // Watched for before the end is told: a pause or stop in answer to it
  // ends the watch.
  if (code == ErrorSoundOutputFailed) watchForOutput();
  finish(FinishReasonPlaybackError, code, text);
}

bool QtMoviePlayer::endedEarly() {
  // The backend may end an item well before its length: Qt's seeks stop the
  // stream at the length known when they are made, and the seek made as the
  // item is opened, before its length is known, can take effect on a busy
  // machine (the item then ends at once, at 0). Such an end is no end: the
  // item plays on from where it stopped, a few times at most. The backend
  // may not even have told a length by then: an end at the very start of an
  // item of no known length is such an end too (a short sound of no known
  // length that ends on its own has moved on from there).
  const double length = player_->duration() / 1000.0;
  const double at = player_->position() / 1000.0;
  const bool early = length > 0 ? at < length - kEarlyEndMargin : at < kEndedAtStart;
  if (!early || earlyEnds_ >= kEarlyEnds) return false;
  ++earlyEnds_;
  qCInfo(lcPlatform) << "the backend ended the item at" << at << "s of" << length << "s: playing on" << url_;
  // From a zero timer: the backend is still inside its own end.
  QTimer::singleShot(0, this, [this, item = item_, at, lengthKnown = length > 0] {
    if (!stillCurrent(item) || !playedSinceStop_ || atEnd_ || failed_ || reopenPending_ ||
        player_->mediaStatus() != QMediaPlayer::EndOfMedia)
      return;
    if (!lengthKnown) {
      // Without a length the backend seeks back to the start with the same
      // stop, and ends at once again: a fresh player reads the item anew.
      makeMediaPlayer();
      player_->setSource(url_);
      player_->play();
      return;
    }
    // Played after its end, the backend seeks back to the start with the
    // length it now knows as the stop; then on to where it was.
    player_->play();
    if (at > 0.2) {
      pendingSeek_ = at;
      seekRetried_ = false;
      applyPendingSeek();
    }
  });
  return true;
}

void QtMoviePlayer::openAgain(bool play) {
  // Only a play ends the failure; a look at the sound output keeps it until
  // the item loads.
  if (play) {
    failed_ = false;
    finished_ = false;
    stopWatchingForOutput();
  }
  outputProbe_ = !play;
  probeTicks_ = 0;
  atEnd_ = false;
  reopenings_ = 0;
  makeMediaPlayer();
  pendingSeek_ = failedAt_ > 0 ? failedAt_ : -1;
  seekTarget_ = -1;
  seekRetried_ = false;
  sourceSet_ = true;
  player_->setSource(url_);
  if (play) player_->play();
}

void QtMoviePlayer::watchForOutput() {
  if (!outputWatch_) {
    outputWatch_ = new QTimer(this);
    outputWatch_->setSingleShot(true);
    connect(outputWatch_, &QTimer::timeout, this, [this] { lookForOutput(); });
  }
  qCInfo(lcPlatform) << "waiting for the sound output" << url_;
  watchSuspended_ = false;
  outputWatchSince_.start();
  outputWatch_->start(kOutputWatchFirstMs);
}

void QtMoviePlayer::lookForOutput() {
  if (!failed_ || reopenPending_) return;
  if (outputWatchSince_.elapsed() >= kOutputWatchLimitMs) {
    // Away for minutes: the next play() tries again.
    qCInfo(lcPlatform) << "no sound output for" << outputWatchSince_.elapsed() / 1000 << "s: no more looks" << url_;
    endWatch();
    return;
  }
  // One look at a time: a look still under way at the next turn goes on,
  // and is given up at the turn after.
  if (!outputProbe_ || ++probeTicks_ >= 2) openAgain(false);
  // Each look waits twice as long as the one before, up to a minute.
  const int next = qMin(outputWatch_->interval() * 2, kOutputWatchMaxMs);
  outputWatch_->start(next);
}

void QtMoviePlayer::stopWatchingForOutput() {
  if (outputWatch_) outputWatch_->stop();
}

void QtMoviePlayer::endWatch() {
  stopWatchingForOutput();
  watchSuspended_ = false;
  if (outputProbe_) {
    // The look's player goes with its pipeline; the item waits without one
    // until play() opens it again.
    outputProbe_ = false;
    makeMediaPlayer();
  }
}

void QtMoviePlayer::suspendWatchInBackground() {
  if (!outputWatch_ || !outputWatch_->isActive()) return;
  qCInfo(lcPlatform) << "in the background: no looks at the sound output" << url_;
  endWatch();
  watchSuspended_ = true;
}

void QtMoviePlayer::resumeWatchInForeground() {
  if (!watchSuspended_) return;
  watchSuspended_ = false;
  if (failed_ && !reopenPending_) watchForOutput();
}

void QtMoviePlayer::scheduleReopen() {
  const double at = qMax(pendingSeek_, player_->position() / 1000.0);
  if (player_->duration() > 0) heldDuration_ = player_->duration() / 1000.0;
  wantPlaying_ = state_ == PlaybackStatePlaying || player_->playbackState() == QMediaPlayer::PlayingState;
  // The failed player is silenced now and goes just before the item is opened
  // again: the sound library shares one connection to the sound server among
  // all outputs of the process, and only forgets a dead one once no output
  // holds it any more. For the listeners the item stays what it was
  // meanwhile: no new load, no new start.
  player_->disconnect(this);
  muted_ = true;
  player_->stop();
  muted_ = false;
  reopenPending_ = true;
  pendingSeek_ = at > 0 ? at : -1;
  seekTarget_ = -1;
  seekRetried_ = false;
  const int pause = 1000 << reopenings_;
  qCInfo(lcPlatform) << "opening the item again at" << at << "s in" << pause << "ms" << url_;
  QTimer::singleShot(pause, this, [this, item = item_] {
    if (!stillCurrent(item) || !reopenPending_) return;
    ++reopenings_;
    makeMediaPlayer();
    reopenPending_ = false;
    player_->setSource(url_);
    if (wantPlaying_) player_->play();
  });
}

void QtMoviePlayer::finish(int reason, int code, const QString& text) {
  if (finished_) return;
  finished_ = true;
  emit playbackDidFinish(reason, code, text);
}
