/*
 * Runs the built app as a child process on a private D-Bus session bus and steers it with
 * playerctl, so neither the desktop's own bus nor a running player is involved. The bus comes up
 * first because its printed address goes into the environment of both the app and every playerctl
 * call. Changes that reach the bus with a delay are polled with a time limit.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "MediaTestSupport.h"
#include "TestHome.h"

namespace {

// playerctl against the bus the app runs on; answers its trimmed output.
QString playerctl(const QByteArray& busAddress, const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromLatin1(busAddress));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral("playerctl"), QStringList{"--player=wenlo"} + args);
  // Also taken when playerctl can't be started. The text equals none of the expected answers, so a
  // polling caller simply asks again.
  if (!p.waitForFinished(5000)) return QStringLiteral("<timeout>");
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

}  // namespace

// "wenlo --play FILE FILE" plays at once, and a desktop player sees it over
// MPRIS: its metadata, play-pause and next.
TEST(PlayOption, DesktopPlayerSeesAndDrivesTheApp) {
  const QString app = QStringLiteral(WENLO_BUILD_DIR) + "/wenlo";
  const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
  if (!QFileInfo::exists(app) || daemon.isEmpty() || QStandardPaths::findExecutable("playerctl").isEmpty())
    GTEST_SKIP() << "needs the app, dbus-daemon and playerctl";
  QTemporaryDir dir;
  const QString one = writeToneWav(dir.filePath("first-story.wav"), 20.0);
  const QString two = writeToneWav(dir.filePath("second-story.wav"), 20.0);

  QProcess bus;
  // Without forking, the daemon stays this QProcess's child, so terminate() at the end reaches it;
  // its address comes on standard output.
  bus.start(daemon, {"--session", "--nofork", "--print-address=1"});
  ASSERT_TRUE(bus.waitForStarted(3000));
  // Buffered output is checked first, since waitForReadyRead only answers to new data and the
  // address may already be there.
  ASSERT_TRUE(waitUntil([&] { return bus.canReadLine() || bus.waitForReadyRead(50); }, 5000));
  const QByteArray address = bus.readLine().trimmed();

  QProcess wenlo;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromLatin1(address));
  env.insert("WENLO_HOME", dir.filePath("home"));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  wenlo.setProcessEnvironment(env);
  // Errors and normal output share one channel, so the failure message below can show the tail of
  // both.
  wenlo.setProcessChannelMode(QProcess::MergedChannels);
  wenlo.start(app, {"--api", "http://127.0.0.1:9/api.php", "--play", one, two});
  ASSERT_TRUE(wenlo.waitForStarted(5000));

  EXPECT_TRUE(waitUntil([&] { return playerctl(address, {"status"}) == "Playing"; }, 15000))
      << wenlo.readAll().right(2000).toStdString();
  EXPECT_EQ(playerctl(address, {"metadata", "xesam:title"}), "first-story");
  // MPRIS gives lengths in microseconds: 20 s is 20000000. The length is polled because it may
  // become known later than the title.
  EXPECT_TRUE(waitUntil([&] { return playerctl(address, {"metadata", "mpris:length"}) == "20000000"; }, 5000));
  playerctl(address, {"play-pause"});
  EXPECT_TRUE(waitUntil([&] { return playerctl(address, {"status"}) == "Paused"; }, 5000));
  playerctl(address, {"play-pause"});
  EXPECT_TRUE(waitUntil([&] { return playerctl(address, {"status"}) == "Playing"; }, 5000));
  playerctl(address, {"next"});
  EXPECT_TRUE(waitUntil([&] { return playerctl(address, {"metadata", "xesam:title"}) == "second-story"; }, 5000));
  EXPECT_EQ(playerctl(address, {"status"}), "Playing");

  // The app goes before the bus, so it still has its connection while it shuts down.
  wenlo.terminate();
  if (!wenlo.waitForFinished(10000)) wenlo.kill();
  bus.terminate();
  bus.waitForFinished(3000);
}
