#pragma once

#include "app/NotBuiltYetController.h"

// NOT_BUILT_YET: the favourite stories.
// Until it is built it shows the plain "not available yet" pane.
class MyFavSongsViewController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit MyFavSongsViewController(qint64 listtype, QObject* parent = nullptr);
  qint64 listtype = 0;
};
