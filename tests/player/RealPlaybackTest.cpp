#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "EngineTestSupport.h"
#include "app/AppDelegate.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "LoopbackFileServer.h"
#include "MediaTestSupport.h"
#include "platform/Clock.h"
#include "platform/media/MoviePlayer.h"
#include "platform/media/NowPlayingCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include <QTimer>
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "player/SongPlayPanelView.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"

namespace {
// The bytes of a generated tone of the given length.
QByteArray toneBytes(double seconds) {
  QTemporaryDir dir;
  QFile f(writeToneWav(dir.filePath("tone.wav"), seconds));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

// A generated one-second file played through QMediaPlayer to its end gives
// exactly one step to the next item.
TEST_F(EngineTest, RealOneSecondFilePlaysToItsEndWithOneStep) {
  MoviePlayer::setFactory({});  // the platform's player
  SongPtr a = story(501, "A"), b = story(502, "B");
  QDir().mkpath(QFileInfo(QivFileUtil::filePathAtSong(a->songId)).absolutePath());
  ASSERT_FALSE(writeToneWav(QivFileUtil::filePathAtSong(a->songId), 1.0).isEmpty());
  ASSERT_FALSE(writeToneWav(QivFileUtil::filePathAtSong(b->songId), 4.0).isEmpty());
  QivDBUtil::addSong(a, -1);
  QivDBUtil::addSong(b, -1);

  engine->loadSceneAllSongs({a, b}, a, -4);
  EXPECT_TRUE(engine->isLocalPlay);
  ASSERT_TRUE(waitUntil([&] { return started.size() >= 2; }, 8000)) << started.join(",").toStdString();
  waitUntil([] { return false; }, 800);  // a second step would show here
  EXPECT_EQ(started, (QStringList{"A", "B"}));
  EXPECT_EQ(engine->currentSongIndex, 1);
  EXPECT_TRUE(engine->isPlay);
  EXPECT_EQ(engine->player->playbackState(), MoviePlayer::PlaybackStatePlaying);
  engine->stop();
}

// With the real player a chapter resumes at its saved fraction, from its
// downloaded file and as a stream: a saved 0.5 of a 6-second chapter starts
// near 3 seconds (played from 0 it could not be that far this soon).
TEST_F(EngineTest, RealPlayerResumesAChapterAtItsSavedFraction) {
  MoviePlayer::setFactory({});
  const QByteArray tone = toneBytes(6.0);
  ASSERT_FALSE(tone.isEmpty());
  LoopbackFileServer server(tone);
  qint64 id = 40;
  for (const bool downloaded : {true, false}) {
    SongPtr b = book(++id, 3);
    ChapterPtr second = b->chapterSongs[1];
    if (downloaded) {
      ASSERT_TRUE(writeDownloadedFile(second->songId, tone));
      QivDBUtil::insertAtFolderID(-7, second->sid);
    } else {
      second->url = server.url(QStringLiteral("/files/%1.wav").arg(second->songId));
    }
    QivDBUtil::savePlayProgressForSong(id, 2, 0.5f);
    QElapsedTimer clock;
    clock.start();
    engine->loadSceneAllSongs({b, b->chapterSongs[0], second, b->chapterSongs[2]}, b, -4);
    ASSERT_EQ(engine->currentSong->name, second->name);
    EXPECT_EQ(engine->isLocalPlay, downloaded);
    ASSERT_TRUE(waitUntil([&] { return engine->player->currentPlaybackTime() >= 3.3; }, 20000))
        << "downloaded " << downloaded << " at " << engine->player->currentPlaybackTime();
    EXPECT_GT(engine->player->currentPlaybackTime() - clock.elapsed() / 1000.0, 1.0)
        << "downloaded " << downloaded << " at " << engine->player->currentPlaybackTime() << " after "
        << clock.elapsed() << " ms";
    EXPECT_EQ(engine->player->playbackState(), MoviePlayer::PlaybackStatePlaying);
    engine->stop();
  }
}

// A downloaded MP3 story played by the real player: the time shown on the
// play panel turns to each played second in turn, within a moment of the
// position passing it (not up to half a second behind), and the slider
// stands where the position is each time the time turns.
TEST_F(EngineTest, RealPlayerTimeShownTurnsWithEachPlayedSecondAndTheSliderFollows) {
  MoviePlayer::setFactory({});
  const QByteArray mp3 = toneMp3(7.0);
  ASSERT_FALSE(mp3.isEmpty()) << "lame is not installed (scripts/setup-deps installs it)";
  SongPtr a = story(521, "A");
  ASSERT_TRUE(writeDownloadedFile(a->songId, mp3));
  QivDBUtil::addSong(a, -1);

  struct Turn {
    QString shown;
    double position;  // the player's, as the text turned
    float slider;
    double duration;
  };
  QList<Turn> turns;
  Label* time = engine->songPlayPanelView->playingTime;
  Slider* slider = engine->songPlayPanelView->progressView;
  // The label is looked at far more often than it may turn.
  QTimer look;
  QString last;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (!engine->player || time->text() == last) return;
    last = time->text();
    turns << Turn{last, engine->player->currentPlaybackTime(), slider->value(), engine->player->duration()};
  });
  look.start(2);
  engine->loadSceneAllSongs({a}, a, -4);
  ASSERT_TRUE(engine->isLocalPlay);
  ASSERT_TRUE(waitUntil([&] { return last.startsWith(QStringLiteral("0:06")); }, 20000))
      << "the time shown: " << last.toStdString();
  look.stop();
  engine->stop();

