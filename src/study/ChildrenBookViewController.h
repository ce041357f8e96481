#pragma once
#include "app/NotBuiltYetController.h"

// NOT_BUILT_YET: the study room's entry page, opened by the activity square's
// last tile. Until it is built it shows the plain "not available yet" pane.
class ChildrenBookViewController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit ChildrenBookViewController(QObject* parent = nullptr);
};
