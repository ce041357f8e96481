// The queue played by the real player, streaming over loopback HTTP, once
// with a sound server (a private null sink) and once without any: every item
// plays to its end, in queue order, and one ending is one step.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <atomic>
#include <iostream>
#include <thread>
#include <vector>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "EngineTestSupport.h"
#include "FamilyLocale.h"
#include "LoopbackFileServer.h"
#include "MediaTestSupport.h"
#include "SoundServer.h"
#include "platform/AppLifecycle.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/media/MoviePlayer.h"
#include "platform/media/RemoteCommands.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "player/SongPlayPanelView.h"
#include "store/QivDBUtil.h"
#include "store/ConfigLogCapture.h"
#include "store/QivFileUtil.h"

namespace {
constexpr double kItemSeconds = 2.0;
constexpr qint64 kRecentlyPlayed = -3;
const QString kSoundMessage = QString::fromUtf8("声音输出异常");
const QString kNetworkMessage = QString::fromUtf8("网络异常");

// Threads that keep every core busy for as long as they live.
class BusyCores {
 public:
  explicit BusyCores(int threads) {
    for (int i = 0; i < threads; ++i)
      threads_.emplace_back([this] {
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~BusyCores() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// Where the player stood each time the engine stepped at an item's end, and
// when: its "ended: <name> at <seconds> of <seconds> s" lines. A sampler on
// the main thread may be starved on a busy machine; these are taken at the
// step itself.
struct EndTold {
  QString name;
  double at = -1;
  qint64 when = 0;  // ms of the clock given
};
QList<EndTold> endsTold(const ConfigLogCapture& log, const QElapsedTimer& clock) {
  static const QRegularExpression line(QStringLiteral("^ended: (\\S+) at ([0-9.eE+-]+) of "));
  QList<EndTold> ends;
  const QStringList lines = log.lines();
  const QList<qint64> times = log.times();
  for (int i = 0; i < lines.size(); ++i)
    if (const QRegularExpressionMatch m = line.match(lines[i]); m.hasMatch())
      ends << EndTold{m.captured(1), m.captured(2).toDouble(), times[i] - clock.msecsSinceReference()};
  return ends;
}

}  // namespace

// The sound output a test runs with, and whether it runs in the family's
// locale (the media framework's messages in Chinese).
struct SoundSetting {
  SoundServer::Kind kind;
  bool family;
};

void PrintTo(const SoundSetting& s, std::ostream* os) {
  *os << SoundServer::name(s.kind) << (s.family ? " in the family's locale" : "");
}

class RealQueueTest : public EngineTest, public ::testing::WithParamInterface<SoundSetting> {
 protected:
  void SetUp() override {
    if (GetParam().kind == SoundServer::None && SoundServer::serverStartedBefore())
      GTEST_SKIP() << "a sound server ran earlier in this process; run this test on its own";
    if (GetParam().family) {
      locale = std::make_unique<FamilyLocale>();
      ASSERT_TRUE(locale->error().isEmpty()) << locale->error().toStdString();
    }
    sound = std::make_unique<SoundServer>(GetParam().kind);
    ASSERT_TRUE(sound->error().isEmpty()) << sound->error().toStdString();
    // The sound output is what the test asks for.
    if (GetParam().kind == SoundServer::NullSink)
      ASSERT_TRUE(waitUntil([] { return !QMediaDevices::audioOutputs().isEmpty(); }, 10000));
    else
      ASSERT_TRUE(QMediaDevices::audioOutputs().isEmpty());
    EngineTest::SetUp();
    MoviePlayer::setFactory({});  // the platform's player
    const QByteArray audio = toneMp3(kItemSeconds);
    ASSERT_FALSE(audio.isEmpty()) << "lame is not installed (scripts/setup-deps installs it)";
    server = std::make_unique<LoopbackFileServer>(audio);
    clock.start();
    NotificationCenter::defaultCenter().addObserver(&watcher, Notifications::ChangeToSongPlaying,
                                                    [this](const Notification&) {
                                                      startedAt << clock.elapsed();
                                                      // The running app's main thread is busy for a
                                                      // moment when an item starts (lists reload, the
                                                      // now-playing view and its texts); the backend's
                                                      // threads go on meanwhile.
                                                      QThread::msleep(400);
                                                    });
  }
  void TearDown() override {
    NotificationCenter::defaultCenter().removeObserver(&watcher);
    if (engine) engine->stop();
    EngineTest::TearDown();
    server.reset();
    sound.reset();
    locale.reset();
  }

  // A story streamed from the loopback server.
  SongPtr streamed(qint64 id, const QString& name) {
    SongPtr s = story(id, name);
    s->url = server->url(QStringLiteral("/files/%1.mp3").arg(s->songId));
    return s;
  }
  SongPtr streamedBook(qint64 id, int chapters) {
    SongPtr b = book(id, chapters);
    for (const ChapterPtr& c : b->chapterSongs) c->url = server->url(QStringLiteral("/files/%1.mp3").arg(c->songId));
    return b;
  }
  // The files the player asked for, each in the order of its first request.
  QStringList firstRequests() const {
    QStringList files;
    for (const QString& p : server->paths())
      if (!files.contains(p)) files << p;
    return files;
  }
  // Whether the player asked for the files one after another in this order
  // (a loaded machine's backend may ask once more for the file just left).
  bool askedInOrder(const QStringList& expected) const {
    qsizetype at = 0;
    for (const QString& p : server->paths())
      if (at < expected.size() && p == expected[at]) ++at;
    return at == expected.size();
  }
  // Milliseconds between the start of each item and the start of the next.
  QList<qint64> playingTimes() const {
    QList<qint64> times;
    for (int i = 1; i < startedAt.size(); ++i) times << startedAt[i] - startedAt[i - 1];
    return times;
  }
  void expectEachPlayedToItsEnd(int items) {
    const QList<qint64> times = playingTimes();
    ASSERT_GE(times.size(), items);
    for (int i = 0; i < items; ++i)
      EXPECT_GE(times[i], qint64(kItemSeconds * 1000) - 100)
          << started.value(i).toStdString() << " left after " << times[i] << " ms";
  }

  std::unique_ptr<FamilyLocale> locale;
  std::unique_ptr<SoundServer> sound;
  std::unique_ptr<LoopbackFileServer> server;
  QElapsedTimer clock;
  QObject watcher;
  QList<qint64> startedAt;  // when each item started, in ms
};

// Five stories and a book of three chapters: each item starts after the one
// before it played to its end, in queue order, and the queue starts over.
TEST_P(RealQueueTest, StoriesAndABooksChaptersPlayInOrderEachToItsEnd) {
  QList<AudioPtr> list;
  QStringList order;
  QStringList files;
  for (int i = 1; i <= 5; ++i) {
    list << streamed(70 + i, QStringLiteral("S%1").arg(i));
    order << list.last()->name;
    files << QStringLiteral("/files/%1.mp3").arg(70 + i);
  }
  SongPtr b = streamedBook(80, 3);
  list << b;
  for (const ChapterPtr& c : b->chapterSongs) {
    list << c;
    order << c->name;
    files << QStringLiteral("/files/%1.mp3").arg(c->songId);
  }
  engine->loadSceneAllSongs(list, list.first(), -4);
  ASSERT_TRUE(waitUntil([&] { return started.size() > order.size(); }, 60000))
      << started.join(",").toStdString();
  EXPECT_EQ(started.mid(0, order.size() + 1), order + QStringList{order.first()});
  expectEachPlayedToItsEnd(order.size());
  EXPECT_EQ(firstRequests(), files);
  // (The first item's file is asked for as it loads again.)
  EXPECT_TRUE(waitUntil([&] { return askedInOrder(files + QStringList{files.first()}); }, 10000))
      << server->paths().join(",").toStdString();
  EXPECT_TRUE(engine->isPlay);
}

// "3首" chosen while the first story plays: three stories are heard to their
// end, then playback stops; recently played holds just those three.
TEST_P(RealQueueTest, SleepAfterThreeStoriesStopsAfterThreeHeard) {
  QList<AudioPtr> list;
  for (int i = 1; i <= 6; ++i) list << streamed(90 + i, QStringLiteral("S%1").arg(i));
  engine->loadSceneAllSongs(list, list.first(), -4);
  engine->changeTimeQuantityWithTapIndex(2);
  ASSERT_TRUE(waitUntil([&] { return engine->timeQuantity == 0; }, 30000)) << started.join(",").toStdString();
  startedAt << clock.elapsed();  // the stop ends the third story
  EXPECT_EQ(started, (QStringList{"S1", "S2", "S3"}));
  expectEachPlayedToItsEnd(3);
  EXPECT_FALSE(engine->isPlay);
  EXPECT_NE(engine->player->playbackState(), MoviePlayer::PlaybackStatePlaying);
  EXPECT_EQ(engine->songPlayPanelView->timeQuantityButton->titleForState(0), QString::fromUtf8("一直放"));
  Dispatch::waitForGlobal();
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(QivDBUtil::isSong(90 + i, kRecentlyPlayed), i <= 3) << "S" << i;
}

// The sound server dies while a story plays and comes back a moment later
// (as a desktop's does): the story plays on from where it was to its end, the
// queue goes on, and nobody is told of an error.
TEST_P(RealQueueTest, AStoryPlaysOnWhenTheSoundServerRestarts) {
  if (GetParam().kind != SoundServer::NullSink) GTEST_SKIP() << "there is no sound server to lose";
  QList<AudioPtr> list;
  for (int i = 1; i <= 3; ++i) list << streamed(60 + i, QStringLiteral("S%1").arg(i));
  engine->loadSceneAllSongs(list, list.first(), -4);
  ASSERT_TRUE(waitUntil([&] { return engine->player && engine->player->currentPlaybackTime() >= 0.5; }, 15000));
  sound->kill();
  waitUntil([] { return false; }, 300);
  ASSERT_TRUE(sound->restart()) << sound->error().toStdString();
  ASSERT_TRUE(waitUntil([&] { return started.size() >= 3; }, 30000)) << started.join(",").toStdString();
  EXPECT_EQ(started, (QStringList{"S1", "S2", "S3"}));
  expectEachPlayedToItsEnd(2);
  EXPECT_TRUE(engine->isPlay);
  EXPECT_TRUE(messages.isEmpty()) << messages.join(",").toStdString();
}

// ... and a story picked while the failed one waits to be opened again plays
// on the server that came back, not on the dead one's connection.
TEST_P(RealQueueTest, TheNextStoryPickedAfterTheSoundServerRestartedPlays) {
  if (GetParam().kind != SoundServer::NullSink) GTEST_SKIP() << "there is no sound server to lose";
  QList<AudioPtr> list;
  for (int i = 1; i <= 3; ++i) list << streamed(70 + i, QStringLiteral("S%1").arg(i));
  engine->loadSceneAllSongs(list, list.first(), -4);
  ASSERT_TRUE(waitUntil([&] { return engine->player && engine->player->currentPlaybackTime() >= 0.5; }, 15000));
  sound->kill();
  ASSERT_TRUE(sound->restart()) << sound->error().toStdString();
  engine->nextSong();
  ASSERT_TRUE(waitUntil([&] { return started.size() >= 3; }, 30000)) << started.join(",").toStdString();
  EXPECT_EQ(started, (QStringList{"S1", "S2", "S3"}));
  // S1 was left on purpose; S2 played to its end.
  const QList<qint64> times = playingTimes();
  ASSERT_GE(times.size(), 2);
  EXPECT_GE(times[1], qint64(kItemSeconds * 1000) - 100) << "S2 left after " << times[1] << " ms";
  EXPECT_TRUE(messages.isEmpty()) << messages.join(",").toStdString();
}

// The sound server dies while a story plays and stays away past the player's
// retry: the panel shows the story stopped (the play picture) with the
// message about the sound, never the network's; a story started meanwhile
// fails the same way. Once a server listens again the story plays on by
// itself, to its end, and the queue goes on.
TEST_P(RealQueueTest, AStoryStoppedByALostSoundServerPlaysOnOnceItIsBack) {
  if (GetParam().kind != SoundServer::NullSink) GTEST_SKIP() << "there is no sound server to lose";
  QList<AudioPtr> list;
  for (int i = 1; i <= 3; ++i) list << streamed(50 + i, QStringLiteral("S%1").arg(i));
  engine->loadSceneAllSongs(list, list.first(), -4);
  // Playing, its length shown (a loaded machine's backend may tell it late).
  ASSERT_TRUE(waitUntil(
      [&] { return engine->player && engine->player->currentPlaybackTime() >= 0.5 && engine->player->duration() > 0; },
      15000));
  sound->kill();
  ASSERT_TRUE(waitUntil([&] { return messages.contains(kSoundMessage); }, 15000)) << messages.join(",").toStdString();
  EXPECT_FALSE(engine->isPlay);
  EXPECT_EQ(engine->songPlayPanelView->playButton->imageNameForState(Button::Normal), "playPanel_btn_play.png");
  EXPECT_GT(engine->player->duration(), 0);  // the time shown stays the item's

  // A story started while the server is away.
  engine->nextSong();
  ASSERT_TRUE(waitUntil([&] { return messages.count(kSoundMessage) >= 2; }, 15000))
      << messages.join(",").toStdString();
  EXPECT_FALSE(engine->isPlay);
  waitUntil([] { return false; }, 3000);  // away well past the retry
  EXPECT_FALSE(engine->isPlay);
  EXPECT_EQ(started, (QStringList{"S1", "S2"}));

  ASSERT_TRUE(sound->restart()) << sound->error().toStdString();
  ASSERT_TRUE(waitUntil([&] { return engine->isPlay; }, 10000)) << "not playing again";
  ASSERT_TRUE(waitUntil([&] { return started.size() >= 3; }, 20000)) << started.join(",").toStdString();
  EXPECT_EQ(started, (QStringList{"S1", "S2", "S3"}));
  EXPECT_FALSE(messages.contains(kNetworkMessage)) << messages.join(",").toStdString();
  // S2 played to its end once the server was back.
  const QList<qint64> times = playingTimes();
  ASSERT_GE(times.size(), 2);
  EXPECT_GE(times[1], qint64(kItemSeconds * 1000) + 3000) << "S2 left after " << times[1] << " ms";
}

// While the sound server is away, the player looks for it (each look opens
// the item afresh, and says so in the log): after 2 s, then less and less
// often, and not at all while the app is in the background; back in the
// foreground it looks again soon. A look that finds no output asks the
// server for nothing more than the look itself.
TEST_P(RealQueueTest, ALostSoundServerIsLookedForLessOftenAndNotInTheBackground) {
  if (GetParam().kind != SoundServer::NullSink) GTEST_SKIP() << "there is no sound server to lose";
  QList<AudioPtr> list{streamed(41, QStringLiteral("S1")), streamed(42, QStringLiteral("S2"))};
  ConfigLogCapture log;
  const QString lookLine = QStringLiteral("a look at the sound output");
  engine->loadSceneAllSongs(list, list.first(), -4);
  ASSERT_TRUE(waitUntil([&] { return engine->player && engine->player->currentPlaybackTime() >= 0.5; }, 15000));
  sound->kill();
  ASSERT_TRUE(waitUntil([&] { return messages.contains(kSoundMessage); }, 15000)) << messages.join(",").toStdString();
  const int requestsAtFailure = server->requestCount();
  // When the next look was said, in ms of the test's clock; -1: none came.
  const auto nextLook = [&](int timeoutMs) {
    const int before = log.count(lookLine);
    if (!waitUntil([&] { return log.count(lookLine) > before; }, timeoutMs)) return qint64(-1);
    return clock.elapsed();
  };
  const qint64 first = nextLook(4000);
  ASSERT_GE(first, 0) << "no look at the sound output";
  const qint64 second = nextLook(7000);
  ASSERT_GE(second, 0) << "no second look";
  EXPECT_GE(second - first, 3500) << "the looks do not grow apart";

  AppLifecycle::shared()->enterBackground();
  EXPECT_LT(nextLook(4500), 0) << "looks in the background";
  AppLifecycle::shared()->enterForeground();
  EXPECT_GE(nextLook(3500), 0) << "no look back in the foreground";
  EXPECT_FALSE(engine->isPlay);
  // Each look asks once at most; the opening that failed may still ask once as it goes.
  EXPECT_LE(server->requestCount() - requestsAtFailure, log.count(lookLine) + 1) << server->paths().join(",").toStdString();
}

// The sound server dies while a story plays, and the listener pauses on the
// desktop's controls before it is back: the player stops looking for it at
// once, and when a server listens again nothing plays by itself. A tap on
// play plays the story on.
TEST_P(RealQueueTest, AStoryPausedWhileTheSoundServerIsAwayStaysPausedWhenItIsBack) {
  if (GetParam().kind != SoundServer::NullSink) GTEST_SKIP() << "there is no sound server to lose";
  QList<AudioPtr> list{streamed(43, QStringLiteral("S1")), streamed(44, QStringLiteral("S2"))};
  ConfigLogCapture log;
  engine->loadSceneAllSongs(list, list.first(), -4);
  ASSERT_TRUE(waitUntil([&] { return engine->player && engine->player->currentPlaybackTime() >= 0.5; }, 15000));
  sound->kill();
  ASSERT_TRUE(waitUntil([&] { return messages.contains(kSoundMessage); }, 15000)) << messages.join(",").toStdString();
  RemoteCommands::shared()->beginReceivingRemoteControlEvents();
  RemoteCommands::shared()->send(RemoteCommands::RemoteControlPause);
  RemoteCommands::shared()->endReceivingRemoteControlEvents();
  const int looks = log.count(QStringLiteral("a look at the sound output"));
  waitUntil([] { return false; }, 3000);
  EXPECT_EQ(log.count(QStringLiteral("a look at the sound output")), looks) << "the player still looks for the sound output";
  for (QTimer* t : engine->player->findChildren<QTimer*>())
    EXPECT_FALSE(t->isActive() && t->interval() >= 1000) << "a timer of the player runs every " << t->interval();

  ASSERT_TRUE(sound->restart()) << sound->error().toStdString();
  waitUntil([] { return false; }, 3000);
  EXPECT_FALSE(engine->isPlay);
  EXPECT_NE(engine->player->playbackState(), MoviePlayer::PlaybackStatePlaying);
  EXPECT_EQ(engine->songPlayPanelView->playButton->imageNameForState(Button::Normal), "playPanel_btn_play.png");

  const double at = engine->player->currentPlaybackTime();
  engine->playOrpause();
  ASSERT_TRUE(waitUntil([&] { return engine->player->currentPlaybackTime() > at + 0.3 || started.size() > 1; }, 10000));
  EXPECT_TRUE(engine->isPlay || started.size() > 1);
  EXPECT_EQ(started.first(), "S1");
}

// A stream whose server sends its headers and then nothing, on a busy
// machine: the item never stands still for good. The load time-out ends it
// (the alert "播放失败" / "网络状况不好"), stopped, with the
// spinner off and the play picture. (Once, for
// the family's usual setting without a sound server: the wait is half a
// minute.)
TEST_P(RealQueueTest, AStreamThatStallsAfterItsHeadersEndsItsLoad) {
  if (GetParam().kind != SoundServer::None || GetParam().family) GTEST_SKIP() << "run once, without a sound server";
  server->setMode(LoopbackFileServer::Mode::StallAfter, 0);
  server->setStallLength(120000);  // longer than the load may take
  QList<AudioPtr> list{streamed(400, QStringLiteral("S1")), streamed(401, QStringLiteral("S2"))};
  const QString timedOut = QString::fromUtf8("播放失败");
  {
    BusyCores busy(qMax(2, QThread::idealThreadCount()));
    engine->loadSceneAllSongs(list, list.first(), -4);
    ASSERT_TRUE(waitUntil([&] { return alerts.contains(timedOut) || messages.contains(kNetworkMessage); }, 90000))
        << "the load neither failed nor timed out";
    EXPECT_EQ(alerts, QStringList{timedOut}) << messages.join(",").toStdString();
  }
  EXPECT_FALSE(engine->isPlay);
  EXPECT_FALSE(engine->activty->isAnimating());
  EXPECT_EQ(engine->songPlayPanelView->playButton->imageNameForState(Button::Normal), "playPanel_btn_play.png");
  EXPECT_EQ(started, QStringList{"S1"});
  EXPECT_EQ(engine->currentSong->name, "S1");
}

// On a machine whose cores are all busy, a queue of downloaded files and
// streams: every item is heard to its end and the next one starts within
// about a second of it (the media framework may end an item at once, or
// tell its end late).
TEST_P(RealQueueTest, OnABusyMachineEveryItemStepsWithinASecondOfItsEnd) {
  constexpr double kShort = 1.5;
  constexpr int kItems = 10;
  const QByteArray audio = toneMp3(kShort);
  ASSERT_FALSE(audio.isEmpty());
  QList<AudioPtr> list;
  for (int i = 0; i < kItems; ++i) {
    SongPtr s = streamed(300 + i, QStringLiteral("S%1").arg(i + 1));
    if (i % 2 == 0) {  // downloaded
      ASSERT_TRUE(writeDownloadedFile(s->songId, audio));
      QivDBUtil::addSong(s, -1);
    }
    list << s;
  }
  server->setBody(audio);
  // Where each item stood last and when it last moved, sampled often.
  QList<double> furthest;
  QList<qint64> lastMoved;
  double lastAt = -1;
  QTimer sampler;
  sampler.setInterval(50);
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    if (!engine->player || startedAt.isEmpty()) return;
    while (furthest.size() < startedAt.size()) {
      furthest << 0;
      lastMoved << clock.elapsed();
      lastAt = -1;
    }
    const double at = engine->player->currentPlaybackTime();
    if (at != lastAt) {
      lastAt = at;
      lastMoved.last() = clock.elapsed();
      furthest.last() = qMax(furthest.last(), at);
    }
  });
  sampler.start();
  ConfigLogCapture log;
  {
    BusyCores busy(qMax(2, QThread::idealThreadCount() * 3 / 2));
    engine->loadSceneAllSongs(list, list.first(), -4);
    ASSERT_TRUE(waitUntil([&] { return started.size() > kItems; }, 120000))
        << started.join(",").toStdString() << "; asked for: " << server->paths().join(",").toStdString();
  }
  sampler.stop();
  ASSERT_GE(furthest.size(), kItems);
  // The position the engine stepped at counts as one more sample of its item.
  const QList<EndTold> ends = endsTold(log, clock);
  ASSERT_GE(ends.size(), kItems);
  for (int i = 0; i < kItems; ++i) {
    ASSERT_EQ(ends[i].name, started[i]) << "ends told out of order";
    if (ends[i].at > furthest[i]) {
      furthest[i] = ends[i].at;
      lastMoved[i] = qMax(lastMoved[i], ends[i].when);
    }
  }
  for (int i = 0; i < kItems; ++i) {
    // Heard (the tick steps once the whole seconds are equal), not ended at once.
    EXPECT_GE(furthest[i], kShort / 2) << started[i].toStdString() << " was left at " << furthest[i] << " s";
    // Before, an item the backend ended at once stood still for good.
    EXPECT_LE(startedAt[i + 1] - lastMoved[i], 3000)
        << started[i].toStdString() << " stood still " << startedAt[i + 1] - lastMoved[i] << " ms before the next";
  }
}

// Whether the test's sound server plays a stream (this process's).
static bool soundServerHasAStream() {
  QProcess pactl;
  pactl.start(QStringLiteral("pactl"), {"list", "short", "sink-inputs"});
  pactl.waitForFinished(3000);
  return !pactl.readAllStandardOutput().trimmed().isEmpty();
}

// Requests the player made for one file.
static int requestsFor(const LoopbackFileServer& server, const QString& path) {
  return int(server.paths().count(path));
}

// Short sounds whose files tell no length, sent without a length, on a busy
// machine: each ends on its own and the next starts within about a second
// of its end; no item is asked for more than 3 times, and nobody is told of
// an error.
TEST_P(RealQueueTest, ShortSoundsOfNoKnownLengthStepOnOnABusyMachine) {
  qint64 id = 500;
  for (const double seconds : {0.05, 0.15, 1.0}) {
    SCOPED_TRACE(testing::Message() << seconds << " s");
    const QByteArray audio = toneMp3(seconds, false);
    ASSERT_FALSE(audio.isEmpty());
    server->setBody(audio);
    server->setMode(LoopbackFileServer::Mode::Chunked);
    QList<AudioPtr> list;
    for (int i = 1; i <= 3; ++i) list << streamed(++id, QStringLiteral("S%1").arg(i));
    started.clear();
    startedAt.clear();
    {
      BusyCores busy(qMax(2, QThread::idealThreadCount()));
      engine->loadSceneAllSongs(list, list.first(), -4);
      ASSERT_TRUE(waitUntil([&] { return started.size() >= 3; }, 30000)) << started.join(",").toStdString();
    }
    EXPECT_EQ(started, (QStringList{"S1", "S2", "S3"}));
    // The watcher holds the main thread 400 ms at each start; the next
    // item's load on a busy machine comes on top of the step.
    for (qint64 took : playingTimes()) EXPECT_LE(took, qint64(seconds * 1000) + 400 + 3000);
    for (int i = 0; i < 2; ++i)
      EXPECT_LE(requestsFor(*server, QStringLiteral("/files/%1.mp3").arg(list[i]->songId)), 3);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(",").toStdString();
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(",").toStdString();
    engine->stop();
  }
}

// A story whose stream stalls after 5 s of its 20 (the server holds the
// connection), on a busy machine: it is never taken for an end. It waits a
// bounded time, then the network's message is shown once, the place kept,
// nothing counted toward the sleep timer, the item asked for at most 3
// times. When the data comes after a while instead, it plays on to its end.
TEST_P(RealQueueTest, AStallMidStoryIsNeverAnEndOnABusyMachine) {
  if (!GetParam().family) GTEST_SKIP() << "run in the family's locale";
  const QByteArray audio = toneMp3(20);
  ASSERT_FALSE(audio.isEmpty());
  server->setBody(audio);
  const qint64 stallAt = audio.size() / 4;  // 5 s
  server->setStallLength(120000);
  server->setMode(LoopbackFileServer::Mode::StallAt, stallAt);
  QList<AudioPtr> list{streamed(601, QStringLiteral("S1")), streamed(602, QStringLiteral("S2")),
                       streamed(603, QStringLiteral("S3"))};
  ConfigLogCapture log;
  {
    BusyCores busy(qMax(2, QThread::idealThreadCount()));
    engine->loadSceneAllSongs(list, list.first(), -4);
    engine->changeTimeQuantityWithTapIndex(2);  // 3 stories
    ASSERT_TRUE(waitUntil([&] { return messages.contains(kNetworkMessage) || started.size() > 1; }, 90000));
  }
  EXPECT_EQ(started, QStringList{"S1"});
  EXPECT_EQ(messages, QStringList{kNetworkMessage});
  EXPECT_TRUE(alerts.isEmpty()) << alerts.join(",").toStdString();
  EXPECT_FALSE(engine->isPlay);
  EXPECT_GE(engine->player->currentPlaybackTime(), 3.5);  // its place, kept
  EXPECT_LE(engine->player->currentPlaybackTime(), 6.5);
  EXPECT_EQ(engine->statPlayNum, 1);
  // The player opened nothing again (the backend's source retries by
  // itself, once its read timed out).
  EXPECT_FALSE(log.lines().join('\n').contains(QStringLiteral("opening the item again")));
  EXPECT_LE(requestsFor(*server, "/files/601.mp3"), 4) << server->paths().join(",").toStdString();

  // The data comes after a pause of 6 s: the story plays on to its end.
  engine->stop();
  messages.clear();
  started.clear();
  startedAt.clear();
  server->setStallLength(6000);
  server->setMode(LoopbackFileServer::Mode::StallAt, stallAt, 2);
  QList<AudioPtr> again{streamed(611, QStringLiteral("T1")), streamed(612, QStringLiteral("T2"))};
  engine->changeTimeQuantityWithTapIndex(0);
  {
    BusyCores busy(qMax(2, QThread::idealThreadCount()));
    engine->loadSceneAllSongs(again, again.first(), -4);
    ASSERT_TRUE(waitUntil([&] { return started.size() > 1 || !messages.isEmpty(); }, 90000));
  }
  EXPECT_EQ(started, (QStringList{"T1", "T2"}));
  EXPECT_TRUE(messages.isEmpty()) << messages.join(",").toStdString();
  const QList<qint64> times = playingTimes();
  ASSERT_FALSE(times.isEmpty());
  EXPECT_GE(times[0], 20000) << "T1 left after " << times[0] << " ms";
}

// A story whose server announces its whole length and closes the connection
// after 35 % of it (7 s of 20), also when asked for the rest: the 7 s that
// came are heard, then the network's message once; the queue does not step
// on, and the server is asked 3 times at most (before, nothing was heard and
// the backend's source and the player's reopenings asked it 20 times).
TEST_P(RealQueueTest, AnEarlyCloseIsOneErrorOnABusyMachine) {
  if (!GetParam().family) GTEST_SKIP() << "run in the family's locale";
  const QByteArray audio = toneMp3(20);
  ASSERT_FALSE(audio.isEmpty());
  server->setBody(audio);
  server->setMode(LoopbackFileServer::Mode::CloseAt, audio.size() * 35 / 100);
  QList<AudioPtr> list{streamed(621, QStringLiteral("S1")), streamed(622, QStringLiteral("S2"))};
  double heard = 0;
  const auto ended = [&] {
    if (engine->player && engine->currentSong && engine->currentSong->name == "S1")
      heard = qMax(heard, engine->player->currentPlaybackTime());
    return !messages.isEmpty() || started.size() > 1;
  };
  {
    BusyCores busy(qMax(2, QThread::idealThreadCount()));
    engine->loadSceneAllSongs(list, list.first(), -4);
    ASSERT_TRUE(waitUntil(ended, 60000));
  }
  waitUntil([&] { return messages.size() > 1 || started.size() > 1; }, 3000);  // more would show here
  EXPECT_EQ(messages, QStringList{kNetworkMessage});
  EXPECT_EQ(started, QStringList{"S1"});
  EXPECT_FALSE(engine->isPlay);
  EXPECT_GE(heard, 6.0) << "what came (7 s) was not heard";
  EXPECT_LE(requestsFor(*server, "/files/621.mp3"), 3) << server->paths().join(",").toStdString();
}

// The sound server is away when a story starts to load and comes back
// 3.8 s later: within a few seconds the story sounds again (the server has
// its stream), or the sound's message is shown and it plays on.
TEST_P(RealQueueTest, ASoundServerBackDuringALoadBringsTheSoundBack) {
  if (GetParam().kind != SoundServer::NullSink) GTEST_SKIP() << "there is no sound server to lose";
  const QByteArray audio = toneMp3(20);
  ASSERT_FALSE(audio.isEmpty());
  server->setBody(audio);
  QList<AudioPtr> list{streamed(631, QStringLiteral("S1")), streamed(632, QStringLiteral("S2"))};
  engine->loadSceneAllSongs(list, list.first(), -4);
  ASSERT_TRUE(waitUntil([&] { return engine->player && engine->player->currentPlaybackTime() >= 0.5; }, 15000));
  sound->kill();
  engine->nextSong();
  waitUntil([] { return false; }, 3800);
  ASSERT_TRUE(sound->restart()) << sound->error().toStdString();
  const auto sounding = soundServerHasAStream;
  ASSERT_TRUE(waitUntil([&] { return (sounding() && engine->isPlay) || messages.contains(kSoundMessage); }, 10000))
      << "silent: " << messages.join(",").toStdString();
  ASSERT_TRUE(waitUntil([&] { return engine->isPlay && sounding(); }, 15000)) << messages.join(",").toStdString();
  const double at = engine->player->currentPlaybackTime();
  ASSERT_TRUE(waitUntil([&] { return engine->player->currentPlaybackTime() > at + 1; }, 10000));
  EXPECT_EQ(engine->currentSong->name, "S2");
  EXPECT_FALSE(messages.contains(kNetworkMessage));
}

// The listener moves a 20 s story to 8 s as it starts, and the sound
// server restarts while it plays there: the item sounds again on the new
// server, opened again where it stood (or, when the media framework saw the
// outputs change first, with its output moved to the new server). Its place
// never reads less than where it was put (its first opening does not start
// from the beginning either), and it plays on to its end.
TEST_P(RealQueueTest, AnItemOpenedAgainKeepsThePlaceItWasPutAt) {
  if (GetParam().kind != SoundServer::NullSink) GTEST_SKIP() << "there is no sound server to lose";
  const QByteArray audio = toneMp3(20);
  ASSERT_FALSE(audio.isEmpty());
  server->setBody(audio);
  QList<AudioPtr> list{streamed(641, QStringLiteral("S1")), streamed(642, QStringLiteral("S2"))};
  ConfigLogCapture log;
  engine->loadSceneAllSongs(list, list.first(), -4);
  ASSERT_TRUE(engine->player);
  engine->player->setCurrentPlaybackTime(8.0);
  double lowest = 1e9;
  const auto sample = [&] {
    const double at = engine->player->currentPlaybackTime();
    if (engine->currentSong && engine->currentSong->name == "S1") lowest = qMin(lowest, at);
    return at;
  };
  ASSERT_TRUE(waitUntil([&] { return sample() >= 8.3 && engine->isPlay; }, 15000))
      << "at " << engine->player->currentPlaybackTime();
  sound->kill();
  waitUntil([&] { return sample() < 0; }, 300);
  ASSERT_TRUE(sound->restart()) << sound->error().toStdString();
  ASSERT_TRUE(waitUntil(
      [&] {
        return sample() >= 10.0 && engine->isPlay &&
               (log.contains(QStringLiteral("opening the item again")) || soundServerHasAStream());
      },
      30000))
      << "at " << engine->player->currentPlaybackTime() << ", " << messages.join(",").toStdString();
  EXPECT_TRUE(soundServerHasAStream()) << "silent on the new server";
  EXPECT_GE(lowest, 7.9) << log.lines().join('\n').toStdString();
  ASSERT_TRUE(waitUntil([&] { return started.size() >= 2; }, 30000)) << started.join(",").toStdString();
  EXPECT_EQ(started, (QStringList{"S1", "S2"}));
  EXPECT_FALSE(messages.contains(kNetworkMessage)) << messages.join(",").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sound, RealQueueTest,
                         ::testing::Values(SoundSetting{SoundServer::NullSink, false},
                                           SoundSetting{SoundServer::None, false},
                                           SoundSetting{SoundServer::NullSink, true},
                                           SoundSetting{SoundServer::None, true}),
                         [](const ::testing::TestParamInfo<SoundSetting>& info) {
                           return std::string(SoundServer::name(info.param.kind)) +
                                  (info.param.family ? "_zh_CN" : "");
                         });
