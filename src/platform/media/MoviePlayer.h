#pragma once
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

// The movie player: plays one item at a time, from a file or an HTTP stream.
// It reports its playback state, its load state (a set of bits), readiness
// once per item and the end of an item with its reason. Every notification is
// delivered on the main thread.
//
// Users hold it through this interface only, so that tests can put a scripted
// player in its place (setFactory()).
class MoviePlayer : public QObject {
  Q_OBJECT
 public:
  enum PlaybackState {
    PlaybackStateStopped = 0,
    PlaybackStatePlaying = 1,
    PlaybackStatePaused = 2,
    PlaybackStateInterrupted = 3,
    PlaybackStateSeekingForward = 4,
    PlaybackStateSeekingBackward = 5,
  };
  // Load-state bits.
  enum LoadState {
    LoadStateUnknown = 0,
    LoadStatePlayable = 1,
    LoadStatePlaythroughOK = 2,
    LoadStateStalled = 4,
  };
  enum FinishReason {
    FinishReasonPlaybackEnded = 0,
    FinishReasonPlaybackError = 1,
    FinishReasonUserExited = 2,
  };
  // Error codes handed with FinishReasonPlaybackError (URL-loading style).
  static constexpr int ErrorNotConnectedToInternet = -1009;
  static constexpr int ErrorNetworkConnectionLost = -1005;
  static constexpr int ErrorTimedOut = -1001;
  static constexpr int ErrorFileDoesNotExist = -1100;
  static constexpr int ErrorNoPermissionsToReadFile = -1102;
  static constexpr int ErrorCannotDecodeContent = -1016;
  // The sound output could not be opened or went away (the sound server
  // died): nothing is wrong with the item or the network.
  static constexpr int ErrorSoundOutputFailed = -11800;

  using Factory = std::function<MoviePlayer*(QObject* parent)>;

  // A new player: the platform's, or the one the installed factory makes.
  static MoviePlayer* create(QObject* parent = nullptr);
  // Installs a factory for create() (tests); an empty one restores the default.
  static void setFactory(Factory factory);

  explicit MoviePlayer(QObject* parent = nullptr) : QObject(parent) {}
  ~MoviePlayer() override = default;

  // The content: a local file or http(s) address; an empty URL removes it.
  virtual QUrl contentURL() const = 0;
  virtual void setContentURL(const QUrl& url) = 0;

  // Start on readiness without play() (off by default).
  virtual bool shouldAutoplay() const = 0;
  virtual void setShouldAutoplay(bool autoplay) = 0;
  // Where playback starts when the item is loaded (seconds).
  virtual double initialPlaybackTime() const = 0;
  virtual void setInitialPlaybackTime(double seconds) = 0;
  // Seconds; setting it seeks.
  virtual double currentPlaybackTime() const = 0;
  virtual void setCurrentPlaybackTime(double seconds) = 0;
  // Seconds; 0 while not yet known.
  virtual double duration() const = 0;
  virtual double playableDuration() const = 0;
  virtual bool isPreparedToPlay() const = 0;

  virtual PlaybackState playbackState() const = 0;
  virtual int loadState() const = 0;

  // Counts the contents given to the player (setContentURL): what the player
  // tells is about the content of the generation current when it tells it.
  quint64 contentGeneration() const { return contentGeneration_; }

  virtual void prepareToPlay() = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;

 signals:
  void playbackStateDidChange();
  void loadStateDidChange();
  // The player knows what the item holds (its media and duration); once per item.
  void mediaTypesAvailable();
  void preparedToPlayDidChange();
  // Once per play-through of an item. errorCode is 0 when no error occurred.
  // After an end with an error, play() opens the item afresh where it was.
  void playbackDidFinish(int reason, int errorCode, const QString& errorText);
  // After an end with ErrorSoundOutputFailed: the sound output can be opened
  // again, and the item waits, paused, where it was for play().
  void soundOutputAvailable();

 protected:
  // setContentURL() begins a new generation before it tells anything of the
  // new content.
  void beginContent() { ++contentGeneration_; }

 private:
  quint64 contentGeneration_ = 0;
};
