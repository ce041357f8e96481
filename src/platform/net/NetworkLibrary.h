#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <utility>

class NetworkReply;
class QObject;

// One HTTP request to send through the network library.
struct NetworkRequest {
  QUrl url;
  QByteArray verb = "GET";
  QByteArray body;
  QList<std::pair<QByteArray, QByteArray>> headers;
  // FollowSafe: redirects are followed unless they go from https to http;
  // AskFirst: each one is announced (NetworkReply::redirected) and goes on
  // only after followRedirect().
  enum class Redirects { FollowSafe, AskFirst };
  Redirects redirects = Redirects::FollowSafe;
  // The exchange fails when nothing moves for this long; 0: no limit.
  int transferTimeoutMs = 0;
  // Bytes the stack may hold unread before it stops reading; 0: no limit.
  qint64 readBufferSize = 0;
};

// What the system says of the network, in the terms of Qt's network
// information (NoBackend: no backend could be loaded).
enum class NetworkReachability { NoBackend = -1, Unknown = 0, Disconnected, Local, Site, Online };

// Qt's network stack (with its proxy, Kerberos and resolver libraries) lives
// in a library of its own (libwenlo_network.so), loaded with the first
// exchange: the programs do not load it at start. What the library offers.
struct NetworkFunctions {
  // Sends on the calling thread (each thread has a network manager of its
  // own there); the reply answers on that thread.
  NetworkReply* (*send)(const NetworkRequest& request, QObject* parent);
  // Forgets the calling thread's open connections.
  void (*clearConnectionCache)();
  // Loads the system's network information backend; main thread only.
  // False when there is none.
  bool (*loadReachabilityBackend)();
  // The backend's answer; NoBackend before one was loaded. Any thread.
  NetworkReachability (*reachability)();
  bool (*isCellular)();
};

class NetworkLibrary {
 public:
  // The library's functions, the library loaded with the first call;
  // nullptr when it cannot be loaded (said once in the log).
  static const NetworkFunctions* functions();
  // The functions only when the library is already loaded (no load).
  static const NetworkFunctions* functionsIfLoaded();
};
