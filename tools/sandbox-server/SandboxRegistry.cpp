#include "SandboxRegistry.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

namespace {
struct Entry {
  SandboxRegistry::MethodHandler handler;
  SandboxRegistry::Priority priority;
};
// Function-local statics: registration runs during static initialisation of
// other files, in no particular order.
QMutex& mutex() {
  static QMutex m;
  return m;
}
QHash<QString, Entry>& methods() {
  static QHash<QString, Entry> m;
  return m;
}
QHash<QString, SandboxRegistry::PageHandler>& mobilePages() {
  static QHash<QString, SandboxRegistry::PageHandler> p;
  return p;
}

std::vector<SandboxRegistry::RouteHook>& routeHooks() {
  static std::vector<SandboxRegistry::RouteHook> r;
  return r;
}
}  // namespace

bool SandboxRegistry::addMethod(const QString& method, MethodHandler handler, Priority priority) {
  QMutexLocker lock(&mutex());
  auto it = methods().find(method);
  if (it != methods().end() && it->priority == Priority::Normal && priority == Priority::Fallback)
    return true;
  methods().insert(method, Entry{std::move(handler), priority});
  return true;
}

bool SandboxRegistry::addRoutes(RouteHook hook) {
  QMutexLocker lock(&mutex());
  routeHooks().push_back(std::move(hook));
  return true;
}

SandboxRegistry::MethodHandler SandboxRegistry::method(const QString& name) {
  QMutexLocker lock(&mutex());
  return methods().value(name).handler;
}

QStringList SandboxRegistry::methodNames() {
  QMutexLocker lock(&mutex());
  QStringList names = methods().keys();
  names.sort();
  return names;
}

std::vector<SandboxRegistry::RouteHook> SandboxRegistry::routes() {
  QMutexLocker lock(&mutex());
  return routeHooks();
}

bool SandboxRegistry::addMobilePage(const QString& mod, PageHandler handler) {
  QMutexLocker lock(&mutex());
  mobilePages().insert(mod, std::move(handler));
  return true;
}

SandboxRegistry::PageHandler SandboxRegistry::mobilePage(const QString& mod) {
  QMutexLocker lock(&mutex());
  return mobilePages().value(mod);
}
