#pragma once
#include "app/NotBuiltYetController.h"

// NOT_BUILT_YET: the root pane of the mine tab (the child's card, the
// shortcut buttons and the scene shelf). The mine tab's stacked panes hold it
// as their root.
class BodyViewController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit BodyViewController(QObject* parent = nullptr);
};
