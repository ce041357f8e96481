// The engine and a player that stops moving: an item standing still past
// its end, a stream that stalls, a sound output that fails and comes back.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "platform/Clock.h"
#include "platform/media/NowPlayingCenter.h"
#include "platform/media/RemoteCommands.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "player/SongPlayPanelView.h"

// A player that stops moving, anywhere in an item: standing still is never
// taken for the end by the engine, however long it lasts (the player tells
// the end of an item whose backend did not, see PlaybackMachineTest). The
// spinner turns while the player says it waits for data, and the end the
// player then tells is one step.
TEST_F(EngineTest, AnItemStandingStillStepsOnlyAtThePlayersEnd) {
  struct Case {
    const char* what;
    double duration, stuckAt;
    bool userPaused, waitsForData;
  };
  const Case cases[] = {
      {"stands still just before its end", 10.684, 9.9, false, false},
      {"stands still at its start", 1.5, 0.0, false, false},
      {"stands still far from its end, stalled", 100, 30, false, true},
      {"is paused by the user before its end", 10.684, 9.9, true, false},
  };
  qint64 id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clock::setNow(QDateTime::fromSecsSinceEpoch(1700000000));
    started.clear();
    QList<AudioPtr> list{story(++id, "A"), story(++id, "B")};
    engine->loadSceneAllSongs(list, list[0], -4);
    ready(c.duration);
    for (double at = qMax(0.0, c.stuckAt - 1.0); at < c.stuckAt; at += 0.5) {
      player()->current = at;
      engine->updatePlayProgress();
      Clock::advance(500);
    }
    player()->current = c.stuckAt;
    player()->playable = c.duration;  // all of it at hand
    if (c.userPaused) engine->playOrpause();
    if (c.waitsForData) player()->setLoad(MoviePlayer::LoadStatePlayable | MoviePlayer::LoadStateStalled);
    bool spinning = false;
    for (int tick = 0; tick < 120; ++tick) {  // a minute
      Clock::advance(500);
      engine->updatePlayProgress();
      spinning = spinning || engine->activty->isAnimating();
    }
    EXPECT_EQ(started, QStringList{"A"});
    // (While its media is not known yet the spinner turns anyway.)
    if (c.waitsForData) {
      EXPECT_TRUE(spinning);
    }
    if (!c.userPaused) {
      player()->reachEnd();
      EXPECT_EQ(started, (QStringList{"A", "B"}));
    }
  }
  Clock::reset();
}

// The sound output fails while an item plays (the sound server went away):
// the panel shows it stopped (play picture, not playing for the desktop)
// with a message about the sound, not the network; once the output is back
// the item plays on by itself, and its end steps on as usual. A failure of
// the stream says "网络异常" and stops the same way; a tap on play tries it
// again.
TEST_F(EngineTest, ASoundOutputFailureStopsHonestlyAndTheItemPlaysOnWhenItIsBack) {
  QList<AudioPtr> list{story(1, "A"), story(2, "B")};
  engine->loadSceneAllSongs(list, list[0], -4);
  ready(100);
  player()->current = 30;
  engine->updatePlayProgress();
  ASSERT_TRUE(engine->isPlay);
  player()->setState(MoviePlayer::PlaybackStateStopped);
  emit player()->playbackDidFinish(MoviePlayer::FinishReasonPlaybackError, MoviePlayer::ErrorSoundOutputFailed,
                                   QStringLiteral("Failed to connect: Connection refused"));
  EXPECT_EQ(messages, QStringList{QString::fromUtf8("声音输出异常")});
  EXPECT_FALSE(engine->isPlay);
  EXPECT_EQ(engine->songPlayPanelView->playButton->imageNameForState(Button::Normal), "playPanel_btn_play.png");
  EXPECT_NE(NowPlayingCenter::defaultCenter()->status(), NowPlayingCenter::StatusPlaying);
  EXPECT_FALSE(engine->activty->isAnimating());

  const int plays = player()->playCalls;
  emit player()->soundOutputAvailable();
  EXPECT_TRUE(engine->isPlay);
  EXPECT_GT(player()->playCalls, plays);
  EXPECT_EQ(engine->currentSong->name, "A");
  EXPECT_EQ(engine->songPlayPanelView->playButton->imageNameForState(Button::Normal), "playPanel_btn_pause.png");
  // Told once more (a second look), it changes nothing.
  emit player()->soundOutputAvailable();
  EXPECT_EQ(started, QStringList{"A"});
  player()->reachEnd();
  EXPECT_EQ(started, (QStringList{"A", "B"}));

  // The stream fails: the network's message, stopped all the same; the
  // output coming back does not start it; a tap on play tries again.
  ready(100);
  player()->current = 10;
  player()->failWith(MoviePlayer::ErrorNetworkConnectionLost);
  EXPECT_EQ(messages.last(), QString::fromUtf8("网络异常"));
  EXPECT_FALSE(engine->isPlay);
  emit player()->soundOutputAvailable();
  EXPECT_FALSE(engine->isPlay);
  engine->playOrpause();
  EXPECT_TRUE(engine->isPlay);
  EXPECT_EQ(player()->state, MoviePlayer::PlaybackStatePlaying);
  EXPECT_EQ(engine->currentSong->name, "B");
}

