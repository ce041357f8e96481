#pragma once
#include <QtGlobal>
#include <memory>

// The saved listening position of a multi-chapter story.
class SongPlayProgress {
 public:
  SongPlayProgress() = default;
  SongPlayProgress(qint64 audioId, qint64 chapterIndex, float progress)
      : audioId(audioId), chapterIndex(chapterIndex), progress(progress) {}

  static std::shared_ptr<SongPlayProgress> initWithAudioId(qint64 audioId, qint64 chapterIndex, float progress) {
    return std::make_shared<SongPlayProgress>(audioId, chapterIndex, progress);
  }

  qint64 audioId = 0;       // numeric id of the story
  qint64 chapterIndex = 0;  // position of the chapter, from 1
  float progress = 0;       // the player's progress within that chapter
};

using SongPlayProgressPtr = std::shared_ptr<SongPlayProgress>;
