/*
 * Keeps the process-wide tables of method handlers, route hooks and mobile pages behind one mutex.
 * Static initialisers fill them before main, and a server reads them later: routes once at each
 * start, handlers and pages per request. Lookups hand out copies, so the lock is free again before
 * a handler runs.
 */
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
QMutex& registryMutex() {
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
  QMutexLocker lock(&registryMutex());
  auto it = methods().find(method);
  // A Fallback arriving after a Normal is dropped, yet still reports true. In the other pairings
  // the later registration replaces the earlier one.
  if (it != methods().end() && it->priority == Priority::Normal && priority == Priority::Fallback)
    return true;
  methods().insert(method, Entry{std::move(handler), priority});
  return true;
}

bool SandboxRegistry::addRoutes(RouteHook hook) {
  QMutexLocker lock(&registryMutex());
  routeHooks().push_back(std::move(hook));
  return true;
}

SandboxRegistry::MethodHandler SandboxRegistry::method(const QString& name) {
  QMutexLocker lock(&registryMutex());
  // An unknown name yields an empty function, which the caller must test before calling.
  return methods().value(name).handler;
}

QStringList SandboxRegistry::methodNames() {
  QMutexLocker lock(&registryMutex());
  QStringList names = methods().keys();
  names.sort();
  return names;
}

std::vector<SandboxRegistry::RouteHook> SandboxRegistry::routes() {
  QMutexLocker lock(&registryMutex());
  // Returns a copy, so hooks run without the lock and may use the registry themselves.
  return routeHooks();
}

bool SandboxRegistry::addMobilePage(const QString& mod, PageHandler handler) {
  QMutexLocker lock(&registryMutex());
  mobilePages().insert(mod, std::move(handler));
  return true;
}

SandboxRegistry::PageHandler SandboxRegistry::mobilePage(const QString& mod) {
  QMutexLocker lock(&registryMutex());
  return mobilePages().value(mod);
}
