#pragma once
#include <memory>

class Audio;

// Questions every list, the player and the popups ask about a story or a
// chapter. Class-level operations only.
class QivSongUtil {
 public:
  // YES when the item is a chapter record (by its kind, not by its flag).
  static bool isSongAnChapter(const std::shared_ptr<const Audio>& item);
  // NO for a chapter; otherwise the item's multi-chapter flag. Reads only the
  // record, so it serves any thread.
  static bool isSongMultichapter(const std::shared_ptr<const Audio>& item);
};
