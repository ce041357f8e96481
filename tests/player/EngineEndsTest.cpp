// The engine follows the player's states for loading and ending: an end the
// player tells is the end (whatever the item's length, known or not), a
// stall is never an end, and the load clock counts only time spent loading.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "platform/Clock.h"
#include "platform/ui/ActivityIndicatorView.h"

// The player tells the end of an item, with or without a length it knew,
// before or after it told what the item holds: the next item starts at once,
// and one end is one step (the sleep count counts it).
TEST_F(EngineTest, AnEndThePlayerTellsStepsWhateverTheLengthKnown) {
  struct Case {
    const char* what;
    double length;     // the player's duration at the end (0: never known)
    bool mediaKnown;   // it told what the item holds before its end
  };
  const Case cases[] = {
      {"a short sound of no known length", 0, false},
      {"a short sound of no known length, its media told at the end", 0.15, true},
      {"a story whose media was known", 20, true},
      {"a story that ended before its media was told", 1.5, false},
  };
  qint64 id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    started.clear();
    QList<AudioPtr> list{story(++id, "A"), story(++id, "B"), story(++id, "C")};
    engine->loadSceneAllSongs(list, list[0], -4);
    engine->changeTimeQuantityWithTapIndex(2);  // 3 stories
    player()->prepared = true;
    player()->setLoad(MoviePlayer::LoadStatePlayable | MoviePlayer::LoadStatePlaythroughOK);
    player()->setState(MoviePlayer::PlaybackStatePlaying);
    player()->durationValue = c.length;
    if (c.mediaKnown) emit player()->mediaTypesAvailable();
    player()->reachEnd();
    EXPECT_EQ(started, (QStringList{"A", "B"}));
    EXPECT_EQ(engine->statPlayNum, 2);
    engine->changeTimeQuantityWithTapIndex(0);
  }
}

// A stream that stands still mid-story while the player holds all it was
// sent (a full buffer, no buffered range): the engine does not take that for
// its end, however long it lasts. The spinner turns while the player says
// it stalled; the player's network failure is told once, and nothing
// counts toward the sleep timer.
TEST_F(EngineTest, AStallIsNeverAnEnd) {
  Clock::setNow(QDateTime::fromSecsSinceEpoch(1700000000));
  QList<AudioPtr> list{story(1, "A"), story(2, "B"), story(3, "C")};
  engine->loadSceneAllSongs(list, list[0], -4);
  engine->changeTimeQuantityWithTapIndex(2);
  ready(20);
  player()->current = 4.913;
  player()->playable = 20;
  for (int tick = 0; tick < 200; ++tick) {  // 100 s
    Clock::advance(500);
    engine->updatePlayProgress();
  }
  EXPECT_EQ(started, QStringList{"A"});
  player()->setLoad(MoviePlayer::LoadStatePlayable | MoviePlayer::LoadStateStalled);
  Clock::advance(500);
  engine->updatePlayProgress();
  EXPECT_TRUE(engine->activty->isAnimating());
  EXPECT_TRUE(engine->isPlay);
  player()->setState(MoviePlayer::PlaybackStateStopped);
  player()->failWith(MoviePlayer::ErrorNetworkConnectionLost);
  EXPECT_EQ(messages, QStringList{QString::fromUtf8("网络异常")});
  EXPECT_EQ(started, QStringList{"A"});
  EXPECT_EQ(engine->statPlayNum, 1);
  EXPECT_FALSE(engine->isPlay);
  EXPECT_FALSE(engine->activty->isAnimating());
  Clock::reset();
}

// Time spent waiting for the sound output is no loading time: an item whose
// load began while the sound output was away, back 40 s later, plays on
// without the load time-out.
TEST_F(EngineTest, WaitingForTheSoundOutputIsNoLoadingTime) {
  Clock::setNow(QDateTime::fromSecsSinceEpoch(1700000000));
  QList<AudioPtr> list{story(1, "A"), story(2, "B")};
  engine->loadSceneAllSongs(list, list[0], -4);
  Clock::advance(2000);
  engine->updatePlayProgress();
  player()->setState(MoviePlayer::PlaybackStateStopped);
  emit player()->playbackDidFinish(MoviePlayer::FinishReasonPlaybackError, MoviePlayer::ErrorSoundOutputFailed,
                                   QStringLiteral("Failed to connect: Connection refused"));
  ASSERT_FALSE(engine->isPlay);
  Clock::advance(40000);
  emit player()->soundOutputAvailable();
  ASSERT_TRUE(engine->isPlay);
  for (int tick = 0; tick < 8; ++tick) {
    Clock::advance(500);
    engine->updatePlayProgress();
  }
  EXPECT_TRUE(alerts.isEmpty()) << alerts.join(",").toStdString();
  EXPECT_TRUE(engine->isPlay);
  // Still loading 30 s of real loading later: then it times out.
  for (int tick = 0; tick < 60; ++tick) {
    Clock::advance(500);
    engine->updatePlayProgress();
  }
  EXPECT_EQ(alerts, QStringList{QString::fromUtf8("播放失败")});
  Clock::reset();
}
