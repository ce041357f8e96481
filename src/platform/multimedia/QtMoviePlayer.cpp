#include "platform/multimedia/QtMoviePlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaTimeRange>
#include <QTimer>
#include <libintl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/AppLifecycle.h"
#include "platform/Log.h"
#include "platform/media/AudioSession.h"
#include "platform/multimedia/StreamRelay.h"

using Command = PlaybackMachine::Command;

QtMoviePlayer::QtMoviePlayer(QObject* parent) : MoviePlayer(parent) {
  AudioSession* session = AudioSession::sharedInstance();
  connect(session, &AudioSession::volumeChanged, this, [this](float v) {
    if (output_) output_->setVolume(v);
  });
  // A player keeps the device it was given: follow the default output.
  devices_ = new QMediaDevices(this);
  connect(devices_, &QMediaDevices::audioOutputsChanged, this, &QtMoviePlayer::outputsChanged);
  // The sound output is not looked for while the app is in the background.
  AppLifecycle* life = AppLifecycle::shared();
  connect(life, &AppLifecycle::didEnterBackground, this, [this] { feed(Event::Background); });
  connect(life, &AppLifecycle::willEnterForeground, this, [this] { feed(Event::Foreground); });
}

QtMoviePlayer::~QtMoviePlayer() {
  if (player_) player_->disconnect(this);
  if (relay_) relay_->deleteLater();
}

void QtMoviePlayer::feed(const PlaybackMachine::Input& input) {
  machine_.handle(input);
  const std::vector<Command> commands = machine_.takeCommands();
  // What is told from here may replace the content, or end with this
  // object gone: the rest of the commands are then for nothing.
  QPointer<QtMoviePlayer> self(this);
  const quint64 content = contentGeneration();
  for (const Command& command : commands) {
    run(command);
    if (!self || contentGeneration() != content) return;
  }
  keepOutputPollInStep();
}

// The look for a sound output runs exactly while an opening without one
// wants to sound: a paused or ended item wakes nobody (it looks again when it
// plays).
void QtMoviePlayer::keepOutputPollInStep() {
  using State = PlaybackMachine::State;
  const State s = machine_.state();
  const bool wanted = withoutOutput_ && player_ &&
                      (s == State::Opening || s == State::Buffering || s == State::Playing || s == State::Stalled);
  if (!wanted) {
    if (outputPoll_) outputPoll_->stop();
    return;
  }
  if (!outputPoll_) {
    outputPoll_ = new QTimer(this);
    outputPoll_->setInterval(kOutputPollMs);
    connect(outputPoll_, &QTimer::timeout, this, &QtMoviePlayer::pollForOutput);
  }
  if (!outputPoll_->isActive()) outputPoll_->start();
}

void QtMoviePlayer::run(const Command& c) {
  switch (c.kind) {
    case Command::Open: openPlayer(c.seconds, c.play, c.muted, c.note); break;
    case Command::Unmute:
      if (output_) output_->setMuted(false);
      break;
    case Command::Close: closePlayer(); break;
    case Command::Play:
      if (player_) player_->play();
      break;
    case Command::Pause:
      if (player_) player_->pause();
      break;
    case Command::Seek:
      qCDebug(lcPlatform).noquote() << "seek to" << c.seconds << "s; the backend's length"
                                    << (player_ ? player_->duration() : -1) << QString::fromStdString(c.note);
      if (player_) player_->setPosition(qint64(c.seconds * 1000));
      break;
    case Command::StartTimer: timer(c.timer)->start(c.ms); break;
    case Command::StopTimer:
      if (timers_[int(c.timer)]) timers_[int(c.timer)]->stop();
      break;
    case Command::TellState: emit playbackStateDidChange(); break;
    case Command::TellLoadState: emit loadStateDidChange(); break;
    case Command::TellPrepared: emit preparedToPlayDidChange(); break;
    case Command::TellMediaKnown: emit mediaTypesAvailable(); break;
    case Command::TellEnded: emit playbackDidFinish(FinishReasonPlaybackEnded, 0, QString()); break;
    case Command::TellFailed:
      qCWarning(lcPlatform).noquote() << "the item failed at" << c.seconds << "s:" << QString::fromStdString(c.note)
                                      << errorText_ << url_.toString();
      emit playbackDidFinish(FinishReasonPlaybackError, c.code, errorText_);
      break;
    case Command::TellOutputBack:
      qCInfo(lcPlatform) << "the sound output is back" << url_;
      emit soundOutputAvailable();
      break;
  }
}

