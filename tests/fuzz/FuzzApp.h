#pragma once
// What the targets that reach the app's screens share: the hub with its root
// screen and no server (calls go to a closed loopback port and fail at once),
// external addresses opened nowhere, and a tidy-up after each input; and a
// loopback HTTP server that answers every request with the input.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>

class AppDelegate;
class QTcpServer;

namespace FuzzApp {
// The hub, made once per process.
AppDelegate* hub();
// Dismisses alerts and pop-ups, pops the pane stack to its root, runs what is
// due; call after each input.
void tidy();
// Runs the event loop until done() holds or the time is up (FuzzSupport::waitUntil).
template <typename F>
bool waitFor(F done, int ms = 3000);
bool waitForImpl(const std::function<bool()>& done, int ms);
}  // namespace FuzzApp

// A loopback HTTP server: every request gets the status and body set last
// (the connection stays open for the next requests).
class LoopbackHttp {
 public:
  LoopbackHttp();
  ~LoopbackHttp();
  QUrl url() const;
  void answer(int status, const QByteArray& body);
  int requests() const { return requests_; }

 private:
  QTcpServer* server_;
  int status_ = 200;
  QByteArray body_;
  int requests_ = 0;
};

template <typename F>
bool FuzzApp::waitFor(F done, int ms) {
  return waitForImpl(std::function<bool()>(done), ms);
}
