// A machine without a sound server on which a killed JACK client left its
// lock in /dev/shm (the family's): opening a JACK client there waits for
// ever, and nothing that plays may wait for it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "EngineTestSupport.h"
#include "LoopbackFileServer.h"
#include "MediaTestSupport.h"
#include "SoundServer.h"
#include "platform/media/MoviePlayer.h"

namespace {
const char* kInsideVariable = "WENLO_TEST_INSIDE_STALE_JACK_LOCK";
constexpr int kNoNamespace = 4;  // with-stale-jack-lock: the machine gives none
const QString kTool = QStringLiteral(WENLO_BUILD_DIR "/tools/with-stale-jack-lock/with-stale-jack-lock");
}  // namespace

// A story streamed over loopback plays (without sound) and the main thread
// goes on turning meanwhile. The test runs itself again inside the stale
// lock's private namespace (with-stale-jack-lock); where the machine gives
// no such namespace it is skipped, and says so.
TEST_F(EngineTest, AStaleJackLockHoldsNeitherThePlayerNorTheWindow) {
  if (qEnvironmentVariableIsSet(kInsideVariable)) {
    SoundServer none(SoundServer::None);
    ASSERT_TRUE(none.error().isEmpty()) << none.error().toStdString();
    QTemporaryDir dir;
    QFile tone(writeToneWav(dir.filePath("tone.wav"), 3.0));
    ASSERT_TRUE(tone.open(QIODevice::ReadOnly));
    LoopbackFileServer server(tone.readAll());
    MoviePlayer::setFactory({});  // the platform's player
    int beats = 0;
    QTimer heart;
    QObject::connect(&heart, &QTimer::timeout, [&] { ++beats; });
    heart.start(50);
    SongPtr s = story(31, QString::fromUtf8("丑小鸭"));
    s->url = server.url(QStringLiteral("/files/31.wav"));
    engine->loadSceneAllSongs({s}, s, -4);
    const int beatsAtLoad = beats;
    ASSERT_TRUE(waitUntil([&] { return engine->player->currentPlaybackTime() >= 1.0; }, 30000))
        << "the story does not play";
    EXPECT_TRUE(engine->isPlay);
    EXPECT_GT(beats, beatsAtLoad) << "the main thread stood still while the story played";
    engine->stop();
    return;
  }
  ASSERT_TRUE(QFile::exists(kTool)) << "no " << kTool.toStdString()
                                    << " (it needs libdb5.3-dev, which scripts/setup-deps installs)";
  QProcess inside;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kInsideVariable), QStringLiteral("1"));
  inside.setProcessEnvironment(env);
  inside.setProcessChannelMode(QProcess::MergedChannels);
  const QString test = QStringLiteral("EngineTest.AStaleJackLockHoldsNeitherThePlayerNorTheWindow");
  inside.start(kTool, {QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + test});
  ASSERT_TRUE(inside.waitForStarted(10000)) << inside.errorString().toStdString();
  // It plays within seconds; one that waits for the lock waits for good.
  const bool ended = inside.waitForFinished(120000);
  const QString output = QString::fromLocal8Bit(inside.readAll());
  if (!ended) {
    inside.kill();
    inside.waitForFinished(10000);
    FAIL() << "still waiting after two minutes (the JACK lock held it):\n" << output.toStdString();
  }
  if (inside.exitStatus() == QProcess::NormalExit && inside.exitCode() == kNoNamespace)
    GTEST_SKIP() << output.trimmed().toStdString();
  EXPECT_EQ(inside.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(inside.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("a killed JACK client's lock holds its database")))
      << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}