QTimer* QtMoviePlayer::timer(PlaybackMachine::Timer which) {
  QTimer*& t = timers_[int(which)];
  if (!t) {
    t = new QTimer(this);
    t->setSingleShot(true);
    static const Event events[] = {Event::StillTimer, Event::RetryTimer, Event::LookTimer, Event::SeekTimer};
    connect(t, &QTimer::timeout, this, [this, which] {
      PlaybackMachine::Input in{events[int(which)]};
      if (which == PlaybackMachine::Timer::Still) in.whole = holdsWholeItem();
      feed(in);
    });
  }
  return t;
}

void QtMoviePlayer::openPlayer(double at, bool play, bool muted, const std::string& why) {
  closePlayer();
  const quint64 opening = ++opening_;
  player_ = new QMediaPlayer(this);
  // The media framework may not notice a sound server that came back: one
  // that listens is an output (the automatic sink finds it).
  const bool noOutput = QMediaDevices::audioOutputs().isEmpty() && !soundServerListens();
  static bool toldNoOutput = false;
  if (noOutput && !toldNoOutput) {
    toldNoOutput = true;
    qCWarning(lcPlatform) << "no sound output device (no sound server?): items play on without sound";
  }
  withoutOutput_ = noOutput;
  output_ = new QAudioOutput(QMediaDevices::defaultAudioOutput(), player_);
  output_->setVolume(AudioSession::sharedInstance()->outputVolume());
  output_->setMuted(muted);
  player_->setAudioOutput(output_);
  connectPlayer(opening);
  if (machine_.openings() > 1)
    qCInfo(lcPlatform).noquote() << "opening the item again at" << at << "s (" << QString::fromStdString(why) << ")"
                                 << url_.toString();
  // The player was made for this opening: what it reports from here on is
  // about it (the backend may report a local file as loaded before
  // setSource() returns).
  if (relay_) relay_->fetchAhead();
  const QUrl relayed = relay_ ? relay_->address() : QUrl();
  player_->setSource(relayed.isValid() ? relayed : url_);
  if (play && opening == opening_ && player_) player_->play();
}

void QtMoviePlayer::closePlayer() {
  if (outputPoll_) outputPoll_->stop();
  if (!player_) return;
  QMediaPlayer* old = player_;
  player_ = nullptr;
  output_ = nullptr;
  ++opening_;
  old->disconnect(this);
  // It goes before a new one opens its sound output: the sound library
  // shares one connection to the sound server among all outputs of the
  // process and keeps a dead one for as long as any output holds it.
  if (inPlayerNews_ == 0) {
    old->stop();
    delete old;
    return;
  }
  // Inside one of its own notifications (an error, an end) it is neither
  // stopped nor deleted there: the backend's threads may still be telling
  // the same failure (a sound output's thread that lost its server holds
  // the sound library's lock while it reports), and stopping the player now
  // waits for that thread while it waits for the main thread. It goes a
  // moment later, silent, before anything opens again (a reopening after a
  // failed output waits kRetryMs).
  if (QAudioOutput* out = old->audioOutput()) out->setMuted(true);
  QTimer::singleShot(kSettleMs, this, [old = QPointer<QMediaPlayer>(old)] {
    if (!old) return;
    old->stop();
    delete old.data();
  });
}

