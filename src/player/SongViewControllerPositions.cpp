// Where a chapter was left off, and the recently played list.
#include "player/SongViewController.h"

#include "download/QivSongUtil.h"
#include "model/Song.h"
#include "platform/media/MoviePlayer.h"
#include "store/QivDBUtil.h"

// --- chapter positions and recently played ---------------------------------------------------

bool SongViewController::isFinishLastChapter(const ChapterPtr& chapter) const {
  if (!chapter) return false;
  SongPtr story = chapter->basedSong.lock();
  if (!story || !player) return false;
  if (story->chapterNumber.toLongLong() != chapter->audioIndex) return false;
  // Only with a known length: before it, 0 - 0 would read as "finished".
  if (player->duration() <= 0) return false;
  return qint64(player->duration()) - qint64(player->currentPlaybackTime()) < 3;
}

void SongViewController::saveCurrentSongPlayProgress() {
  auto chapter = std::dynamic_pointer_cast<Chapter>(currentSong);
  if (!chapter) return;
  // Only a chapter that has played has a place to keep. One restored at
  // launch and not played yet, still loading, or stopped (by the sleep timer
  // or the load time-out) shows 0, and saving that would overwrite the place
  // kept when it was left, or bring back the record of a finished story.
  if (!positionKnown_ || !player || player->duration() <= 0) return;
  const qint64 storyId = chapter->audioId.toLongLong();
  if (isFinishLastChapter(chapter)) {
    QivDBUtil::cleanPlayProgressForSong(storyId);
  } else {
    // The player's own time: the slider lags it by up to a tick.
    const double fraction = qBound(0.0, player->currentPlaybackTime() / player->duration(), 1.0);
    QivDBUtil::savePlayProgressForSong(storyId, chapter->audioIndex, float(fraction));
  }
}

void SongViewController::addCurrentSongToLatestPlay() {
  if (!currentSong) return;
  AudioPtr story = currentSong;
  if (auto chapter = std::dynamic_pointer_cast<Chapter>(currentSong)) {
    SongPtr based = chapter->basedSong.lock();
    if (!based) based = QivDBUtil::getSong(chapter->audioId.toLongLong());
    story = based;
  }
  if (!story) return;
  QivSongUtil::addToLatestPlay(story);
}
