#pragma once

#include "app/NotBuiltYetController.h"

// NOT_BUILT_YET: the recently played stories.
// Until it is built it shows the plain "not available yet" pane.
class RecentSongsViewController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit RecentSongsViewController(qint64 listtype, QObject* parent = nullptr);
  qint64 listtype = 0;
};
