/*
 * Tells chapters from stories by a dynamic cast; a null item gives false in both tests.
 */
#include "model/AudioKind.h"

#include "model/Chapter.h"

bool AudioKind::isChapter(const std::shared_ptr<const Audio>& item) {
  return dynamic_cast<const Chapter*>(item.get()) != nullptr;
}

bool AudioKind::hasChapters(const std::shared_ptr<const Audio>& item) {
  return item && !isChapter(item) && item->isMultichapter;
}
