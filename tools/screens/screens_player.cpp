// Screens of the playback engine: the bottom play panel while playing and
// paused, in the window's foot and close up.
#include <QBuffer>

#include "DemoScenery.h"
#include "ScreenRegistry.h"
#include "app/AppDelegate.h"
#include "model/Song.h"
#include "platform/Reachability.h"
#include "platform/media/MoviePlayer.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "player/SongViewController.h"

namespace {

// A player that holds still at a given moment of a given item, so that the
// panel can be photographed mid-story without sound.
class StillMoviePlayer : public MoviePlayer {
 public:
  explicit StillMoviePlayer(QObject* parent) : MoviePlayer(parent) {}
  QUrl contentURL() const override { return url_; }
  void setContentURL(const QUrl& u) override { url_ = u; }
  bool shouldAutoplay() const override { return false; }
  void setShouldAutoplay(bool) override {}
  double initialPlaybackTime() const override { return 0; }
  void setInitialPlaybackTime(double) override {}
  double currentPlaybackTime() const override { return 125.4; }
  void setCurrentPlaybackTime(double) override {}
  double duration() const override { return 300; }
  double playableDuration() const override { return 210; }
  bool isPreparedToPlay() const override { return true; }
  PlaybackState playbackState() const override { return state_; }
  int loadState() const override { return LoadStatePlayable | LoadStatePlaythroughOK; }
  void prepareToPlay() override {}
  void play() override { state_ = PlaybackStatePlaying; }
  void pause() override { state_ = PlaybackStatePaused; }
  void stop() override { state_ = PlaybackStateStopped; }

 private:
  QUrl url_;
  PlaybackState state_ = PlaybackStateStopped;
};

QWidget* makePanel(ScreenContext& ctx, bool playing, bool closeUp) {
  Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
  MoviePlayer::setFactory([](QObject* parent) { return new StillMoviePlayer(parent); });
  QWidget* root = ctx.window()->rootView();
  DemoScenery::makeWindowScenery(root);

  // The story's cover, as if the image loader had fetched it.
  const QString coverUrl = QStringLiteral("http://127.0.0.1:9/covers/rabbit.png");
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  DemoScenery::cover(QString::fromUtf8("兔"), "#FFD38A", "#F49A6C").save(&buffer, "PNG");
  ImageLoader::shared()->storeImageData(coverUrl, png);

  auto engine = new SongViewController();
  ctx.keep(engine);
  AppDelegate::shared()->songVC = engine;
  QWidget* v = engine->view();
  v->setParent(root);
  v->move(0, 768 - 85 - SongViewController::kViewOverflowTop);
  v->show();

  auto story = std::make_shared<Song>();
  story->sid = 31;
  story->songId = "31";
  story->name = QString::fromUtf8("小兔子乖乖");
  story->author = QString::fromUtf8("故事妈妈");
  story->faceUrl = coverUrl;
  story->url = "http://127.0.0.1:9/audio/31.mp3";
  story->hasLyrics = true;
  QList<AudioPtr> list{story};
  for (int i = 0; i < 6; ++i) {
    auto other = std::make_shared<Song>();
    other->sid = 40 + i;
    other->songId = QString::number(40 + i);
    other->name = QStringLiteral("story %1").arg(i);
    other->url = "http://127.0.0.1:9/audio/x.mp3";
    list << other;
  }
  engine->loadSceneAllSongs(list, story, -4);
  engine->statLoadingTimes();
  engine->updatePlayProgress();
  engine->updatePlayTrack();
  if (!playing) engine->pause();
  ctx.settle(100);
  MoviePlayer::setFactory({});
  Reachability::setStatusOverride(std::nullopt);
  return closeUp ? v : nullptr;
}

}  // namespace

SCREEN(play_panel_playing, "play-panel-playing", "bottom play panel in the window's foot, a story playing at 2:05 of 5:00") {
  return makePanel(ctx, true, false);
}

SCREEN(play_panel_paused, "play-panel-paused", "bottom play panel in the window's foot, the story paused") {
  return makePanel(ctx, false, false);
}

SCREEN(play_panel_playing_close, "play-panel-playing-close", "bottom play panel close up, playing (buffer bar at 70 %)") {
  return makePanel(ctx, true, true);
}

SCREEN(play_panel_paused_close, "play-panel-paused-close", "bottom play panel close up, paused") {
  return makePanel(ctx, false, true);
}

SCREEN(lyrics_first_hint, "lyrics-first-hint", "the one-time hint over the screen when the first story with a text starts") {
  QWidget* panel = makePanel(ctx, true, false);
  Q_UNUSED(panel);
  if (SongViewController* engine = AppDelegate::shared()->songVC) {
    // The hint lies over the root screen; here the window stands in for it.
    QWidget* root = ctx.window()->rootView();
    auto* hint = new ImageView(QRectF(0, 0, 1024, 768), root);
    hint->setImage(UIImage::named("lyricFirstShow"));
    hint->show();
    hint->raise();
    Q_UNUSED(engine);
  }
  return nullptr;
}
