/*
 * Loads a shared library and looks up its functions, in the order open(), symbol() for each
 * function, finish(). The first error is kept, and finish() counts the library as loaded only if
 * there was none.
 */
#include "platform/SystemLibrary.h"

#include <dlfcn.h>

#include <QFile>

#include "platform/Log.h"

SystemLibrary::SystemLibrary(const char* soName, const char* overrideVariable)
    : soName_(soName), overrideVariable_(overrideVariable) {}

bool SystemLibrary::open() {
  const QByteArray override = overrideVariable_ ? qgetenv(overrideVariable_) : QByteArray();
  handle_ = dlopen(override.isEmpty() ? soName_ : override.constData(), RTLD_NOW | RTLD_LOCAL);
  if (handle_) return true;
  const char* why = dlerror();
  error_ = QStringLiteral("%1 not loaded: %2").arg(QLatin1String(soName_), QString::fromLocal8Bit(why ? why : "?"));
  return false;
}

void* SystemLibrary::symbol(const char* name) {
  void* address = handle_ ? dlsym(handle_, name) : nullptr;
  // Only the first missing function is recorded; without a handle the error from open() stays.
  if (!address && handle_ && error_.isEmpty())
    error_ = QStringLiteral("%1 has no function %2").arg(QLatin1String(soName_), QLatin1String(name));
  return address;
}

void SystemLibrary::finish() {
  loaded_ = handle_ && error_.isEmpty();
  if (!loaded_) qCWarning(lcPlatform).noquote() << error_;
}

QString SystemLibrary::errorString() const { return error_; }
