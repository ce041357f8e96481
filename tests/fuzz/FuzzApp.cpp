/*
 * Gives fuzz targets one app hub with its root screen, a way to bring that app back to rest, and a
 * small HTTP server on the loopback address. The hub is told that the network is up while its API
 * address refuses connections, so its API calls take their failure path. LoopbackHttp answers each
 * complete request with the status and body last given to answer(), and needs a turning event loop
 * to do so.
 */
#include "FuzzApp.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

#include "FuzzSupport.h"
#include "app/AppDelegate.h"
#include "messages/AlertPushMsg.h"
#include "platform/Reachability.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "app/HomeViewController.h"

namespace FuzzApp {
// Built on the first call and then reused. Both overrides are set before the app object is asked
// for, so it meets a connected network from the start.
AppDelegate* hub() {
  static AppDelegate* const app = [] {
    Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
    HttpClient::setReachableOverride(true);
    AppDelegate* a = AppDelegate::shared();
    // Port 9 (discard) is closed here: every call fails at once.
    a->selectedAPIURL = QStringLiteral("http://127.0.0.1:9/api.php");
    AppDelegate::setOpenUrlHandler([](const QUrl&) {});
    // The root screen, as a start shows it (drawn nowhere).
    a->window = new Window();
    a->buildRootControllers();
    a->window->setRootViewController(a->homeVC);
    a->window->makeKeyAndVisible();
    return a;
  }();
  return app;
}

void tidy() {
  // Settling can let queued work raise a new alert or screen, which the next round clears.
  for (int round = 0; round < 3; ++round) {
    for (AlertView* a : AlertView::visibleAlerts()) a->dismissOverlay(false);
    AlertPushMsg::clearPresenters();
    if (AppDelegate* app = hub()) {
      app->dismissPresentVC();
      if (app->psstackedVC) app->psstackedVC->popToRootViewControllerAnimated(false);
    }
    FuzzSupport::settle();
  }
}

bool waitForImpl(const std::function<bool()>& done, int ms) { return FuzzSupport::waitUntil(done, ms); }
}  // namespace FuzzApp

// No port is given, so the system picks a free one, which url() reports.
LoopbackHttp::LoopbackHttp() : server_(new QTcpServer()) {
  server_->listen(QHostAddress::LocalHost);
  QObject::connect(server_, &QTcpServer::newConnection, server_, [this] {
    while (QTcpSocket* s = server_->nextPendingConnection()) {
      // One buffer per connection, kept alive by the read handler; it carries a partly received
      // request over to the next read.
      auto request = std::make_shared<QByteArray>();
      QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      // The connection stays open for the client's next requests (as a web
      // server's does): a new one for each request cost more than the reader.
      QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, request] {
        request->append(s->readAll());
        // One read may bring several requests or part of one. With a 60-byte head and a
        // Content-Length of 5, the loop waits for 60 + 4 + 5 = 69 bytes, answers, removes them and
        // looks again.
        for (;;) {
          const qsizetype head = request->indexOf("\r\n\r\n");
          if (head < 0) return;
          qsizetype length = 0;
          for (const QByteArray& line : request->left(head).split('\n'))
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
          if (length < 0 || request->size() < head + 4 + length) return;
          ++requests_;
          QByteArray reply = "HTTP/1.1 " + QByteArray::number(status_) + " X\r\nContent-Type: application/json\r\n" +
                             "Content-Length: " + QByteArray::number(body_.size()) + "\r\n\r\n" + body_;
          request->remove(0, head + 4 + length);
          s->write(reply);
        }
      });
    }
  });
}

LoopbackHttp::~LoopbackHttp() { delete server_; }

QUrl LoopbackHttp::url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_->serverPort())); }

void LoopbackHttp::answer(int status, const QByteArray& body) {
  status_ = status;
  body_ = body;
}
