#pragma once

#include "app/NotBuiltYetController.h"

// NOT_BUILT_YET: the stories bought on the maker's web shop.
// Until it is built it shows the plain "not available yet" pane.
class MyCloudStoryViewController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit MyCloudStoryViewController(qint64 listtype, QObject* parent = nullptr);
  qint64 listtype = 0;
};
