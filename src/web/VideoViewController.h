#pragma once
#include <QString>

#include "app/NotBuiltYetController.h"

// NOT_BUILT_YET: the video pane of the video tab.
// Until it is built it shows the plain "not available yet" pane.
class VideoViewController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit VideoViewController(QObject* parent = nullptr);
  // Loads the video site's start page again (counted until it is built).
  void reloadMyWebView() { ++reloads; }
  int reloads = 0;
};
