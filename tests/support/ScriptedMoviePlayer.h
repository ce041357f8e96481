#pragma once
#include <QList>
#include <QString>

#include "platform/media/MoviePlayer.h"

// A movie player driven by the test: it records what it is asked to do and
// reports what the test tells it to, through the same interface as the
// platform's player.
class ScriptedMoviePlayer : public MoviePlayer {
  Q_OBJECT
 public:
  explicit ScriptedMoviePlayer(QObject* parent = nullptr) : MoviePlayer(parent) { instances() << this; }
  ~ScriptedMoviePlayer() override { instances().removeAll(this); }
  static QList<ScriptedMoviePlayer*>& instances() {
    static QList<ScriptedMoviePlayer*> list;
    return list;
  }
  static ScriptedMoviePlayer* last() { return instances().isEmpty() ? nullptr : instances().last(); }

  QUrl contentURL() const override { return url; }
  void setContentURL(const QUrl& u) override {
    beginContent();
    url = u;
    state = PlaybackStateStopped;
    load = LoadStateUnknown;
    prepared = false;
    current = 0;
    durationValue = 0;
    playable = 0;
    ++contentChanges;
  }
  bool shouldAutoplay() const override { return autoplay; }
  void setShouldAutoplay(bool a) override { autoplay = a; }
  double initialPlaybackTime() const override { return initial; }
  void setInitialPlaybackTime(double s) override { initial = s; }
  double currentPlaybackTime() const override { return current; }
  void setCurrentPlaybackTime(double s) override {
    current = s;
    seeks << s;
  }
  double duration() const override { return durationValue; }
  double playableDuration() const override { return playable; }
  bool isPreparedToPlay() const override { return prepared; }
  PlaybackState playbackState() const override { return state; }
  int loadState() const override { return load; }
  void prepareToPlay() override { ++prepareCalls; }
  void play() override {
    ++playCalls;
    setState(PlaybackStatePlaying);
  }
  void pause() override {
    ++pauseCalls;
    setState(PlaybackStatePaused);
  }
  void stop() override {
    ++stopCalls;
    current = 0;
    setState(PlaybackStateStopped);
  }

  // --- what the test makes the player report --------------------------------
  void setState(PlaybackState s) {
    if (s == state) return;
    state = s;
    emit playbackStateDidChange();
  }
  void setLoad(int l) {
    load = l;
    emit loadStateDidChange();
  }
  // The item is ready: prepared, media known with this duration.
  void becomeReady(double seconds) {
    durationValue = seconds;
    playable = seconds;
    prepared = true;
    emit preparedToPlayDidChange();
    setLoad(LoadStatePlayable | LoadStatePlaythroughOK);
    emit mediaTypesAvailable();
  }
  // Played to the end: the time reaches the duration and the end is reported.
  void reachEnd() {
    current = durationValue;
    setState(PlaybackStateStopped);
    emit playbackDidFinish(FinishReasonPlaybackEnded, 0, QString());
  }
  void failWith(int code) { emit playbackDidFinish(FinishReasonPlaybackError, code, QStringLiteral("failed")); }

  QUrl url;
  bool autoplay = true;
  double initial = 0, current = 0, durationValue = 0, playable = 0;
  bool prepared = false;
  PlaybackState state = PlaybackStateStopped;
  int load = LoadStateUnknown;
  int playCalls = 0, pauseCalls = 0, stopCalls = 0, prepareCalls = 0, contentChanges = 0;
  QList<double> seeks;
};
