/*
 * Sends both queries through one loader object, made at the first call and shared for the life of
 * the process.
 */
#include "platform/media/MultimediaLibrary.h"

#include "platform/OwnLibrary.h"

namespace {
LazyOwnLibrary& library() {
  static LazyOwnLibrary l("libwenlo_multimedia.so", "WENLO_MULTIMEDIA_LIBRARY", "wenloMultimediaFunctions",
                          "no media framework: nothing plays and there is no camera");
  return l;
}
}  // namespace

const MultimediaFunctions* MultimediaLibrary::functions() { return library().functions<MultimediaFunctions>(); }

bool MultimediaLibrary::isLoaded() { return library().isLoaded(); }
