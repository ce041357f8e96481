#pragma once
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "Misbehaviour.h"
#include "SandboxCall.h"
#include "SandboxRegistry.h"

namespace httplib {
class Server;
struct Response;
}

// The stand-in of the maker's API server. It speaks the app's protocol: an
// XML-RPC call posted to "/api.php" whose one string parameter is base64 of a
// JSON object; the signature is checked with the app's own key derivation
// (a wrong or missing "sign" answers retcode 10001); the call is dispatched on
// the payload's "method" to a registered handler (SandboxRegistry); the
// answer is the JSON text itself or, when enciphered, base64 of the
// AES-enciphered JSON.
//
// Tests run it in-process on a free loopback port:
//
//   SandboxServer server;
//   ASSERT_TRUE(server.start());               // port 0 = any free port
//   AppDelegate::shared()->selectedAPIURL = server.apiUrl();
//   server.setMisbehaviour("wenlo.getCatList", {.httpStatus = 500});
//
// The program tools/sandbox-server wraps the same object (--port, --host,
// --encipher, --check-clock) and prints the address it listens on. A running
// server is also steered over HTTP: POST /_sandbox/misbehave with a JSON
// object {"method": ..., "hold", "delay_ms", "drop", "http_status", "http_body",
// "location", "empty_body", "fault", "broken_body", "retcode", "enciphered",
// "bytes_per_second", "stall_after_bytes", "drop_after_bytes", "close_at_byte",
// "times"}
// ("method": "*" for every API call without one of its own; "http_status"
// 307 with a "location" makes the server a front that sends the calls on);
// DELETE /_sandbox/misbehave clears all; POST /_sandbox/release lets the held
// answers go; GET /_sandbox/calls lists the calls received (the analytics
// ping, GET /ping/KEY/, among them as "ping"); GET /_sandbox/files lists the
// file requests received, each with its path and "Range" header. For a file
// route "delay_ms" holds the answer's headers that long, "drop_after_bytes"
// cuts the transfer after that many bytes of the body, "close_at_byte" ends
// every answer at that byte of the file (also one asked from there on).
class SandboxServer {
 public:
  SandboxServer();
  ~SandboxServer();
  SandboxServer(const SandboxServer&) = delete;
  SandboxServer& operator=(const SandboxServer&) = delete;

  // Binds and serves on a thread of its own; false when the port is taken.
  bool start(quint16 port = 0, const QString& host = QStringLiteral("127.0.0.1"));
  void stop();
  bool isRunning() const { return running_; }
  quint16 port() const { return port_; }
  QString host() const { return host_; }
  QString baseUrl() const;  // "http://127.0.0.1:PORT"
  QString apiUrl() const;   // baseUrl() + "/api.php"

  // --- answering form and misbehaviour -------------------------------------
  void setEnciphered(bool enciphered) { enciphered_ = enciphered; }
  bool enciphered() const { return enciphered_; }
  // Rejects calls whose time stamp is further than this from the server's
  // clock with retcode -1016 (0 = no check).
  void setClockSkewLimit(int seconds) { clockSkewLimit_ = seconds; }
  // key: a method name (payload or XML-RPC name) or a file route's key.
  void setMisbehaviour(const QString& key, const Misbehaviour& how);
  void clearMisbehaviour(const QString& key = {});
  // The misbehaviour that applies to the next request for key (counting it).
  std::optional<Misbehaviour> takeMisbehaviour(const QString& key);
  // The same for a file route: set under the file's path
  // ("/files/kid-avatars/501.png"), its folder ("/files/kid-avatars") or "files".
  std::optional<Misbehaviour> takeFileMisbehaviour(const QString& path);
  // Sleeps up to ms, returning early when the server stops.
  void interruptibleSleep(int ms) const;
  // The waits of a misbehaviour before its answer: held until released, then
  // its delay. A request is held from the moment it arrives, so a test
  // releases it only once the server has seen it.
  void waitBeforeAnswering(const Misbehaviour& how) const;
  // Answers with the misbehaviour's HTTP status, its Location and its body,
  // if it has a status; true when it did.
  static bool answerWithStatus(const Misbehaviour& how, httplib::Response& res);
  // Lets every answer held so far go.
  void releaseHeld();
  // Lets only the answer held longest go (none held: nothing happens).
  void releaseOldestHeld();
  // How many requests are being held now.
  int heldCount() const { return held_; }
  bool isStopping() const { return stopping_; }

  // --- what was received ------------------------------------------------------
  QList<SandboxCall> receivedCalls() const;
  std::optional<SandboxCall> lastCall(const QString& method = {}) const;
  void clearReceivedCalls();
  // File requests, in the order they arrived (the last 500).
  QList<SandboxFileRequest> receivedFileRequests() const;
  void recordFileRequest(const SandboxFileRequest& request);

  // --- state shared by handlers -----------------------------------------------
  // Accounts by login token: the fields of the member information answer.
  void addAccount(const QString& token, const QVariantMap& member);
  std::optional<QVariantMap> accountForToken(const QString& token) const;
  // Click statistics received through qiv.eventLog.
  void appendEvent(const QVariantMap& event);
  QList<QVariantMap> events() const;
  // A small key-value store for handlers of other files.
  QVariant value(const QString& key) const;
  void setValue(const QString& key, const QVariant& value);

  // --- building answers (also used by handlers that write their own) ---------
  QVariantMap dispatch(const SandboxCall& call);
  QByteArray encodeAnswer(const QVariantMap& answer, bool enciphered) const;

  static constexpr int kSignatureError = 10001;
  static constexpr int kUnknownMethod = 10004;
  static constexpr int kBadRequest = 10002;
  static constexpr int kNotLoggedIn = 20001;
  static constexpr int kClockError = -1016;

 private:
  void installRoutes();
  void record(const SandboxCall& call);

  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> enciphered_{false};
  std::atomic<int> clockSkewLimit_{0};
  mutable std::atomic<quint64> arrivals_{0};  // held answers so far
  std::atomic<quint64> released_{0};  // of them, the first this many may go
  mutable std::atomic<int> held_{0};
  quint16 port_ = 0;
  QString host_;

  mutable QMutex mutex_;
  QHash<QString, Misbehaviour> misbehaviours_;
  QList<SandboxCall> calls_;
  QList<SandboxFileRequest> fileRequests_;
  QHash<QString, QVariantMap> accounts_;
  QList<QVariantMap> events_;
  QVariantMap values_;
};
