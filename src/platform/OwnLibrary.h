#pragma once
#include <QLibrary>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>

// The app's own libraries that are loaded with their first use, not at start
// (the web engine's side of the web views, the media framework's side of the
// players and the camera, the bar-code reader). The file the variable
// overrideVariable names when it is set, else the first found of: beside the
// program, in the install folder (lib/wenlo of the install prefix). The
// build puts the libraries, or links to them, beside every program that uses
// them. The library is never unloaded, and its symbols are all bound when it
// loads. Answers whether one loaded; a library missing or not loading is
// logged.
bool loadOwnLibrary(QLibrary& library, const QString& fileName, const char* overrideVariable);
// Where loadOwnLibrary() looks, in its order.
QStringList ownLibraryCandidates(const QString& fileName, const char* overrideVariable);

// One of those libraries whose single entry point (extern "C", no arguments)
// answers the table of its functions, a struct the library and the programs
// share. Loaded with the first call of functions(), once per process; safe on
// any thread.
class LazyOwnLibrary {
 public:
  // withoutIt: what the log says is lost when the library cannot be had.
  LazyOwnLibrary(const char* fileName, const char* overrideVariable, const char* entryPoint, const char* withoutIt)
      : fileName_(fileName), overrideVariable_(overrideVariable), entryPoint_(entryPoint), withoutIt_(withoutIt) {}

  // The table, the library loaded with the first call; nullptr when it
  // cannot be loaded (said once in the log).
  template <class Functions>
  const Functions* functions() {
    std::call_once(once_, [this] {
      if (QFunctionPointer entry = load()) table_.store(reinterpret_cast<const Functions* (*)()>(entry)());
    });
    return static_cast<const Functions*>(table_.load());
  }
  bool isLoaded() const { return table_.load() != nullptr; }

 private:
  // The entry point of the library loaded now; nullptr, logged, without one.
  QFunctionPointer load();

  const char* fileName_;
  const char* overrideVariable_;
  const char* entryPoint_;
  const char* withoutIt_;
  std::once_flag once_;
  QLibrary library_;
  std::atomic<const void*> table_{nullptr};
};
