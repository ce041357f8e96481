#pragma once
#include <QString>
#include <QVariantMap>
#include <functional>

#include "SandboxCall.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}
class SandboxServer;

// Where method handlers and extra HTTP routes of the stand-in server register
// themselves. A file of handlers does, at namespace scope:
//
//   static QVariantMap getAudioInfo(const SandboxCall& call, SandboxServer& server) {...}
//   SANDBOX_METHOD("wenlo.getAudioInfo", getAudioInfo);
//   SANDBOX_ROUTES(addFileRoutes);   // void addFileRoutes(httplib::Server&, SandboxServer&)
//   SANDBOX_MOBILE_PAGE("memberInfo", accountPage);  // "/mobile.php?mod=memberInfo"
//
// The maker's site answers many pages at the one address "/mobile.php", told
// apart by "mod": each page registers its mod, and the server's one route for
// that address hands the request to it (an unknown mod is a 404).
//
// A handler answers the JSON object of the answer; "retcode" 0 is added when
// it sets none. Handlers run on the server's worker threads, several at once.
// A Fallback handler serves only until a Normal one registers the same name.
class SandboxRegistry {
 public:
  using MethodHandler = std::function<QVariantMap(const SandboxCall&, SandboxServer&)>;
  using RouteHook = std::function<void(httplib::Server&, SandboxServer&)>;
  using PageHandler = std::function<void(const httplib::Request&, httplib::Response&, SandboxServer&)>;
  enum class Priority { Fallback, Normal };

  static bool addMethod(const QString& method, MethodHandler handler,
                        Priority priority = Priority::Normal);
  static bool addRoutes(RouteHook hook);
  static bool addMobilePage(const QString& mod, PageHandler handler);

  static MethodHandler method(const QString& name);
  static QStringList methodNames();
  static std::vector<RouteHook> routes();
  static PageHandler mobilePage(const QString& mod);
};

// Each registration is a static flag of a name of its own (numbered per
// translation unit, which may hold several of these files).
#define SANDBOX_CONCAT_(a, b) a##b
#define SANDBOX_CONCAT(a, b) SANDBOX_CONCAT_(a, b)
#define SANDBOX_METHOD(name, handler)                                      \
  static const bool SANDBOX_CONCAT(sandboxMethod_, __COUNTER__) =             \
      SandboxRegistry::addMethod(QStringLiteral(name), handler)
#define SANDBOX_FALLBACK_METHOD(name, handler)                             \
  static const bool SANDBOX_CONCAT(sandboxMethod_, __COUNTER__) =             \
      SandboxRegistry::addMethod(QStringLiteral(name), handler,            \
                                 SandboxRegistry::Priority::Fallback)
#define SANDBOX_ROUTES(hook) \
  static const bool SANDBOX_CONCAT(sandboxRoutes_, __COUNTER__) = SandboxRegistry::addRoutes(hook)
#define SANDBOX_MOBILE_PAGE(mod, handler)                                  \
  static const bool SANDBOX_CONCAT(sandboxPage_, __COUNTER__) =               \
      SandboxRegistry::addMobilePage(QStringLiteral(mod), handler)