  QStringList shown;
  for (const Turn& t : turns) shown << t.shown;
  QList<double> lags;  // how long after its second each turn came
  for (int second = 1; second <= 6; ++second) {
    const QString expected = QStringLiteral("0:0%1/").arg(second);
    const auto it =
        std::find_if(turns.cbegin(), turns.cend(), [&](const Turn& t) { return t.shown.startsWith(expected); });
    ASSERT_NE(it, turns.cend()) << expected.toStdString() << " never shown: " << shown.join(", ").toStdString();
    lags << it->position - second;
    EXPECT_LT(lags.last(), 0.6) << expected.toStdString() << " shown at " << it->position << " s";
    EXPECT_NEAR(it->slider, it->position / it->duration, 0.03) << expected.toStdString();
  }
  // Most turns come within a moment of the second (a loaded machine may hold one back).
  std::sort(lags.begin(), lags.end());
  ASSERT_EQ(lags.size(), 6);
  EXPECT_LT(lags[3], 0.15) << "the time shown turned after the second by (s): " << lags[0] << " " << lags[1] << " "
                           << lags[2] << " " << lags[3] << " " << lags[4] << " " << lags[5];
}

// The sleep timer's pause holds while a stream's buffer refills: with the
// real player on a slowed loopback server, the load state coming back to
// "playable, play-through OK" after the expiry does not play on.
TEST_F(EngineTest, RealStreamStaysPausedByTheSleepTimerWhileItsBufferRefills) {
  MoviePlayer::setFactory({});
  LoopbackFileServer server(toneBytes(30.0));
  server.setPace(4096, 150);  // about 27 KB/s, slower than the 44 KB/s it plays
  SongPtr s = story(61, "A");
  s->url = server.url(QStringLiteral("/files/a.wav"));
  engine->loadSceneAllSongs({s, story(62, "B")}, s, -4);
  ASSERT_TRUE(waitUntil([&] {
    return engine->player->playbackState() == MoviePlayer::PlaybackStatePlaying && engine->player->duration() > 0;
  }, 20000));
  QList<int> loadStates;
  QObject::connect(engine->player, &MoviePlayer::loadStateDidChange, engine,
                   [&] { loadStates << engine->player->loadState(); });
  const int refilled = MoviePlayer::LoadStatePlayable | MoviePlayer::LoadStatePlaythroughOK;
  // Wait for the buffer to run low, then let the sleep time run out.
  ASSERT_TRUE(waitUntil([&] { return engine->player->loadState() != refilled; }, 20000));
  Clock::setNow(QDateTime::currentDateTime());
  engine->changeTimeQuantityWithTapIndex(5);
  Clock::advance(601 * 1000);
  engine->updateTimingTipsLabel();
  ASSERT_FALSE(engine->isPlay);
  loadStates.clear();
  ASSERT_TRUE(waitUntil([&] { return loadStates.contains(refilled); }, 20000)) << "load states after the pause";
  waitUntil([] { return false; }, 500);  // a resumed player would show here
  EXPECT_FALSE(engine->isPlay);
  EXPECT_NE(engine->player->playbackState(), MoviePlayer::PlaybackStatePlaying);
  EXPECT_EQ(engine->currentSong->name, "A");
  Clock::reset();
  engine->stop();
}

