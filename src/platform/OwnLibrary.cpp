#include "platform/OwnLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>

#include "platform/Log.h"

QStringList ownLibraryCandidates(const QString& fileName, const char* overrideVariable) {
  const QString override = qEnvironmentVariable(overrideVariable);
  if (!override.isEmpty()) return {override};
  // Only places as trusted as the program itself: its own folder, and the
  // folder it was built to be installed with. Never the folder it was built
  // in (under /tmp another user may make that folder once the build is gone),
  // nor a folder above the program's.
  QStringList candidates;
  if (QCoreApplication::instance()) candidates << QDir(QCoreApplication::applicationDirPath()).filePath(fileName);
#ifdef WENLO_OWN_LIBRARY_INSTALL_DIR
  candidates << QStringLiteral(WENLO_OWN_LIBRARY_INSTALL_DIR "/") + fileName;
#endif
  return candidates;
}

bool loadOwnLibrary(QLibrary& library, const QString& fileName, const char* overrideVariable) {
  const QStringList candidates = ownLibraryCandidates(fileName, overrideVariable);
  // Every symbol is bound as it loads: one the program does not give shows
  // here, as a library that cannot be loaded, not as a crash at its first call.
  library.setLoadHints(QLibrary::PreventUnloadHint | QLibrary::ResolveAllSymbolsHint);
  bool found = false;
  for (const QString& path : candidates) {
    if (!QFile::exists(path)) continue;
    found = true;
    library.setFileName(path);
    if (library.load()) return true;
    qCWarning(lcPlatform) << fileName << "not loaded:" << library.errorString();
  }
  if (!found) qCWarning(lcPlatform) << fileName << "missing";
  return false;
}

QFunctionPointer LazyOwnLibrary::load() {
  if (!loadOwnLibrary(library_, QString::fromLatin1(fileName_), overrideVariable_)) {
    qCWarning(lcPlatform) << withoutIt_;
    return nullptr;
  }
  QFunctionPointer entry = library_.resolve(entryPoint_);
  if (!entry) qCWarning(lcPlatform) << fileName_ << "lacks its entry point" << entryPoint_;
  return entry;
}
