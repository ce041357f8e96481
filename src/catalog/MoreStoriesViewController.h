#pragma once
#include <QString>

#include "app/NotBuiltYetController.h"

// NOT_BUILT_YET: the store front of the more-stories tab.
// Until it is built it shows the plain "not available yet" pane.
class MoreStoriesViewController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit MoreStoriesViewController(QObject* parent = nullptr);
};
