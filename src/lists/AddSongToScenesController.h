#pragma once
#include <memory>

#include "app/NotBuiltYetController.h"

class Audio;

// NOT_BUILT_YET: the sheet that adds one story to chosen scenes.
// Until it is built it shows the plain "not available yet" pane.
class AddSongToScenesController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit AddSongToScenesController(const std::shared_ptr<Audio>& song, QObject* parent = nullptr);
  std::shared_ptr<Audio> song;
};
