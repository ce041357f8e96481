#pragma once
#include <QList>
#include <memory>

class Audio;
class Song;

// Questions every list, the player and the popups ask about a story or a
// chapter. Class-level operations only. Those that read the download registry
// or start a download run on the main thread; the others read only the item,
// the store and the files, on the caller's thread.
class QivSongUtil {
 public:
  // YES when the item is a chapter record (by its kind, not by its flag).
  static bool isSongAnChapter(const std::shared_ptr<const Audio>& item);
  // NO for a chapter; otherwise the item's multi-chapter flag. Reads only the
  // record, so it serves any thread.
  static bool isSongMultichapter(const std::shared_ptr<const Audio>& item);

  // The audio file exists (checked first) and the item is linked into the
  // downloaded chapters (-7) when its chapter flag is set, else into the
  // downloaded stories (-1).
  static bool isSongDownloaded(const std::shared_ptr<const Audio>& item);
  // The favourites (-4) hold the item, or for a chapter its story.
  static bool isSongFavirited(const std::shared_ptr<const Audio>& item);
  // A chapter of the story is in the download registry.
  static bool isChaptersDownloading(const std::shared_ptr<const Song>& song);
  // How far a multi-chapter story's chapter downloads are: 0 all downloaded,
  // 1 some, 2 one is downloading, 3 none. A story whose chapter count is
  // unknown counts as all downloaded only when nothing is missing: never.
  static quint64 chapterDownloadStatusForSong(const std::shared_ptr<const Song>& song);
  // Records the story (a chapter's story) as recently played (-3).
  static void addToLatestPlay(const std::shared_ptr<Audio>& item);
  // Starts the item's download again through the application hub.
  static void redownloadSong(const std::shared_ptr<Audio>& item);
  // The item's size is at most the usable free space.
  static bool isDiskSpaceEnoughForAudio(const std::shared_ptr<const Audio>& item);
  // The summed sizes are strictly below the usable free space.
  static bool isDiskSpaceEnoughForAudios(const QList<std::shared_ptr<Audio>>& items);
  static qint64 filesizeOfAudios(const QList<std::shared_ptr<Audio>>& items);
};
