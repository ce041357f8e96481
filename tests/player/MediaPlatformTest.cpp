/*
 * Tries playback, sound routes and desktop media controls against real surroundings: generated
 * sound files, a local stream server, a private message bus and a process without the multimedia
 * library. The playback tests hang a log on the player's signals before giving it content, start
 * it, and wait until a count or a state shows. Several wait a little longer after the end, so that
 * a repeated report would be counted. Other tests feed tables to static mapping functions. The
 * audio session, remote commands and now-playing centre are shared instances, so what one test
 * leaves in them carries over to the next in the same process.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QTemporaryDir>

#include "FamilyLocale.h"
#include "MediaTestSupport.h"
#include "TestHome.h"
#include "WithoutOwnLibrary.h"
#include "platform/camera/FrameSource.h"
#include "platform/media/AudioSession.h"
#include "platform/media/MoviePlayer.h"
#include "platform/media/MultimediaLibrary.h"
#include "platform/media/NowPlayingCenter.h"
#include "platform/multimedia/QtMoviePlayer.h"
#include "platform/media/RemoteCommands.h"

namespace {

// Counts a player's signals and keeps the last finish reason and code. The reason starts at -1
// because 0 is a real one (played to the end), so an item that never finished cannot pass for one
// that did.
struct PlayerLog {
  int prepared = 0, mediaTypes = 0, finished = 0, reason = -1, errorCode = 0;
  QList<int> states, loadStates;
  void watch(MoviePlayer* p) {
    QObject::connect(p, &MoviePlayer::preparedToPlayDidChange, [this] { ++prepared; });
    QObject::connect(p, &MoviePlayer::mediaTypesAvailable, [this] { ++mediaTypes; });
    // The state is read while the signal is handled, so the list is a history of states and keeps
    // short ones that a test would miss by asking later.
    QObject::connect(p, &MoviePlayer::playbackStateDidChange, [this, p] { states << p->playbackState(); });
    QObject::connect(p, &MoviePlayer::loadStateDidChange, [this, p] { loadStates << p->loadState(); });
    QObject::connect(p, &MoviePlayer::playbackDidFinish, [this](int r, int code, const QString&) {
      ++finished;
      reason = r;
      errorCode = code;
    });
  }
};

}  // namespace

// A real file through QMediaPlayer: readiness once, the end once with reason
// 0, and the time at the end equal to the duration.
TEST(QtMoviePlayer, PlaysAGeneratedFileToItsEndOnce) {
  QTemporaryDir dir;
  const QString wav = writeToneWav(dir.filePath("tone.wav"), 1.0);
  ASSERT_FALSE(wav.isEmpty());
  std::unique_ptr<MoviePlayer> player(MoviePlayer::create());
  PlayerLog log;
  log.watch(player.get());
  player->setContentURL(QUrl::fromLocalFile(wav));
  player->prepareToPlay();
  // Duration and load state are read only after this signal, when the item's length is known.
  ASSERT_TRUE(waitUntil([&] { return log.mediaTypes == 1; }, 5000));
  EXPECT_TRUE(player->isPreparedToPlay());
  EXPECT_NEAR(player->duration(), 1.0, 0.05);
  EXPECT_EQ(player->loadState(), MoviePlayer::LoadStatePlayable | MoviePlayer::LoadStatePlaythroughOK);
  // A local file is there in full, so the playable part equals the whole length.
  EXPECT_DOUBLE_EQ(player->playableDuration(), player->duration());
  EXPECT_EQ(player->playbackState(), MoviePlayer::PlaybackStateStopped);  // no autoplay

  player->play();
  ASSERT_TRUE(waitUntil([&] { return log.finished > 0; }, 8000));
  waitUntil([] { return false; }, 300);  // late reports would show here
  EXPECT_EQ(log.finished, 1);
  EXPECT_EQ(log.reason, MoviePlayer::FinishReasonPlaybackEnded);
  EXPECT_EQ(log.prepared, 1);
  EXPECT_EQ(log.mediaTypes, 1);
  EXPECT_TRUE(log.states.contains(MoviePlayer::PlaybackStatePlaying));
  EXPECT_EQ(player->playbackState(), MoviePlayer::PlaybackStateStopped);
  // The time stays at the end after the item finishes; it does not fall back to zero although the
  // state is Stopped.
  EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), player->duration());
}

// Replacing the content mid-item reports nothing more of the old item; the
// new one is prepared anew and can start at a position.
TEST(QtMoviePlayer, ReplacedContentForgetsTheOldItem) {
  QTemporaryDir dir;
  const QString a = writeToneWav(dir.filePath("a.wav"), 1.0);
  const QString b = writeToneWav(dir.filePath("b.wav"), 1.0);
  std::unique_ptr<MoviePlayer> player(MoviePlayer::create());
  PlayerLog log;
  log.watch(player.get());
  player->setContentURL(QUrl::fromLocalFile(a));
  player->play();
  // Both conditions are needed so that the swap below hits an item which is ready and really
  // playing.
  ASSERT_TRUE(waitUntil([&] {
    return log.mediaTypes == 1 && player->playbackState() == MoviePlayer::PlaybackStatePlaying;
  }, 5000));
  player->setContentURL(QUrl::fromLocalFile(b));
  // Checked straight after the call, with no event loop run between, so the old item's values must
  // be cleared inside setContentURL itself.
  EXPECT_EQ(player->duration(), 0);
  EXPECT_EQ(player->loadState(), MoviePlayer::LoadStateUnknown);
  EXPECT_FALSE(player->isPreparedToPlay());
  // Given after the new content and before play, so the second tone of one second starts at its
  // middle.
  player->setInitialPlaybackTime(0.5);
  player->play();
  ASSERT_TRUE(waitUntil([&] { return log.finished > 0; }, 8000));
  waitUntil([] { return false; }, 300);
  EXPECT_EQ(log.finished, 1);
  // Preparation is counted once per item, hence 2, while the replaced item adds nothing to the
  // finish count.
  EXPECT_EQ(log.prepared, 2);
  EXPECT_EQ(log.mediaTypes, 2);
}

TEST(QtMoviePlayer, MissingFileEndsWithAnError) {
  QTemporaryDir dir;
  std::unique_ptr<MoviePlayer> player(MoviePlayer::create());
  PlayerLog log;
  log.watch(player.get());
  player->setContentURL(QUrl::fromLocalFile(dir.filePath("absent.mp3")));
  player->play();
  ASSERT_TRUE(waitUntil([&] { return log.finished > 0; }, 5000));
  EXPECT_EQ(log.reason, MoviePlayer::FinishReasonPlaybackError);
  // Only a non-zero code is asked for here, not a particular one.
  EXPECT_NE(log.errorCode, 0);
  // An item that fails to load must not announce itself as ready first.
  EXPECT_EQ(log.mediaTypes, 0);
}

// A broken installation without the media framework's library: an item asked
// to play ends at once with an error (the app says it cannot play it) instead
// of being waited for, and there is no camera. Run in a fresh process: the
// library is looked for once per process.
TEST(MediaLibraryDeathTest, WithoutTheLibraryAnItemEndsWithAnErrorAndThereIsNoCamera) {
  QTemporaryDir dir;
  const QString wav = writeToneWav(dir.filePath("tone.wav"), 1.0);
  ASSERT_FALSE(wav.isEmpty());
  // The outcome is packed into one line of text, since the parent process cannot look at the
  // child's variables. The last argument is that line as it has to read.
  expectWithoutOwnLibrary(
      "WENLO_MULTIMEDIA_LIBRARY",
      [&] {
        std::unique_ptr<MoviePlayer> player(MoviePlayer::create());
        PlayerLog log;
        log.watch(player.get());
        player->setContentURL(QUrl::fromLocalFile(wav));
        player->play();
        const bool ended = waitUntil([&] { return log.finished > 0; }, 3000);
        // Leaves time for a second finish report, so that "times 1" really means once.
        QTest::qWait(100);
        return QString::asprintf("ended %d, times %d, reason %d, code %d, camera %d, media loaded %d", ended,
                                 log.finished, log.reason, log.errorCode, int(CameraFrameSource::isCameraAvailable()),
                                 int(MultimediaLibrary::isLoaded()))
            .toStdString();
      },
      "ended 1, times 1, reason 1, code -1016, camera 0, media loaded 0");
}

// The sound output's failures are known in the language the backend writes
// them in: in English, and in the family's Chinese (as its catalogues give
// them); a source's failure never reads as the sound output's.
TEST(QtMoviePlayer, SoundOutputFailuresAreKnownInTheFamilysLanguage) {
  struct Case { const char* text; bool output; };
  // The wording is close on purpose: "Failed to connect: ..." belongs to the sound output, "Could
  // not connect to server" to the stream's source.
  const Case english[] = {
      {"Could not open audio device for playback.", true},
      {"Could not open audio device for playback. Device is being used by another application.", true},
      {"Failed to connect: Connection refused", true},
      {"pa_stream_writable_size() failed: Connection terminated", true},
      {"Could not connect to server", false},
      {"Not Found", false},
  };
  const Case chinese[] = {
      {"无法打开音频设备播放。", true},                                      // the sound card's sink
      {"无法打开音频设备用于回放。目前有另一个程序正在使用该设备。", true},  // ... busy
      {"输出到音频设备错误。设备已断开连接。", true},                        // ... gone
      {"无法打开音频设备播放音频。", true},                                  // OSS
      {"Failed to connect: 拒绝连接", true},                                 // the sound server's
      {"pa_stream_writable_size() failed: 连接终止", true},
      {"无法连接至服务器", false},  // the stream's source
      {"Not Found", false},
  };
  // The English rows run before the locale is switched, so they are matched under the locale the
  // process already had.
  for (const Case& c : english)
    EXPECT_EQ(QtMoviePlayer::isSoundOutputFailure(QString::fromUtf8(c.text)), c.output) << c.text;
  // Lives to the end of the test. If the next check leaves the test early, its destructor still
  // brings the earlier locale back.
  FamilyLocale family;
  // Stops here with the name of what is missing; otherwise each failing Chinese row would look
  // like a fault of the matching.
  ASSERT_TRUE(family.error().isEmpty()) << family.error().toStdString();
  for (const Case& c : chinese)
    EXPECT_EQ(QtMoviePlayer::isSoundOutputFailure(QString::fromUtf8(c.text)), c.output) << c.text;
}

// A stall never reads as "stalled and not playable" (4): before the item was
// playable it is still loading, afterwards it is playable and stalled.
TEST(QtMoviePlayer, LoadStatesOfTheMediaStatuses) {
  // The expected value depends on three inputs: the new status, whether the item was ever
  // playable, and the current load state. A loading status keeps the current state, as the first
  // and last rows show, and a stall before the item was playable leaves it unknown.
  struct Case { QMediaPlayer::MediaStatus status; bool everPlayable; int current; int expected; };
  const int unknown = MoviePlayer::LoadStateUnknown, playable = MoviePlayer::LoadStatePlayable;
  const int ok = MoviePlayer::LoadStatePlayable | MoviePlayer::LoadStatePlaythroughOK;
  const int stalled = MoviePlayer::LoadStatePlayable | MoviePlayer::LoadStateStalled;
  const Case cases[] = {
      {QMediaPlayer::LoadingMedia, false, unknown, unknown},
      {QMediaPlayer::LoadedMedia, false, unknown, ok},
      {QMediaPlayer::BufferingMedia, true, ok, playable},
      {QMediaPlayer::BufferedMedia, true, playable, ok},
      {QMediaPlayer::StalledMedia, false, unknown, unknown},
      {QMediaPlayer::StalledMedia, true, ok, stalled},
      {QMediaPlayer::EndOfMedia, true, ok, ok},
      {QMediaPlayer::LoadingMedia, true, stalled, stalled},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QtMoviePlayer::loadStateForStatus(c.status, c.everPlayable, c.current), c.expected)
        << "status " << c.status << " everPlayable " << c.everPlayable;
    // Forbids the stalled flag on its own; stalled joined with playable is a different value and
    // passes.
    EXPECT_NE(QtMoviePlayer::loadStateForStatus(c.status, c.everPlayable, c.current), MoviePlayer::LoadStateStalled);
  }
}

TEST(AudioSession, RouteChangeReasonsAndVolume) {
  using S = AudioSession;
  // The arguments are the outputs before, the outputs after and the one in use. A new output
  // counts as a new device. Losing the headset in use is an old device gone, but losing an unused
  // hdmi output is just a changed configuration.
  EXPECT_EQ(S::reasonForChange({"speaker"}, {"speaker", "headset"}, "speaker"), S::RouteChangeReasonNewDeviceAvailable);
  EXPECT_EQ(S::reasonForChange({"speaker", "headset"}, {"speaker"}, "headset"), S::RouteChangeReasonOldDeviceUnavailable);
  EXPECT_EQ(S::reasonForChange({"speaker", "hdmi"}, {"speaker"}, "speaker"), S::RouteChangeReasonRouteConfigurationChange);
  EXPECT_EQ(S::reasonForChange({}, {"speaker"}, ""), S::RouteChangeReasonNewDeviceAvailable);

  AudioSession* session = AudioSession::sharedInstance();
  QList<int> reasons;
  // Ends the connection with this test. The session is shared and lives on, and a later report
  // would otherwise write to a list that is gone.
  QObject guard;
  QObject::connect(session, &AudioSession::routeChanged, &guard, [&](int r) { reasons << r; });
  session->setActive(false);
  session->reportRouteChange(S::RouteChangeReasonNewDeviceAvailable);
  EXPECT_TRUE(reasons.isEmpty());  // an inactive session hears nothing
  session->setActive(true);
  session->reportRouteChange(S::RouteChangeReasonOldDeviceUnavailable);
  // The single entry also shows that the report made while inactive was dropped, not kept for
  // later.
  EXPECT_EQ(reasons, QList<int>{2});

  // The volume is held within 0 to 1: 1.7 becomes 1 and -0.2 becomes 0, while 0.4 is kept as it
  // is.
  session->setOutputVolume(1.7f);
  EXPECT_FLOAT_EQ(session->outputVolume(), 1.0f);
  session->setOutputVolume(-0.2f);
  EXPECT_FLOAT_EQ(session->outputVolume(), 0.0f);
  session->setOutputVolume(0.4f);
  EXPECT_FLOAT_EQ(session->outputVolume(), 0.4f);
  // Back to full volume, because later users of the shared session would find 0.4.
  session->setOutputVolume(1.0f);
}

// Without a session bus the media controls are quietly off.
TEST(Mpris, NoSessionBusMeansQuietlyOff) {
  const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  // No bus listens at this path. It has to be set before the remote begins, which is when the
  // connection is tried.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/wenlo-bus");
  RemoteCommands* remote = RemoteCommands::shared();
  remote->beginReceivingRemoteControlEvents();
  EXPECT_FALSE(remote->isPublished());
  // With nothing published, new playing information must simply be accepted.
  NowPlayingCenter::defaultCenter()->setNowPlayingInfo({{NowPlayingCenter::AlbumTitle, "x"}});
  // The end call has to be harmless after a begin that published nothing.
  remote->endReceivingRemoteControlEvents();
  qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

// On a private session bus a desktop player sees what plays and its commands
// reach the application.
TEST(Mpris, DesktopPlayerSeesMetadataAndSendsCommands) {
  const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
  if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
  QProcess bus;
  // Without forking, the daemon stays this process's child and can be terminated below. Its
  // address is printed on standard output, where it is read.
  bus.start(daemon, {"--session", "--nofork", "--print-address=1"});
  ASSERT_TRUE(bus.waitForStarted(3000));
  // Waits for a complete line, since part of an address would be useless. The short wait inside
  // the condition lets the process output come in.
  ASSERT_TRUE(waitUntil([&] { return bus.canReadLine() || bus.waitForReadyRead(50); }, 5000));
  const QByteArray address = bus.readLine().trimmed();
  ASSERT_FALSE(address.isEmpty());
  const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  qputenv("DBUS_SESSION_BUS_ADDRESS", address);

  RemoteCommands* remote = RemoteCommands::shared();
  QList<int> events;
  QObject guard;
  QObject::connect(remote, &RemoteCommands::remoteControlReceived, &guard, [&](int e) { events << e; });
  // Begun only now, so that it connects to the private bus set above.
  remote->beginReceivingRemoteControlEvents();
  ASSERT_TRUE(remote->isPublished());

  NowPlayingCenter* center = NowPlayingCenter::defaultCenter();
  center->setNowPlayingInfo({{NowPlayingCenter::AlbumTitle, QString::fromUtf8("小兔子乖乖")},
                             {NowPlayingCenter::Artist, QString::fromUtf8("讲述人")},
                             {NowPlayingCenter::PlaybackDuration, 125},
                             {NowPlayingCenter::ElapsedPlaybackTime, 65},
                             {NowPlayingCenter::PlaybackRate, 1}});
  center->setStatus(NowPlayingCenter::StatusPaused);

  // A second connection of its own, so the calls travel over the bus as those of another program
  // would.
  QDBusConnection client = QDBusConnection::connectToBus(QString::fromLatin1(address), "mpris-test-client");
  ASSERT_TRUE(client.isConnected());
  const QString service = remote->serviceName();
  auto get = [&](const QString& property) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, "/org/mpris/MediaPlayer2",
                                                    "org.freedesktop.DBus.Properties", "Get");
    m << QString("org.mpris.MediaPlayer2.Player") << property;
    // The service answers from this same thread. A blocking call would keep it from ever
    // answering, so the call is asynchronous and the events are run while waiting.
    QDBusPendingCall call = client.asyncCall(m);
    waitUntil([&] { return call.isFinished(); }, 3000);
    QDBusPendingReply<QDBusVariant> reply = call;
    // A failed or late reply becomes an empty value, which then fails the comparison at the
    // caller.
    return reply.isValid() ? reply.value().variant() : QVariant();
  };
  EXPECT_EQ(get("PlaybackStatus").toString(), "Paused");
  // The bus counts time in microseconds, so 65 seconds are 65000000.
  EXPECT_EQ(get("Position").toLongLong(), 65LL * 1000000);
  // The map arrives still packed in its bus form and has to be streamed out before its keys can be
  // read.
  const QDBusArgument arg = get("Metadata").value<QDBusArgument>();
  QVariantMap meta;
  arg >> meta;
  // The desktop's title is filled from the album title given above.
  EXPECT_EQ(meta.value("xesam:title").toString(), QString::fromUtf8("小兔子乖乖"));
  EXPECT_EQ(meta.value("mpris:length").toLongLong(), 125LL * 1000000);

  for (const char* method : {"PlayPause", "Next", "Previous", "Play", "Pause"}) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, "/org/mpris/MediaPlayer2",
                                                    "org.mpris.MediaPlayer2.Player", method);
    QDBusPendingCall call = client.asyncCall(m);
    // Waiting for each answer before the next call keeps the events in the order sent: PlayPause
    // gives 103, Next 104, Previous 105, Play 100 and Pause 101.
    waitUntil([&] { return call.isFinished(); }, 3000);
  }
  EXPECT_EQ(events, (QList<int>{103, 104, 105, 100, 101}));

  // The service leaves while the daemon still runs, and the shared centre is emptied so that no
  // later test sees this song.
  remote->endReceivingRemoteControlEvents();
  center->setNowPlayingInfo({});
  center->setStatus(NowPlayingCenter::StatusStopped);
  QDBusConnection::disconnectFromBus("mpris-test-client");
  qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
  bus.terminate();
  bus.waitForFinished(3000);
}

// A stream whose server stops sending for a while: the hiccup never reads
// as "stalled and not playable", and the item still ends once.
TEST(QtMoviePlayer, StreamWithAHiccupPlaysOnAndEndsOnce) {
  QTemporaryDir dir;
  const QString wav = writeToneWav(dir.filePath("tone.wav"), 2.0);
  QFile f(wav);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray data = f.readAll();
  QTcpServer server;
  // Port 0 lets the system choose a free port; the URL below asks the server which one it got.
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  QList<QTcpSocket*> sockets;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    // One signal may stand for several waiting connections, so all of them are taken.
    while (QTcpSocket* s = server.nextPendingConnection()) {
      sockets << s;
      QObject::connect(s, &QTcpSocket::readyRead, s, [s, &data] {
        // Answers once per socket, after the blank line that ends the request head. More data may
        // arrive on the same socket and must not start a second answer.
        if (!s->readAll().contains("\r\n\r\n") || s->property("answered").toBool()) return;
        s->setProperty("answered", true);
        // The full length is announced though only a third is sent at first, so the player knows
        // that more is to come and does not take the pause for the end.
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: " +
                          QByteArray::number(data.size()) + "\r\nConnection: close\r\n\r\n";
        // A third of two seconds is about 0.67 seconds of sound, less than the pause of one
        // second, so the sound sent so far is shorter than the wait.
        s->write(head + data.left(data.size() / 3));
        // The rest after a pause of a second.
        QTimer::singleShot(1000, s, [s, &data] {
          s->write(data.mid(data.size() / 3));
          // Closes only after the bytes still waiting have been written.
          s->disconnectFromHost();
        });
      });
    }
  });
  std::unique_ptr<MoviePlayer> player(MoviePlayer::create());
  PlayerLog log;
  log.watch(player.get());
  player->setContentURL(QUrl(QStringLiteral("http://127.0.0.1:%1/tone.wav").arg(server.serverPort())));
  player->play();
  ASSERT_TRUE(waitUntil([&] { return log.finished > 0; }, 10000));
  waitUntil([] { return false; }, 300);
  EXPECT_EQ(log.finished, 1);
  EXPECT_EQ(log.reason, MoviePlayer::FinishReasonPlaybackEnded);
  // Only the bare stalled value is ruled out; a stall reported together with playable is allowed.
  EXPECT_FALSE(log.loadStates.contains(MoviePlayer::LoadStateStalled));
  // Going on after the pause must not announce the item as ready a second time.
  EXPECT_EQ(log.mediaTypes, 1);
}