TEST_F(EngineTest, StalledAndNotPlayableStepsButPlayableAndStalledPlaysOn) {
  QList<AudioPtr> list{story(1, "A"), story(2, "B")};
  engine->loadSceneAllSongs(list, list[0], -4);
  ready(100);
  player()->setLoad(MoviePlayer::LoadStatePlayable | MoviePlayer::LoadStateStalled);
  EXPECT_EQ(started, QStringList{"A"});
  player()->setLoad(MoviePlayer::LoadStateStalled);
  EXPECT_EQ(started, (QStringList{"A", "B"}));
}


// A stream whose data runs late near its end stands still while it buffers
// or stalls: that is no end. The item keeps its spinner and waits, however
// long; the end the player tells once all of it came is one step.
TEST_F(EngineTest, AStreamWaitingForItsDataNearItsEndIsNotSteppedPast) {
  struct Case {
    const char* what;
    int loadWhileWaiting;
  };
  const Case cases[] = {
      {"stalls", MoviePlayer::LoadStatePlayable | MoviePlayer::LoadStateStalled},
      {"buffers", MoviePlayer::LoadStatePlayable},
  };
  qint64 id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clock::setNow(QDateTime::fromSecsSinceEpoch(1700000000));
    started.clear();
    QList<AudioPtr> list{story(++id, "A"), story(++id, "B")};
    engine->loadSceneAllSongs(list, list[0], -4);
    ready(100);
    for (double at = 96; at < 97; at += 0.5) {
      player()->current = at;
      engine->updatePlayProgress();
      Clock::advance(500);
    }
    // The data runs out half a second past where it stands.
    player()->current = 97;
    player()->playable = 97.5;
    player()->setLoad(c.loadWhileWaiting);
    bool spinning = false;
    for (int tick = 0; tick < 40; ++tick) {  // 20 s
      engine->updatePlayProgress();
      spinning = spinning || engine->activty->isAnimating();
      Clock::advance(500);
    }
    EXPECT_EQ(started, QStringList{"A"});
    EXPECT_TRUE(spinning);
    EXPECT_TRUE(engine->isPlay);

    // All of it has come: the player plays on and tells the end; one step.
    player()->playable = 100;
    player()->setLoad(MoviePlayer::LoadStatePlayable | MoviePlayer::LoadStatePlaythroughOK);
    EXPECT_FALSE(engine->activty->isAnimating());
    player()->reachEnd();
    engine->updatePlayProgress();
    EXPECT_EQ(started, (QStringList{"A", "B"}));
  }
  Clock::reset();
}

