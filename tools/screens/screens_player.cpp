// Screens of the playback engine: the bottom play panel while playing and
// paused, in the window's foot and close up.
#include <QBuffer>

#include "DemoScenery.h"
#include "RootScreen.h"
#include "ScreenRegistry.h"
#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "model/Song.h"
#include "platform/Reachability.h"
#include "platform/media/MoviePlayer.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "model/Chapter.h"
#include "platform/ui/Popover.h"
#include "player/PlayModeTableViewController.h"
#include "player/PlayViewController.h"
#include "player/PlayingListController.h"
#include "player/SongLyricsView.h"
#include "player/SongPlayPanelView.h"
#include "player/SongViewController.h"
#include "player/VolumeViewController.h"
#include "platform/media/AudioSession.h"
#include "store/QivConfigUtil.h"

namespace {

// A player that holds still at a given moment of a given item, so that the
// panel can be photographed mid-story without sound.
class StillMoviePlayer : public MoviePlayer {
 public:
  explicit StillMoviePlayer(QObject* parent) : MoviePlayer(parent) {}
  QUrl contentURL() const override { return url_; }
  void setContentURL(const QUrl& u) override { url_ = u; }
  // Autoplay stays off and the setter below is ignored, so the state changes to playing just when
  // something calls play().
  bool shouldAutoplay() const override { return false; }
  void setShouldAutoplay(bool) override {}
  double initialPlaybackTime() const override { return 0; }
  void setInitialPlaybackTime(double) override {}
  // 125.4 seconds shows as 2:05 (2 x 60 + 5, the fraction dropped). The value is a constant and
  // the setter below does nothing, so neither a seek nor the time spent settling moves the
  // position in the picture.
  double currentPlaybackTime() const override { return 125.4; }
  void setCurrentPlaybackTime(double) override {}
  double duration() const override { return 300; }
  // 210 of the 300 seconds are buffered, and 210 / 300 = 0.7 gives the 70 % buffer bar of the
  // close-up screen. Keep the value between currentPlaybackTime() and duration(), or the buffered
  // part would end before the play position or run past the end of the item.
  double playableDuration() const override { return 210; }
  // Reports ready from the start, together with a playable loadState(), because the empty
  // prepareToPlay() would not bring about a change that a caller could wait for.
  bool isPreparedToPlay() const override { return true; }
  PlaybackState playbackState() const override { return state_; }
  int loadState() const override { return LoadStatePlayable | LoadStatePlaythroughOK; }
  void prepareToPlay() override {}
  // play, pause and stop change nothing but the state and emit no signal, so code that wants to
  // show the change has to ask playbackState().
  void play() override { state_ = PlaybackStatePlaying; }
  void pause() override { state_ = PlaybackStatePaused; }
  void stop() override { state_ = PlaybackStateStopped; }

