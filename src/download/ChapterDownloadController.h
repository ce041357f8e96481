#pragma once
#include <memory>

#include "app/NotBuiltYetController.h"

class Song;

// NOT_BUILT_YET: the chapter download picker of a multi-chapter story.
// Until it is built it shows the plain "not available yet" pane.
class ChapterDownloadController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit ChapterDownloadController(const std::shared_ptr<Song>& song, QObject* parent = nullptr);
  std::shared_ptr<Song> song;
};
