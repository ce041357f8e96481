/*
 * Runs one in-process server for the tool and points the app's hub at it. call goes through
 * shared, so it too starts the server and sets the address before dispatching directly. waitFor is
 * independent of the server and polls a condition while events are handled.
 */
#include "StandInServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>

#include "app/AppDelegate.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"

#ifdef WENLO_HAVE_SANDBOX_SERVER
#include "SandboxServer.h"
#endif

namespace StandInServer {

SandboxServer* shared() {
#ifdef WENLO_HAVE_SANDBOX_SERVER
  // Stopped when the application object goes, before the statics of the
  // catalogue do.
  static SandboxServer* server = nullptr;
  static bool tried = false;
  if (!tried) {
    // Set before the start, so a failed start is not tried again and later calls return null.
    tried = true;
    server = new SandboxServer();
    if (!server->start()) {
      std::fprintf(stderr, "screens: the stand-in server did not start\n");
      delete server;
      server = nullptr;
      return nullptr;
    }
    qAddPostRoutine([] {
      delete server;
      server = nullptr;
    });
  }
  if (server) {
    // Done on each call, not just the first, because the hub may have been reset since and would
    // lack the address.
    AppDelegate::shared()->selectedAPIURL = server->apiUrl();
    // A device id, as a started app has one.
    if (UserDefaults::standard().stringForKey(QStringLiteral("qiv_device_id")).isEmpty())
      UserDefaults::standard().setString(QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"),
                                         QStringLiteral("qiv_device_id"));
  }
  return server;
#else
  return nullptr;
#endif
}

QVariantMap call(const QString& method, const QVariantMap& params) {
#ifdef WENLO_HAVE_SANDBOX_SERVER
  SandboxServer* s = shared();
  // Without a server the answer is an empty map.
  if (!s) return {};
  SandboxCall c;
  c.method = c.xmlMethod = method;
  c.params = params;
  return s->dispatch(c);
#else
  Q_UNUSED(method);
  Q_UNUSED(params);
  return {};
#endif
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  // The condition is tested before the time, so one that already holds returns true even with a
  // timeout of 0.
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The short sleep keeps the loop from spinning when no events are pending.
    QThread::msleep(5);
  }
  return true;
}

}  // namespace StandInServer