void QtMoviePlayer::connectPlayer(quint64 opening) {
  // Only news of the opening this player was made for is taken.
  const auto news = [this, opening](auto handle) {
    return [this, opening, handle](auto... args) {
      if (opening != opening_) return;
      QPointer<QtMoviePlayer> self(this);
      ++inPlayerNews_;
      handle(args...);
      if (self) --inPlayerNews_;
    };
  };
  connect(player_, &QMediaPlayer::mediaStatusChanged, this,
          news([this](QMediaPlayer::MediaStatus s) { statusChanged(s); }));
  connect(player_, &QMediaPlayer::errorOccurred, this,
          news([this](QMediaPlayer::Error e, const QString& text) { errorOccurred(e, text); }));
  connect(player_, &QMediaPlayer::playbackStateChanged, this, news([this](QMediaPlayer::PlaybackState s) {
            if (s == QMediaPlayer::PlayingState) feed(Event::Started);
          }));
  connect(player_, &QMediaPlayer::positionChanged, this, news([this](qint64 ms) { feed(Event::Moved, ms / 1000.0); }));
  connect(player_, &QMediaPlayer::durationChanged, this, news([this](qint64 ms) {
            qCDebug(lcPlatform) << "length" << ms << "ms";
            feed(Event::Length, ms / 1000.0);
          }));
  connect(player_, &QMediaPlayer::seekableChanged, this, news([this](bool seekable) {
            if (seekable) feed(Event::Seekable);
          }));
}

void QtMoviePlayer::statusChanged(QMediaPlayer::MediaStatus status) {
  qCDebug(lcPlatform) << "media status" << status << player_->position() << player_->duration() << url_;
  switch (status) {
    case QMediaPlayer::NoMedia:
    case QMediaPlayer::LoadingMedia: break;
    case QMediaPlayer::LoadedMedia:
      feed(Event::Ready);
      // A seekable source may have told so before it loaded.
      if (player_ && player_->isSeekable()) feed(Event::Seekable);
      break;
    case QMediaPlayer::BufferedMedia: feed(Event::Full); break;
    case QMediaPlayer::BufferingMedia: feed(Event::Buffering); break;
    case QMediaPlayer::StalledMedia: feed(Event::Stalls); break;
    case QMediaPlayer::EndOfMedia: feed(Event::End, player_->position() / 1000.0); break;
    case QMediaPlayer::InvalidMedia:
      if (errorText_.isEmpty()) errorText_ = player_->errorString();
      feed(PlaybackMachine::Input{Event::Unplayable, 0, ErrorCannotDecodeContent});
      break;
  }
}

void QtMoviePlayer::errorOccurred(QMediaPlayer::Error error, const QString& text) {
  if (error == QMediaPlayer::NoError) return;
  qCWarning(lcPlatform) << "player error" << error << text << url_;
  errorText_ = text;
  switch (error) {
    case QMediaPlayer::ResourceError:
      if (isSoundOutputFailure(text))
        feed(Event::OutputFailed);
      else if (url_.isLocalFile())
        feed(PlaybackMachine::Input{Event::Unplayable, 0, ErrorFileDoesNotExist});
      else
        feed(Event::StreamFailed);
      break;
    case QMediaPlayer::NetworkError: feed(Event::StreamFailed); break;
    case QMediaPlayer::AccessDeniedError:
      feed(PlaybackMachine::Input{Event::Unplayable, 0, ErrorNoPermissionsToReadFile});
      break;
    default: feed(PlaybackMachine::Input{Event::Unplayable, 0, ErrorCannotDecodeContent}); break;
  }
}

void QtMoviePlayer::outputsChanged() {
  if (output_) output_->setDevice(QMediaDevices::defaultAudioOutput());
  if (withoutOutput_ && !QMediaDevices::audioOutputs().isEmpty()) {
    withoutOutput_ = false;
    qCInfo(lcPlatform) << "a sound output appeared" << url_;
    feed(Event::OutputFound);
  }
}

