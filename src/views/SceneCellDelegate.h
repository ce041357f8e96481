#pragma once
#include <QtGlobal>
#include <memory>

class Audio;
class ViewController;

// The owner of story rows (SceneSongCell): the list that made them.
class SceneCellDelegate {
 public:
  virtual ~SceneCellDelegate() = default;
  // The controller that presents the row's sheets (chapter picker, scenes).
  virtual ViewController* getSuperViewController() { return nullptr; }
  // Plays the story together with the owner's list; cellType is the list
  // kind code the row hands over (-8 for a category of downloaded stories).
  virtual void playSong(const std::shared_ptr<Audio>& song, qint64 cellType) {}
};
