/*
 * Answers questions about a story or chapter by combining its record with the store, the audio
 * files and the download registry. It keeps no state of its own, so each answer reflects the
 * moment of the call. Two methods also act: one records a play, the other hands an item to the
 * downloader.
 */
#include "download/QivSongUtil.h"
#include "model/Folder.h"

#include "app/AppDelegate.h"
#include "model/AudioKind.h"
#include "model/Chapter.h"
#include "model/Song.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"

namespace {
}  // namespace

bool QivSongUtil::isSongAnChapter(const std::shared_ptr<const Audio>& item) { return AudioKind::isChapter(item); }

bool QivSongUtil::isSongMultichapter(const std::shared_ptr<const Audio>& item) { return AudioKind::hasChapters(item); }

bool QivSongUtil::isSongDownloaded(const std::shared_ptr<const Audio>& item) {
  // A store link without its audio file doesn't count as downloaded.
  if (!item || !QivFileUtil::fileExistsAtSong(*item)) return false;
  return QivDBUtil::isSong(item->sid, item->isChapter ? Folder::kDownloadedChapters : Folder::kDownloaded);
}

bool QivSongUtil::isSongFavirited(const std::shared_ptr<const Audio>& item) {
  if (!item) return false;
  if (isSongAnChapter(item)) {
    // The cast relies on the kind test just above. A chapter is looked up by audioId, not by its
    // own sid.
    const auto* chapter = static_cast<const Chapter*>(item.get());
    return QivDBUtil::isSong(chapter->audioId.toLongLong(), Folder::kFavorites);
  }
  return QivDBUtil::isSong(item->sid, Folder::kFavorites);
}

// One registered chapter is enough. Null entries are skipped, and an empty chapter list gives
// false.
bool QivSongUtil::isChaptersDownloading(const std::shared_ptr<const Song>& song) {
  if (!song) return false;
  const auto& downloaders = AppDelegate::shared()->downloaders();
  for (const auto& chapter : song->chapterSongs)
    if (chapter && downloaders.contains(chapter->songId)) return true;
  return false;
}

quint64 QivSongUtil::chapterDownloadStatusForSong(const std::shared_ptr<const Song>& song) {
  if (!song) return 3;
  const qint64 downloaded = QivDBUtil::numOfChaptersDownloadedForSong(std::const_pointer_cast<Song>(song));
  const qint64 total = song->chapterNumber.trimmed().toLongLong();
  // An absent or "0" count says nothing about what is missing.
  if (total > 0 && downloaded == total) return 0;
  // Tested before the partial count, so running downloads win: with 5 of 12 chapters stored the
  // result is 2 while one is registered and 1 otherwise.
  if (isChaptersDownloading(song)) return 2;
  return downloaded > 0 ? 1 : 3;
}

void QivSongUtil::addToLatestPlay(const std::shared_ptr<Audio>& item) {
  // Stays null when the chapter's story no longer exists or the item is not a Song; nothing is
  // recorded then.
  SongPtr story;
  if (isSongAnChapter(item))
    story = std::static_pointer_cast<Chapter>(item)->basedSong.lock();
  else
    story = std::dynamic_pointer_cast<Song>(item);
  if (story) QivDBUtil::addSong(story, Folder::kRecentlyPlayed);
}

void QivSongUtil::redownloadSong(const std::shared_ptr<Audio>& item) {
  AppDelegate::shared()->startDownloadSong(item);
}

bool QivSongUtil::isDiskSpaceEnoughForAudio(const std::shared_ptr<const Audio>& item) {
  if (!item) return false;
  return quint64(item->filesize) <= QivConfigUtil::getFreeDiskspace();
}

bool QivSongUtil::isDiskSpaceEnoughForAudios(const QList<std::shared_ptr<Audio>>& items) {
  // An empty list sums to 0 and so passes as long as there is some free space.
  return quint64(filesizeOfAudios(items)) < QivConfigUtil::getFreeDiskspace();
}

qint64 QivSongUtil::filesizeOfAudios(const QList<std::shared_ptr<Audio>>& items) {
  qint64 sum = 0;
  for (const auto& item : items)
    if (item) sum += item->filesize;
  // Null entries add nothing to the sum.
  return sum;
}