void QtMoviePlayer::pollForOutput() {
  keepOutputPollInStep();
  if (!outputPoll_ || !outputPoll_->isActive() || !soundServerListens()) return;
  withoutOutput_ = false;
  outputPoll_->stop();
  qCInfo(lcPlatform) << "a sound server listens again" << url_;
  feed(Event::OutputFound);
}

bool QtMoviePlayer::soundServerListens() {
  // The sound server's socket: PULSE_SERVER ("unix:PATH" or a path), else
  // the user's runtime folder's (PipeWire's stand-in listens there too).
  QByteArray path = qgetenv("PULSE_SERVER");
  if (path.startsWith("unix:")) path = path.mid(5);
  if (path.isEmpty()) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return false;
    path = runtime + "/pulse/native";
  }
  if (!path.startsWith('/')) return false;  // a network server: not looked at
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (size_t(path.size()) >= sizeof(address.sun_path)) return false;
  memcpy(address.sun_path, path.constData(), size_t(path.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool listens = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return listens;
}

bool QtMoviePlayer::holdsWholeItem() const {
  if (url_.isLocalFile()) return true;
  if (relay_) return relay_->holdsWholeItem();
  if (!player_ || machine_.length() <= 0) return false;
  const QMediaTimeRange range = player_->bufferedTimeRange();
  return !range.isEmpty() && range.latestTime() / 1000.0 >= machine_.length() - 0.5;
}

void QtMoviePlayer::setContentURL(const QUrl& url) {
  url_ = url;
  beginContent();
  errorText_.clear();
  // The earlier item's relay goes in its own thread.
  if (relay_) relay_->deleteLater();
  relay_ = nullptr;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
    StreamRelay* relay = relay_ = StreamRelay::inOwnThread(url);
    connect(relay, &StreamRelay::failed, this, [this, relay] {
      if (relay != relay_) return;
      PlaybackMachine::Input in{Event::StreamFailed};
      in.held = relay->bytesHeld() > 0;
      feed(in);
    });
  }
  const quint64 content = contentGeneration();
  feed(Event::Open);
  if (contentGeneration() != content) return;
  if (initialTime_ > 0) feed(Event::Seek, initialTime_);
  if (url_.isValid() && !url_.isEmpty() && autoplay_) play();
}

void QtMoviePlayer::setInitialPlaybackTime(double seconds) {
  initialTime_ = seconds;
  // Where an item not opened yet starts.
  if (machine_.state() == PlaybackMachine::State::Idle) feed(Event::Seek, seconds);
}

double QtMoviePlayer::currentPlaybackTime() const {
  return machine_.position(player_ ? player_->position() / 1000.0 : 0);
}

void QtMoviePlayer::setCurrentPlaybackTime(double seconds) { feed(Event::Seek, seconds); }

double QtMoviePlayer::playableDuration() const {
  const double total = duration();
  if (total <= 0) return 0;
  if (url_.isLocalFile() || machine_.state() == PlaybackMachine::State::Ended) return total;
  if (player_) {
    const QMediaTimeRange range = player_->bufferedTimeRange();
    if (!range.isEmpty() && range.latestTime() > 0) return qMin(total, range.latestTime() / 1000.0);
  }
  // Without a buffered range, what played is all that is known to be there.
  return qMin(total, currentPlaybackTime());
}

void QtMoviePlayer::prepareToPlay() {
  if (url_.isValid() && !url_.isEmpty()) feed(Event::Prepare);
}

void QtMoviePlayer::play() {
  if (url_.isEmpty() || !url_.isValid()) return;
  // Played again after the stream failed: its server is asked again.
  if (relay_ && relay_->hasFailed() && machine_.state() == PlaybackMachine::State::Failed) relay_->tryAgain();
  feed(Event::Play);
}

void QtMoviePlayer::pause() { feed(Event::Pause); }

void QtMoviePlayer::stop() { feed(Event::Stop); }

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
