#include "download/QivSongUtil.h"

#include "model/Chapter.h"

bool QivSongUtil::isSongAnChapter(const std::shared_ptr<const Audio>& item) {
  return dynamic_cast<const Chapter*>(item.get()) != nullptr;
}

bool QivSongUtil::isSongMultichapter(const std::shared_ptr<const Audio>& item) {
  if (!item || isSongAnChapter(item)) return false;
  return item->isMultichapter;
}
