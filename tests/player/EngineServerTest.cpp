#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "SandboxServer.h"
#include "app/AppDelegate.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"

namespace {

// The engine against the stand-in server on a free loopback port.
class EngineServerTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(server.start());
    AppDelegate::shared()->selectedAPIURL = server.apiUrl();
    UserDefaults::standard().setString(QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"),
                                       QStringLiteral("qiv_device_id"));
    HttpClient::setReachableOverride(true);
  }
  void TearDown() override {
    HttpClient::managerForCurrentThread()->clearConnectionCache();
    HttpClient::setReachableOverride(std::nullopt);
    server.stop();
    EngineTest::TearDown();
  }
  SandboxServer server;
};

}  // namespace

// A story opened by id (a banner, a push) that has chapters plays them as
// its queue, from the first one; next goes on to the second.
TEST_F(EngineServerTest, BookOpenedByIdPlaysItsChaptersFromTheServer) {
  engine->loadSongId(1001);
  ASSERT_TRUE(waitUntil([&] { return engine->currentSong != nullptr; }, 15000));
  EXPECT_TRUE(std::dynamic_pointer_cast<Chapter>(engine->currentSong));
  EXPECT_EQ(engine->songsData.size(), 3);
  EXPECT_EQ(engine->playListArray.size(), 4);  // the story and its chapters
  EXPECT_EQ(engine->currentSongIndex, 0);
  EXPECT_TRUE(player()->url.toString().startsWith(server.baseUrl())) << player()->url.toString().toStdString();
  const QString first = engine->currentSong->songId;
  engine->nextSong();
  EXPECT_EQ(engine->currentSongIndex, 1);
  EXPECT_NE(engine->currentSong->songId, first);
}

// A story with a text asks the server for it, shows it and keeps it.
TEST_F(EngineServerTest, StoryTextComesFromTheServerAndIsKept) {
  QStringList texts;
  QObject::connect(engine, &SongViewController::lyricsTextReady, engine,
                   [&](const AudioPtr&, const QString& t) { texts << t; });
  SongPtr s = story(1002);
  s->hasLyrics = true;
  engine->loadSceneAllSongs({s}, s, -4);
  ASSERT_TRUE(waitUntil([&] { return !texts.isEmpty() || !analyticsLabels("load_lyric").isEmpty(); }, 15000));
  EXPECT_EQ(analyticsLabels("load_lyric"), QStringList{"success"});
  ASSERT_EQ(texts.size(), 1);
  EXPECT_FALSE(texts.first().isEmpty());
  EXPECT_EQ(SongViewController::readObjectsFromFileNamed("1002"), texts.first());
}
