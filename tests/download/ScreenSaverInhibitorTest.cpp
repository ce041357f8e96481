/*
 * Drives the inhibitor against a fake screen-saver service on a message bus started for the test,
 * then against a dead address and a bus without the service. The fake answers in a thread of its
 * own, so the tests read its atomic counters and wait for changes. The bus address is set before
 * the idle timer is switched, and the timer is switched off again before the address changes.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "FakeScreenSaver.h"
#include "TestHome.h"
#include "platform/ScreenSaverInhibitor.h"

namespace {

// A private message bus with the fake screen saver on it, served from a
// thread of its own so that the inhibitor's blocking calls get answered.
class PrivateBus {
 public:
  // The daemon prints its address as its first output line, so the start waits for output before
  // reading. The saver moves to its thread before it is registered, so calls are served there from
  // the first one.
  bool start() {
    const QString exe = QStandardPaths::findExecutable("dbus-daemon");
    if (exe.isEmpty()) return false;
    daemon_.start(exe, {"--session", "--nofork", "--print-address=1"});
    if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) return false;
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    QDBusConnection conn = QDBusConnection::connectToBus(address_, "fake-screensaver");
    if (!conn.isConnected()) return false;
    thread_.start();
    saver_->moveToThread(&thread_);
    return conn.registerService("org.freedesktop.ScreenSaver") &&
           conn.registerObject("/org/freedesktop/ScreenSaver", saver_,
                               QDBusConnection::ExportAllSlots);
  }
  // The saver is deleted inside its own thread, and the call blocks so that this is done before
  // quit() ends that thread's loop. If start() gave up early, the thread never ran and a blocking
  // call would wait forever.
  ~PrivateBus() {
    QDBusConnection::disconnectFromBus("fake-screensaver");
    FakeScreenSaver* saver = saver_;
    if (thread_.isRunning())
      QMetaObject::invokeMethod(saver, [saver] { delete saver; }, Qt::BlockingQueuedConnection);
    else
      delete saver;
    thread_.quit();
    thread_.wait();
    daemon_.kill();
    daemon_.waitForFinished(3000);
  }
  QString address() const { return address_; }
  FakeScreenSaver& saver() { return *saver_; }

 private:
  QProcess daemon_;
  QString address_;
  QThread thread_;
  // Has no parent, because Qt refuses to move an object with a parent to another thread.
  FakeScreenSaver* saver_ = new FakeScreenSaver;
};

}  // namespace

TEST(ScreenSaverInhibitor, HoldsOneInhibitionWhileTheIdleTimerIsOff) {
  PrivateBus bus;
  if (!bus.start()) GTEST_SKIP() << "no dbus-daemon on this machine";
  ScreenSaverInhibitor::useBusAddress(bus.address());
  auto& inhibitor = ScreenSaverInhibitor::shared();
  FakeScreenSaver& saver = bus.saver();

  inhibitor.setIdleTimerDisabled(true);
  inhibitor.setIdleTimerDisabled(true);
  ASSERT_TRUE(waitUntil([&] { return inhibitor.isInhibiting(); }, 3000));
  EXPECT_EQ(saver.inhibits.load(), 1);
  // The fake's first cookie is 40 + 1 = 41.
  EXPECT_NE(saver.held.load(), 0u);
  EXPECT_EQ(saver.lastApp(), QCoreApplication::applicationName());

  // Off and on again in one turn of the loop costs no call.
  inhibitor.setIdleTimerDisabled(false);
  inhibitor.setIdleTimerDisabled(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(saver.inhibits.load(), 1);
  EXPECT_EQ(saver.uninhibits.load(), 0);

  inhibitor.setIdleTimerDisabled(false);
  ASSERT_TRUE(waitUntil([&] { return !inhibitor.isInhibiting(); }, 3000));
  // The fake counts in its own thread, so its count may lag behind isInhibiting().
  ASSERT_TRUE(waitUntil([&] { return saver.uninhibits.load() == 1; }, 3000));
  EXPECT_EQ(saver.held.load(), 0u) << "the same cookie is released";

  ScreenSaverInhibitor::useBusAddress(QString());
}

TEST(ScreenSaverInhibitor, IsQuietlyOffWithoutABusOrService) {
  auto& inhibitor = ScreenSaverInhibitor::shared();
  // A bus address nobody listens on.
  ScreenSaverInhibitor::useBusAddress("unix:path=/nonexistent/wenlo-test-bus");
  inhibitor.setIdleTimerDisabled(true);
  inhibitor.applyNow();
  // The wish is kept even though no inhibition could be taken.
  EXPECT_TRUE(inhibitor.isIdleTimerDisabled());
  EXPECT_FALSE(inhibitor.isInhibiting());
  inhibitor.setIdleTimerDisabled(false);
  inhibitor.applyNow();

  // A bus without the screen-saver service.
  PrivateBus bus;
  if (bus.start()) {
    // Connecting under a name in use returns the existing connection, so this withdraws the
    // service that start() registered while the daemon keeps running.
    QDBusConnection::connectToBus(bus.address(), "fake-screensaver").unregisterService(
        "org.freedesktop.ScreenSaver");
    ScreenSaverInhibitor::useBusAddress(bus.address());
    inhibitor.setIdleTimerDisabled(true);
    inhibitor.applyNow();
    EXPECT_FALSE(inhibitor.isInhibiting());
    inhibitor.setIdleTimerDisabled(false);
    inhibitor.applyNow();
  }
  ScreenSaverInhibitor::useBusAddress(QString());
}
