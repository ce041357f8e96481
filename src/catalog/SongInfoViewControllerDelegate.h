#pragma once
#include <memory>

class Audio;

// Who hears that the user plays a story from the detail popup.
class SongInfoViewControllerDelegate {
 public:
  virtual ~SongInfoViewControllerDelegate() = default;
  virtual void playSong(const std::shared_ptr<Audio>& song, qint64 cellType) = 0;
};
