#include "platform/media/MoviePlayer.h"

#include <QTimer>

#include "platform/media/AudioSession.h"
#include "platform/media/MultimediaLibrary.h"

namespace {
MoviePlayer::Factory& factory() {
  static MoviePlayer::Factory f;
  return f;
}

// The player where the media framework's library cannot be loaded (a broken
// installation): an item asked to play ends at once with an error, as an item
// that cannot be decoded does, so that the app says it cannot play instead of
// waiting for it.
class UnavailableMoviePlayer : public MoviePlayer {
 public:
  using MoviePlayer::MoviePlayer;
  QUrl contentURL() const override { return url_; }
  void setContentURL(const QUrl& url) override {
    beginContent();
    url_ = url;
    finished_ = false;
    if (autoplay_) play();
  }
  bool shouldAutoplay() const override { return autoplay_; }
  void setShouldAutoplay(bool autoplay) override { autoplay_ = autoplay; }
  double initialPlaybackTime() const override { return 0; }
  void setInitialPlaybackTime(double) override {}
  double currentPlaybackTime() const override { return 0; }
  void setCurrentPlaybackTime(double) override {}
  double duration() const override { return 0; }
  double playableDuration() const override { return 0; }
  bool isPreparedToPlay() const override { return false; }
  PlaybackState playbackState() const override { return PlaybackStateStopped; }
  int loadState() const override { return LoadStateUnknown; }
  void prepareToPlay() override {}
  void play() override {
    if (url_.isEmpty() || finished_) return;
    finished_ = true;
    const quint64 generation = contentGeneration();
    QTimer::singleShot(0, this, [this, generation] {
      if (generation == contentGeneration())
        emit playbackDidFinish(FinishReasonPlaybackError, ErrorCannotDecodeContent,
                               QStringLiteral("no media framework"));
    });
  }
  void pause() override {}
  // A stop begins a new play-through, which ends the same way.
  void stop() override { finished_ = false; }

 private:
  QUrl url_;
  bool autoplay_ = false;
  bool finished_ = false;
};
}  // namespace

MoviePlayer* MoviePlayer::create(QObject* parent) {
  if (factory()) return factory()(parent);
  if (const MultimediaFunctions* media = MultimediaLibrary::functions()) {
    AudioSession::sharedInstance()->watchOutputs();
    return media->createMoviePlayer(parent);
  }
  return new UnavailableMoviePlayer(parent);
}

void MoviePlayer::setFactory(Factory f) { factory() = std::move(f); }
