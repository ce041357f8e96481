#pragma once
#include <QtGlobal>
#include <memory>

class Audio;

// The list that opened a story's detail popup: it plays a story or one of its
// chapters within its own list. The popup calls it without asking first.
class SongInfoViewDelegate {
 public:
  virtual ~SongInfoViewDelegate() = default;
  // item: a Song or a Chapter; cellType: the popup's list kind code.
  virtual void playSong(const std::shared_ptr<Audio>& song, qint64 cellType) {}
};
