#pragma once
#include <QString>
#include <QVariantMap>
#include <functional>

#include "SandboxCall.h"

namespace httplib {
class Server;
}
class SandboxServer;

// Where method handlers and extra HTTP routes of the stand-in server register
// themselves. A file of handlers does, at namespace scope:
//
//   static QVariantMap getAudioInfo(const SandboxCall& call, SandboxServer& server) {...}
//   SANDBOX_METHOD("wenlo.getAudioInfo", getAudioInfo);
//   SANDBOX_ROUTES(addFileRoutes);   // void addFileRoutes(httplib::Server&, SandboxServer&)
//
// A handler answers the JSON object of the answer; "retcode" 0 is added when
// it sets none. Handlers run on the server's worker threads, several at once.
// A Fallback handler serves only until a Normal one registers the same name.
class SandboxRegistry {
 public:
  using MethodHandler = std::function<QVariantMap(const SandboxCall&, SandboxServer&)>;
  using RouteHook = std::function<void(httplib::Server&, SandboxServer&)>;
  enum class Priority { Fallback, Normal };

  static bool addMethod(const QString& method, MethodHandler handler,
                        Priority priority = Priority::Normal);
  static bool addRoutes(RouteHook hook);

  static MethodHandler method(const QString& name);
  static QStringList methodNames();
  static std::vector<RouteHook> routes();
};

#define SANDBOX_CONCAT_(a, b) a##b
#define SANDBOX_CONCAT(a, b) SANDBOX_CONCAT_(a, b)
#define SANDBOX_METHOD(name, handler)                                      \
  static const bool SANDBOX_CONCAT(sandboxMethod_, __LINE__) =             \
      SandboxRegistry::addMethod(QStringLiteral(name), handler)
#define SANDBOX_FALLBACK_METHOD(name, handler)                             \
  static const bool SANDBOX_CONCAT(sandboxMethod_, __LINE__) =             \
      SandboxRegistry::addMethod(QStringLiteral(name), handler,            \
                                 SandboxRegistry::Priority::Fallback)
#define SANDBOX_ROUTES(hook) \
  static const bool SANDBOX_CONCAT(sandboxRoutes_, __LINE__) = SandboxRegistry::addRoutes(hook)