 private:
  QUrl url_;
  PlaybackState state_ = PlaybackStateStopped;
};

// The root screen on the mine tab, its head bar and play panel the app's own;
// the engine's player holds still. Answers the engine.
SongViewController* showRootScreen(ScreenContext& ctx) {
  // The shared delegate is replaced first, so that the engine and views of an earlier screen are
  // not carried into this one.
  AppDelegate::resetShared();
  // The factory has to be in place before the root screen is built and has to stay until the story
  // is loaded, since a player made outside that span would be a real one. That is why it is not
  // cleared here: makePanel and makePlayer do so after their settle().
  MoviePlayer::setFactory([](QObject* parent) { return new StillMoviePlayer(parent); });
  RootScreen::mineTab(ctx);
  return AppDelegate::shared()->songVC;
}

// Builds the root screen, loads a seven-item list into the engine and, for the paused pictures,
// pauses it. With closeUp the engine's own view is returned as the thing to show; otherwise the
// result is null, as in the screens that show the window as it stands.
QWidget* makePanel(ScreenContext& ctx, bool playing, bool closeUp) {
  // Set before the app is built, so that the load below takes the WiFi path whatever network the
  // machine has. It is a global override and is taken back at the end of this function.
  Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
  SongViewController* engine = showRootScreen(ctx);

  // The story's cover, as if the image loader had fetched it.
  const QString coverUrl = QStringLiteral("http://127.0.0.1:9/covers/rabbit.png");
  QByteArray png;
  // The buffer writes straight into png and keeps a pointer to it, so png must be declared first
  // and outlive it.
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  DemoScenery::cover(QString::fromUtf8("兔"), "#FFD38A", "#F49A6C").save(&buffer, "PNG");
  // The image is filed under the same URL that story->faceUrl gets below. If the two differed, the
  // cover would have to be fetched from an address that serves no pictures here.
  ImageLoader::shared()->storeImageData(coverUrl, png);

  QWidget* v = engine->view();

  auto story = std::make_shared<Song>();
  story->sid = 31;
  story->songId = "31";
  story->name = QString::fromUtf8("小兔子乖乖");
  story->author = QString::fromUtf8("故事妈妈");
  story->faceUrl = coverUrl;
  story->url = "http://127.0.0.1:9/audio/31.mp3";
  story->hasLyrics = true;
  QList<AudioPtr> list{story};
  // Fills the list up with ids 40 to 45, which stay clear of the story's 31. They share one audio
  // URL, as the still player does not open it.
  for (int i = 0; i < 6; ++i) {
    auto other = std::make_shared<Song>();
    other->sid = 40 + i;
    other->songId = QString::number(40 + i);
    other->name = QStringLiteral("story %1").arg(i);
    other->url = "http://127.0.0.1:9/audio/x.mp3";
    list << other;
  }
  engine->loadSceneAllSongs(list, story, -4);
  // The refreshes are called by hand after the load, so that the panel's times and track do not
  // depend on a timer happening to fire during the short settle().
  engine->statLoadingTimes();
  engine->updatePlayProgress();
  engine->updatePlayTrack();
  // Pausing comes last and leaves the position alone, since the still player's clock is constant.
  // The playing and paused pictures therefore both stand at 2:05.
  if (!playing) engine->pause();
  ctx.settle(100);
  // An empty factory and an empty override end the special setup. Both are global, so leaving them
  // in place would affect the screens made after this one.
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
  // Called for its effect on the window. The result is null because closeUp is false, and the hint
  // is laid over the root view instead.
  QWidget* panel = makePanel(ctx, true, false);
  Q_UNUSED(panel);
  if (SongViewController* engine = AppDelegate::shared()->songVC) {
    // The hint lies over the root screen.
    QWidget* root = ctx.window()->rootView();
    // Being a child of the root view, the hint is owned and deleted by it. Its 1024 x 768
    // rectangle is in the root view's coordinates.
    auto* hint = new ImageView(QRectF(0, 0, 1024, 768), root);
    hint->setImage(UIImage::named("lyricFirstShow"));
    // A child added to a parent that is already visible stays hidden until show() is called, and
    // raise() puts it above the siblings that were there before.
    hint->show();
    hint->raise();
    Q_UNUSED(engine);
  }
  return nullptr;
}

// --- the screens over the panel: now playing, playing list, popovers ---------------------------

namespace {

// Draws a cover, files it with the image loader and returns the URL it is filed under. Callers
// must hand that very URL to demoStory as the cover, since it is the key to the picture. The key
// "rabbit" gives the file name rabbit.png.
QString storeCover(const QString& key, const QString& glyph, const char* top, const char* bottom) {
  const QString url = QStringLiteral("http://127.0.0.1:9/covers/%1.png").arg(key);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  DemoScenery::cover(glyph, top, bottom).save(&buffer, "PNG");
  ImageLoader::shared()->storeImageData(url, png);
  return url;
}

// Makes a story whose sid and songId are the same number, once as an integer and once as text.
// hasLyrics is left at its default, so a caller that wants a text sets it afterwards. The name
// must be UTF-8.
SongPtr demoStory(qint64 id, const char* name, const QString& cover) {
  auto s = std::make_shared<Song>();
  s->sid = id;
  s->songId = QString::number(id);
  s->name = QString::fromUtf8(name);
  s->faceUrl = cover;
  s->url = QStringLiteral("http://127.0.0.1:9/audio/%1.mp3").arg(id);
  s->htmlUrl = QStringLiteral("http://127.0.0.1:9/story/%1").arg(id);
  // Written by hand to agree with the 300 seconds that StillMoviePlayer reports as its duration.
  s->time = QStringLiteral("05:00");
  return s;
}

// The engine and the now-playing view in the window, playing start of list at 2:05.
SongViewController* makePlayer(ScreenContext& ctx, const QList<AudioPtr>& list, const AudioPtr& start) {
  Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
  QivConfigUtil::setSettingMoreSwitch(true);
  SongViewController* engine = showRootScreen(ctx);
  engine->loadSceneAllSongs(list, start, -4);
  engine->statLoadingTimes();
  engine->updatePlayProgress();
  engine->updatePlayTrack();
  ctx.settle(100);
  // Cleared after the settle(), when the story has been loaded with the still player in place.
  MoviePlayer::setFactory({});
  Reachability::setStatusOverride(std::nullopt);
  return engine;
}

// Takes the now-playing controller from the shared delegate, so makePlayer must have run before
// and the engine must be the one it returned. The settle() gives the slide time to finish before
// the picture is taken.
void slideNowPlayingIn(ScreenContext& ctx, SongViewController* engine) {
  PlayViewController* nowPlaying = AppDelegate::shared()->playVC;
  nowPlaying->showPlayView(ctx.window()->rootView(), engine->view());
  ctx.settle(500);
}

// Lyrics in the LRC form, with a title tag and then lines that begin with minutes and seconds. At
// the still player's 125.4 seconds the current line is the one at 02:04 (124 s), as the next
// starts at 02:16 (136 s). Changing these stamps or the fixed position changes which line is
// current.
const char* kTimedText =
    "[ti:小兔子乖乖]\n"
    "[00:00.00]小兔子乖乖\n[00:08.00]把门儿开开\n[00:16.00]快点儿开开\n[00:24.00]我要进来\n"
    "[00:40.00]不开不开我不开\n[00:52.00]妈妈没回来\n[01:04.00]谁来也不开\n"
    "[01:20.00]小兔子乖乖\n[01:32.00]把门儿开开\n[01:44.00]快点儿开开\n[01:56.00]我要进来\n"
    "[02:04.00]就开就开我就开\n[02:16.00]妈妈回来了\n[02:28.00]我就把门开\n"
    "[02:40.00]兔妈妈笑着抱起了小兔子，夸它们是最懂事的好孩子\n[02:56.00]晚安，小兔子\n";

}  // namespace

SCREEN(now_playing_lyrics, "now-playing-lyrics", "now-playing view over the root screen, a story with timed lyrics at 2:05") {
  const QString cover = storeCover("rabbit", QString::fromUtf8("兔"), "#FFD38A", "#F49A6C");
  SongPtr story = demoStory(31, "小兔子乖乖", cover);
  story->hasLyrics = true;
  // The text is saved under the story's songId before the player is made, so that it is already
  // there when the story is loaded.
  SongViewController::saveLyrics(QString::fromUtf8(kTimedText), story->songId);
  SongViewController* engine = makePlayer(ctx, {story, demoStory(32, "三只小猪", cover)}, story);
  slideNowPlayingIn(ctx, engine);
  // Repeats the update now that the now-playing view is up, since the one in makePlayer ran before
  // it was shown. The position is still 125.4 seconds.
  engine->updatePlayProgress();
  ctx.settle(400);
  return nullptr;
}

SCREEN(now_playing_plain, "now-playing-plain", "now-playing view, a story without lyrics (cover, name and the action row)") {
  const QString cover = storeCover("pigs", QString::fromUtf8("猪"), "#B9E8A8", "#66BB6A");
  SongPtr story = demoStory(32, "三只小猪盖房子", cover);
  SongViewController* engine = makePlayer(ctx, {story}, story);
  slideNowPlayingIn(ctx, engine);
  return nullptr;
}

SCREEN(now_playing_lyrics_failed, "now-playing-lyrics-failed", "now-playing view, the story's text could not be loaded (tap to retry)") {
  const QString cover = storeCover("moon", QString::fromUtf8("月"), "#B3C7FF", "#7C8CF0");
  SongPtr story = demoStory(33, "月亮船", cover);
  story->hasLyrics = true;
  Reachability::setStatusOverride(Reachability::Status::NotReachable);
  SongViewController* engine = makePlayer(ctx, {story}, story);
  slideNowPlayingIn(ctx, engine);
  return nullptr;
}

SCREEN(playing_list_book, "playing-list-book", "playing list over the root screen: stories and a book with its chapters, a chapter playing") {
  const QString c1 = storeCover("rabbit", QString::fromUtf8("兔"), "#FFD38A", "#F49A6C");
  const QString c2 = storeCover("pigs", QString::fromUtf8("猪"), "#B9E8A8", "#66BB6A");
  const QString c3 = storeCover("book", QString::fromUtf8("书"), "#B3C7FF", "#7C8CF0");
  SongPtr book = demoStory(50, "西游记儿童版", c3);
  book->isMultichapter = true;
  // The count is text and is kept in step by hand with the five names and the loop below.
  book->chapterNumber = "5";
  const char* chapters[] = {"石猴出世", "拜师学艺", "大闹天宫", "三打白骨精", "火焰山"};
  for (int i = 1; i <= 5; ++i) {
    auto c = std::make_shared<Chapter>();
    c->sid = 5000 + i;
    c->audioId = book->songId;
    c->audioIndex = i;
    // The chapter's songId is derived from the book's songId and the chapter's own sid, so both
    // must be set by now. The audio URL below is built from it in turn.
    c->songId = Chapter::chapterSongId(book->songId, c->sid);
    c->name = QString::fromUtf8(chapters[i - 1]);
    c->url = QStringLiteral("http://127.0.0.1:9/audio/%1.mp3").arg(c->songId);
    // The first argument is padded to two digits and the second closes the seconds: i = 1 gives
    // 07:31 and i = 5 gives 11:35, so the rows can be told apart by their times.
    c->time = QStringLiteral("%1:3%2").arg(6 + i, 2, 10, QLatin1Char('0')).arg(i);
    c->isChapter = true;
    c->basedSong = book;
    book->chapterSongs << c;
  }
  QList<AudioPtr> list{demoStory(31, "小兔子乖乖", c1), book};
  // The chapters are entries of the playing list in their own right, placed directly after their
  // book, which makes eight entries with the two stories.
  for (const ChapterPtr& c : book->chapterSongs) list << c;
  list << demoStory(32, "三只小猪", c2);
  SongViewController* engine = makePlayer(ctx, list, book);
  engine->changeToSongAtIndex(3);  // the third chapter
  engine->playingListClick();
  ctx.settle(200);
  return nullptr;
}

SCREEN(sleep_timer_picker, "sleep-timer-picker", "sleep-timer picker over the play panel, 30 minutes set") {
  const QString cover = storeCover("rabbit", QString::fromUtf8("兔"), "#FFD38A", "#F49A6C");
  SongPtr story = demoStory(31, "小兔子乖乖", cover);
  SongViewController* engine = makePlayer(ctx, {story}, story);
  // The time is chosen before the picker is opened, so that the picker comes up with a value
  // already set.
  engine->changeTimeQuantityWithTapIndex(7);
  engine->changeTimeQuantity();
  ctx.settle(400);
  return nullptr;
}

SCREEN(volume_popover, "volume-popover", "volume popover over the play panel at 60 %") {
  const QString cover = storeCover("rabbit", QString::fromUtf8("兔"), "#FFD38A", "#F49A6C");
  SongPtr story = demoStory(31, "小兔子乖乖", cover);
  // The level is set before the engine and the popover exist, so both find it when they are built.
  AudioSession::sharedInstance()->setOutputVolume(0.6f);
  SongViewController* engine = makePlayer(ctx, {story}, story);
  engine->changeVolume();
  ctx.settle(400);
  return nullptr;
}

SCREEN(volume_popover_muted, "volume-popover-muted", "volume popover at 0: the panel's volume button shows the muted picture") {
  const QString cover = storeCover("rabbit", QString::fromUtf8("兔"), "#FFD38A", "#F49A6C");
  SongPtr story = demoStory(31, "小兔子乖乖", cover);
  AudioSession::sharedInstance()->setOutputVolume(0.0f);
  SongViewController* engine = makePlayer(ctx, {story}, story);
  engine->changeVolume();
  // Runs the popover's change handler by hand, as no slider is moved here. This lets the panel's
  // volume button follow the level of 0. The check covers the case that no popover was made.
  if (engine->volumeVC) engine->volumeVC->volumeChange();
  ctx.settle(400);
  // The audio session is shared, so the level is raised again once the picture has settled;
  // otherwise later screens would start muted.
  AudioSession::sharedInstance()->setOutputVolume(1.0f);
  return nullptr;
}
