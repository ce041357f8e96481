#include "platform/media/MultimediaLibrary.h"

#include <QLibrary>
#include <atomic>
#include <mutex>

#include "platform/Log.h"
#include "platform/OwnLibrary.h"

namespace {
struct Loaded {
  std::once_flag once;
  QLibrary library;
  std::atomic<const MultimediaFunctions*> functions{nullptr};
};

Loaded& loaded() {
  static Loaded l;
  return l;
}
}  // namespace

const MultimediaFunctions* MultimediaLibrary::functions() {
  Loaded& l = loaded();
  std::call_once(l.once, [&l] {
    if (!loadOwnLibrary(l.library, QStringLiteral("libwenlo_multimedia.so"), "WENLO_MULTIMEDIA_LIBRARY")) {
      qCWarning(lcPlatform) << "no media framework: nothing plays and there is no camera";
      return;
    }
    auto entry = reinterpret_cast<WenloMultimediaFunctionsFn>(l.library.resolve("wenloMultimediaFunctions"));
    if (!entry) {
      qCWarning(lcPlatform) << "the media library lacks its entry point";
      return;
    }
    l.functions.store(entry());
  });
  return l.functions.load();
}

bool MultimediaLibrary::isLoaded() { return loaded().functions.load() != nullptr; }
