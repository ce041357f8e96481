#include <gtest/gtest.h>

#include <QDir>

#include "EngineTestSupport.h"
#include "MediaTestSupport.h"
#include "platform/media/MoviePlayer.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"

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