// A queue saved on quitting while a chapter of a book played (the first, or
// the last) comes back as the queue it was saved from: played on after the
// restart, the book ends with its last chapter and its position is
// forgotten (the next start of the book begins at chapter 1, not at the end
// of chapter 3).
TEST_F(EngineTest, ABookPlayedToItsEndFromARestoredQueueIsForgotten) {
  MoviePlayer::setFactory({});
  LoopbackFileServer server(toneBytes(2.0));
  for (const int quitAt : {0, 2}) {
    SCOPED_TRACE(quitAt);
    const qint64 id = 1001 + quitAt;
    SongPtr b = book(id, 3);
    b->name = QString::fromUtf8("丑小鸭");
    QList<AudioPtr> queue{b};
    for (const ChapterPtr& c : b->chapterSongs) {
      c->url = server.url(QStringLiteral("/files/%1.wav").arg(c->songId));
      queue << c;
    }
    engine->loadSceneAllSongs(queue, b, -4);
    if (quitAt > 0) engine->changeToSongAtIndex(quitAt);
    ASSERT_EQ(engine->currentSong->name, b->chapterSongs[quitAt]->name);
    ASSERT_TRUE(waitUntil([&] { return engine->player->currentPlaybackTime() >= 0.5; }, 20000));
    // Quitting: the hub saves the queue; the next start restores it, stopped.
    AppDelegate::shared()->savePlayListToFile();
    Dispatch::waitForGlobal();
    delete engine;
    engine = new SongViewController();
    AppDelegate::shared()->songVC = engine;
    engine->view();
    ASSERT_TRUE(engine->currentSong);
    ASSERT_EQ(engine->currentSong->name, b->chapterSongs[quitAt]->name);
    QStringList steps;
    QObject watcher;
    NotificationCenter::defaultCenter().addObserver(&watcher, Notifications::ChangeToSongPlaying, [&](const Notification&) {
      steps << engine->currentSong->name;
    });

    engine->playOrpause();
    // The queue starts over after chapter 3.
    ASSERT_TRUE(waitUntil([&] { return !steps.isEmpty() && steps.last() == b->chapterSongs[0]->name; }, 40000))
        << steps.join(",").toStdString();
    EXPECT_EQ(steps.size(), 3 - quitAt) << steps.join(",").toStdString();
    const SongPlayProgressPtr kept = QivDBUtil::getPlayProgressForSong(id);
    EXPECT_FALSE(kept) << "kept chapter " << kept->chapterIndex << " at " << kept->progress;
    engine->stop();

    engine->loadSceneAllSongs(queue, b, -4);
    EXPECT_EQ(engine->currentSong->name.toStdString(), b->chapterSongs[0]->name.toStdString());
    engine->stop();
  }
}

// Next, then pause at once, while the next story loads: the spinner stops
// with the pause, and a play pressed long after (the time paused does not
// count as loading) plays the story, with no alert that the network is bad.
TEST_F(EngineTest, APauseDuringALoadStopsTheSpinnerAndThePlayLongAfterPlays) {
  MoviePlayer::setFactory({});
  const QByteArray tone = toneMp3(6.0);
  ASSERT_FALSE(tone.isEmpty()) << "lame is not installed (scripts/setup-deps installs it)";
  LoopbackFileServer server(tone);
  server.setPace(1024, 250);  // the family's network: about as fast as it plays
  SongPtr a = story(71, "A"), b = story(72, "B");
  a->url = server.url(QStringLiteral("/files/a.mp3"));
  b->url = server.url(QStringLiteral("/files/b.mp3"));
  Clock::setNow(QDateTime::currentDateTime());
  engine->loadSceneAllSongs({a, b}, a, -4);
  ASSERT_TRUE(waitUntil([&] { return engine->player->currentPlaybackTime() >= 0.5; }, 20000));

  engine->nextSong();
  ASSERT_EQ(engine->currentSong->name, "B");
  EXPECT_TRUE(engine->activty->isAnimating());
  engine->playOrpause();  // the pause
  ASSERT_FALSE(engine->isPlay);
  EXPECT_FALSE(engine->activty->isAnimating());
  // Whatever the player makes of the paused item meanwhile.
  ASSERT_TRUE(waitUntil([&] { return engine->player->isPreparedToPlay(); }, 20000));
  waitUntil([] { return false; }, 500);
  EXPECT_FALSE(engine->activty->isAnimating());
  EXPECT_EQ(NowPlayingCenter::defaultCenter()->status(), NowPlayingCenter::StatusPaused);

  Clock::advance(40 * 1000);
  engine->playOrpause();
  ASSERT_TRUE(waitUntil([&] { return engine->player->currentPlaybackTime() >= 1.0; }, 20000))
      << "alerts: " << alerts.join(",").toStdString();
  EXPECT_TRUE(alerts.isEmpty()) << alerts.join(",").toStdString();
  EXPECT_TRUE(engine->isPlay);
  EXPECT_EQ(NowPlayingCenter::defaultCenter()->status(), NowPlayingCenter::StatusPlaying);
  EXPECT_TRUE(waitUntil([&] { return !engine->activty->isAnimating(); }, 5000));
  Clock::reset();
  engine->stop();
}
