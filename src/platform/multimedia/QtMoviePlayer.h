#pragma once
#include <QMediaPlayer>
#include <QPointer>

#include "platform/media/MoviePlayer.h"
#include "platform/media/PlaybackMachine.h"

class QAudioOutput;
class QMediaDevices;
class QTimer;
class StreamRelay;

// The platform's movie player over QMediaPlayer and QAudioOutput: a thin
// adapter around PlaybackMachine, which decides everything. The adapter
// only turns QMediaPlayer's notifications into the machine's events and the
// machine's commands into QMediaPlayer calls, timers and notifications.
//
// How the media statuses become events: loaded → Ready, buffered → Full,
// buffering → Buffering, stalled → Stalls, end of media → End (at the
// position), invalid media → Unplayable; the playing state → Started, the
// position → Moved, the duration → Length, seekable → Seekable; an error
// of the sound output → OutputFailed, of the network → StreamFailed, any
// other → Unplayable.
//
// Every opening of an item gets a QMediaPlayer of its own: the backend may
// still deliver news of an earlier source (its end, its position) after it
// was replaced, and a fresh player has none to give. The earlier one is let
// go without a word more: news of any opening but the current one is
// dropped.
//
// A streamed item is fetched by the app (StreamRelay) and read by the
// backend from a loopback address: what arrived before the server closed or
// stood still plays, its failure is the relay's, and every opening of the
// item reads what came again without asking the server.
//
// Without any sound output (no sound server), the backend plays the item
// through a sink that keeps time but makes no sound; once an output appears
// (the media framework lists one, or a sound server listens again, which
// it may not notice), the item is opened again where it stands, with it.
class QtMoviePlayer : public MoviePlayer {
  Q_OBJECT
 public:
  explicit QtMoviePlayer(QObject* parent = nullptr);
  ~QtMoviePlayer() override;

  QUrl contentURL() const override { return url_; }
  void setContentURL(const QUrl& url) override;
  bool shouldAutoplay() const override { return autoplay_; }
  void setShouldAutoplay(bool autoplay) override { autoplay_ = autoplay; }
  double initialPlaybackTime() const override { return initialTime_; }
  void setInitialPlaybackTime(double seconds) override;
  double currentPlaybackTime() const override;
  void setCurrentPlaybackTime(double seconds) override;
  double duration() const override { return machine_.length(); }
  double playableDuration() const override;
  bool isPreparedToPlay() const override { return machine_.isPrepared(); }
  PlaybackState playbackState() const override { return machine_.playbackState(); }
  int loadState() const override { return machine_.loadState(); }

  // The load state that a media status gives (everPlayable: the item was
  // playable before); the current one for statuses that do not change it.
  static int loadStateForStatus(QMediaPlayer::MediaStatus status, bool everPlayable, int current);
  // Whether the backend's error text is its sound output's, in whatever
  // language the running locale gives the backend's texts.
  static bool isSoundOutputFailure(const QString& text);

  void prepareToPlay() override;
  void play() override;
  void pause() override;
  void stop() override;

 private:
  using Event = PlaybackMachine::Event;
  // The machine takes an event, and what it asks for is done.
  void feed(const PlaybackMachine::Input& input);
  void feed(Event event, double seconds = 0) { feed(PlaybackMachine::Input{event, seconds}); }
  void run(const PlaybackMachine::Command& command);
  // The commands Open and Close.
  void openPlayer(double at, bool play, bool muted, const std::string& why);
  void closePlayer();
  void connectPlayer(quint64 opening);
  void statusChanged(QMediaPlayer::MediaStatus status);
  void errorOccurred(QMediaPlayer::Error error, const QString& text);
  void outputsChanged();
  // While the current opening plays without a sound output: whether a sound
  // server listens now, looked at every kOutputPollMs.
  void pollForOutput();
  void keepOutputPollInStep();
  static bool soundServerListens();
  static constexpr int kOutputPollMs = 2000;
  // How long a player closed inside its own notification lives on, silent.
  static constexpr int kSettleMs = 100;
  QTimer* outputPoll_ = nullptr;
  QTimer* timer(PlaybackMachine::Timer which);
  // Whether the backend holds all of the item: a file, or a stream read to
  // its end.
  bool holdsWholeItem() const;

  PlaybackMachine machine_;
  QMediaPlayer* player_ = nullptr;
  QAudioOutput* output_ = nullptr;
  QMediaDevices* devices_ = nullptr;
  bool withoutOutput_ = false;  // the current opening has no sound output
  quint64 opening_ = 0;         // counts openings: news of earlier ones is dropped
  int inPlayerNews_ = 0;        // notifications of a QMediaPlayer being handled
  QTimer* timers_[4] = {nullptr, nullptr, nullptr, nullptr};
  QString errorText_;  // the backend's last error, told with a failure
  QUrl url_;
  // A streamed item's bytes, fetched by the app for every opening of it.
  StreamRelay* relay_ = nullptr;
  bool autoplay_ = false;
  double initialTime_ = 0;
};
