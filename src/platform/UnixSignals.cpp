/*
 * Carries a termination signal from its handler into the Qt event loop: the handler writes one
 * byte to a socket pair, and a notifier on the other end quits the application.
 */
#include "platform/UnixSignals.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "platform/Log.h"

namespace {
int g_fds[2] = {-1, -1};

void onSignal(int) {
  // A signal handler may call only async-signal-safe functions; write() is one, logging and quit()
  // are not.
  const char c = 1;
  [[maybe_unused]] ssize_t n = ::write(g_fds[0], &c, 1);
}
}  // namespace

void UnixSignals::quitOnTerminate() {
  if (g_fds[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_fds) != 0) {
    qCWarning(lcPlatform) << "no signal pipe; SIGTERM will not quit cleanly";
    return;
  }
  auto* notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char c;
    [[maybe_unused]] ssize_t n = ::read(g_fds[1], &c, 1);
    qCInfo(lcPlatform) << "terminate signal: quitting";
    QCoreApplication::quit();
  });
  // Installed last, so that a signal finds the pair and its notifier in place.
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}