// The sound output fails while an item plays, and before it is back the
// listener pauses (on the desktop's controls), the sleep timer's time runs
// out, or playback is stopped: the output coming back later starts
// nothing, and the player was told to pause or stop (so that it stops
// looking for the output). A tap on play still plays on.
TEST_F(EngineTest, NothingPlaysByItselfWhenTheSoundOutputReturnsAfterAPause) {
  enum How { SleepTimer, DesktopPause, DesktopStop, Stopped };
  struct Case {
    const char* what;
    How how;
  };
  const Case cases[] = {
      {"the sleep timer's time ran out", SleepTimer},
      {"paused on the desktop's controls", DesktopPause},
      {"stopped on the desktop's controls", DesktopStop},
      {"stopped", Stopped},
  };
  RemoteCommands* remote = RemoteCommands::shared();
  remote->beginReceivingRemoteControlEvents();
  qint64 id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clock::setNow(QDateTime::fromSecsSinceEpoch(1700000000));
    QList<AudioPtr> list{story(++id, "A"), story(++id, "B")};
    engine->loadSceneAllSongs(list, list[0], -4);
    ready(3600);
    if (c.how == SleepTimer) engine->changeTimeQuantityWithTapIndex(7);  // 30 minutes
    Clock::advance(20 * 60 * 1000);
    player()->current = 1200;
    engine->updatePlayProgress();
    ASSERT_TRUE(engine->isPlay);
    player()->setState(MoviePlayer::PlaybackStateStopped);
    emit player()->playbackDidFinish(MoviePlayer::FinishReasonPlaybackError, MoviePlayer::ErrorSoundOutputFailed,
                                     QStringLiteral("Disconnected: Connection terminated"));
    ASSERT_FALSE(engine->isPlay);
    const int toldToRest = player()->pauseCalls + player()->stopCalls;
    switch (c.how) {
      case SleepTimer:
        Clock::advance(10 * 60 * 1000);
        engine->updateTimingTipsLabel();
        ASSERT_EQ(engine->timeQuantity, 0);
        break;
      case DesktopPause: remote->send(RemoteCommands::RemoteControlPause); break;
      case DesktopStop: remote->send(RemoteCommands::RemoteControlStop); break;
      case Stopped: engine->stop(); break;
    }
    EXPECT_GT(player()->pauseCalls + player()->stopCalls, toldToRest);

    const int plays = player()->playCalls;
    emit player()->soundOutputAvailable();
    EXPECT_FALSE(engine->isPlay);
    EXPECT_EQ(player()->playCalls, plays);
    EXPECT_NE(player()->state, MoviePlayer::PlaybackStatePlaying);
    EXPECT_EQ(engine->songPlayPanelView->playButton->imageNameForState(Button::Normal), "playPanel_btn_play.png");
    EXPECT_EQ(engine->currentSong->name, "A");

    engine->playOrpause();
    EXPECT_TRUE(engine->isPlay);
    EXPECT_EQ(player()->state, MoviePlayer::PlaybackStatePlaying);
  }
  remote->endReceivingRemoteControlEvents();
  Clock::reset();

  // Paused just before the failure came (the player was opening the item
  // again): it stays paused too.
  QList<AudioPtr> list{story(++id, "A"), story(++id, "B")};
  engine->loadSceneAllSongs(list, list[0], -4);
  ready(100);
  engine->playOrpause();
  ASSERT_FALSE(engine->isPlay);
  const int pauses = player()->pauseCalls;
  player()->setState(MoviePlayer::PlaybackStateStopped);
  emit player()->playbackDidFinish(MoviePlayer::FinishReasonPlaybackError, MoviePlayer::ErrorSoundOutputFailed,
                                   QStringLiteral("Failed to connect: Connection refused"));
  EXPECT_GT(player()->pauseCalls, pauses);
  emit player()->soundOutputAvailable();
  EXPECT_FALSE(engine->isPlay);
  EXPECT_NE(player()->state, MoviePlayer::PlaybackStatePlaying);
}
