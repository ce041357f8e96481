#pragma once
#include <functional>
#include <QElapsedTimer>
#include <QMediaPlayer>

#include "platform/media/MoviePlayer.h"

class QAudioOutput;
class QMediaDevices;
class QTimer;

// The platform's movie player over QMediaPlayer and QAudioOutput.
//
// How the media states become the player's states:
// - loading: load state unknown (0); the item is not yet prepared;
// - loaded, buffered: playable and play-through OK (3); the first time the
//   item is prepared to play, and once its duration is known (or after two
//   seconds of playing without one) its media types are available (each
//   reported once per item);
// - buffering: playable (1);
// - stalled: playable and stalled (5) once the item was playable; a stall
//   before that keeps the load state unknown, so that a slow network never
//   reads as "stalled and not playable" (4);
// - end of media: stopped, current time = duration, then the end (reason 0);
// - invalid media or an error: the end with reason 1 and an error code;
//   but an item whose stream or sound output failed while it played (the
//   sound server went away or restarted, the connection dropped) is first
//   opened again where it was, a few times after growing pauses.
// The end is reported once per play-through of an item (a stop begins a new
// one), and only after the item was playing.
//
// Every item gets a QMediaPlayer of its own: the backend may still deliver
// news of the earlier source (its end, its position) after the content was
// replaced, and a fresh player has none to give. The earlier one is let go
// without a word more, and nothing is reported for an item once its content
// was replaced, not even from within a notification of that item.
//
// Without any sound output (no sound server), the backend plays the item
// through a sink that keeps time but makes no sound; this is said once in
// the log, and the item plays on and ends as usual.
//
// Seeks: GStreamer drops a seek made before the item is seekable (which it
// reports just after the item is loaded, when readiness has already been
// told). A seek is therefore kept until the item is seekable and loaded (or
// buffered), then made, and the position is checked a moment later: a seek
// that did not take is made once more. Until it is made, the current time
// reads as the time asked for.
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
  void setInitialPlaybackTime(double seconds) override { initialTime_ = seconds; }
  double currentPlaybackTime() const override;
  void setCurrentPlaybackTime(double seconds) override;
  double duration() const override;
  double playableDuration() const override;
  bool isPreparedToPlay() const override { return prepared_; }
  PlaybackState playbackState() const override { return state_; }
  int loadState() const override { return loadState_; }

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
  void resetItem();
  // A new QMediaPlayer for the item now current, the earlier one released.
  void makeMediaPlayer();
  // Runs the handling of one of the QMediaPlayer's notifications.
  void takeNews(const std::function<void()>& handle);
  int inPlayerNews_ = 0;  // notifications of the QMediaPlayer being handled
  void ensureSource();
  // Whether the item for which a notification was begun is still current.
  bool stillCurrent(quint64 item) const { return item == item_; }
  void setLoadState(int state);
  void setState(PlaybackState state);
  void statusChanged(QMediaPlayer::MediaStatus status);
  void stateChanged(QMediaPlayer::PlaybackState state);
  void errorOccurred(QMediaPlayer::Error error, const QString& text);
  void checkMediaTypes();
  void finish(int reason, int code, const QString& text);
  // The item ends with an error (once): it keeps its place and length, and
  // a sound output that failed is watched for.
  void failItem(int code, const QString& text);
  // A fresh QMediaPlayer now, the item opened in it again where it was after
  // a pause that grows with each time.
  void scheduleReopen();
  static constexpr int kReopenings = 3;
  // Whether an end the backend reported lies well before the item's length;
  // then the item plays on from there (at most kEarlyEnds times).
  bool endedEarly();
  static constexpr double kEarlyEndMargin = 1.0;  // seconds
  static constexpr double kEndedAtStart = 0.1;    // seconds, of an item of no known length
  static constexpr int kEarlyEnds = 3;
  int earlyEnds_ = 0;
  // The item that ended with an error opened in a fresh QMediaPlayer where
  // it was: to play on, or (play false) to see whether the sound output
  // can be opened again.
  void openAgain(bool play);
  // After the sound output failed: looks whether it is back, after 2 s and
  // then twice as long each time up to a minute, and tells
  // soundOutputAvailable() once it is. The looks end at pause() and stop(),
  // for as long as the app is in the background, and after some minutes
  // (play() opens the item again anyway).
  void watchForOutput();
  void lookForOutput();
  void stopWatchingForOutput();
  // The looks end, and the player of one under way goes.
  void endWatch();
  void suspendWatchInBackground();
  void resumeWatchInForeground();
  static constexpr int kOutputWatchFirstMs = 2000;
  static constexpr int kOutputWatchMaxMs = 60000;
  static constexpr qint64 kOutputWatchLimitMs = 5 * 60000;
  QElapsedTimer outputWatchSince_;
  bool watchSuspended_ = false;  // the looks wait for the app's return to the foreground
  QTimer* outputWatch_ = nullptr;
  bool outputProbe_ = false;  // the item is being opened to look at the sound output
  int probeTicks_ = 0;        // watch ticks since that look began
  bool failed_ = false;       // the item ended with an error
  double failedAt_ = 0;       // ... there (seconds)
  // Whether a seek made now would be kept.
  bool canSeekNow() const;
  void applyPendingSeek();
  void verifySeek(quint64 item);

  QMediaPlayer* player_ = nullptr;
  QAudioOutput* output_ = nullptr;
  QMediaDevices* devices_ = nullptr;
  QUrl url_;
  bool sourceSet_ = false;
  bool autoplay_ = false;
  double initialTime_ = 0;
  double pendingSeek_ = -1;   // seconds, -1: none waiting
  double seekTarget_ = -1;    // the seek made last, until it was checked
  bool seekRetried_ = false;  // the seek asked for was made once more
  int reopenings_ = 0;        // times the item was opened again after a failure
  bool reopenPending_ = false;  // a failed item waits to be opened again
  bool wantPlaying_ = false;    // ... and plays on then
  double heldDuration_ = 0;     // its duration meanwhile (seconds)
  quint64 item_ = 0;          // counts contents, so that late checks of an earlier one do nothing
  bool prepared_ = false;
  bool mediaTypesSent_ = false;
  bool finished_ = false;
  bool everPlayable_ = false;
  bool playedSinceStop_ = false;  // the backend reported playing since the item was given or stopped
  bool atEnd_ = false;
  double endPosition_ = 0;  // seconds, where the backend was at its end
  bool muted_ = false;  // signals of QMediaPlayer while we change its source
  int loadState_ = LoadStateUnknown;
  PlaybackState state_ = PlaybackStateStopped;
};
