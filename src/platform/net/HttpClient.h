#pragma once
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QUrl>
#include <functional>
#include <optional>
#include <utility>

#include "platform/net/NetworkError.h"

class QNetworkAccessManager;

// One HTTP exchange to send.
struct HttpRequest {
  QUrl url;
  QByteArray verb = "GET";
  QByteArray body;
  QList<std::pair<QByteArray, QByteArray>> headers;
  // Inactivity limit: the exchange fails with a time-out when nothing is sent
  // or received for this long.
  int timeoutMs = 30000;
};

// What came back: an HTTP status with headers and body, or a transport error
// (then status may be 0). A status of 400 or more also carries an "HTTP"
// error; its body is kept.
struct HttpResult {
  int status = 0;
  QByteArray body;
  QList<QNetworkReply::RawHeaderPair> headers;
  std::optional<NetworkError> error;

  bool isTransportFailure() const { return error && !error->isHttp(); }
  QByteArray header(const QByteArray& name) const;
};

// HTTP client over QNetworkAccessManager. Each thread that sends gets its own
// manager, so an exchange runs on, and answers on, the event loop of the
// thread that sent it (the main thread, or a worker thread running its own
// event loop). gzip answers are inflated by Qt. A redirect is followed only to
// the origin (scheme, host and port) the exchange was sent to; one to another
// origin ends the exchange with NetworkError::redirectRefused(), and the
// server there hears nothing.
class HttpClient {
 public:
  using Completion = std::function<void(const HttpResult&)>;

  // Sends on the calling thread; done runs there once, unless cancelled.
  // Answers an id for cancel().
  static quint64 send(const HttpRequest& request, Completion done);
  // Stops an exchange without calling its completion. Any thread.
  static void cancel(quint64 id);
  static int activeCount();

  // The manager of the calling thread (for transfers that need Qt's reply
  // object directly, such as resumable downloads).
  static QNetworkAccessManager* managerForCurrentThread();

  // Whether the system reports no network at all. The override exists for
  // tests (nullopt = ask the system).
  static bool isOffline();
  static void setReachableOverride(std::optional<bool> reachable);
};
