#pragma once
#include "app/NotBuiltYetController.h"

// NOT_BUILT_YET: the hidden debug tool (the choice of API server, the in-app
// console). Until it is built it shows the plain "not available yet" pane.
class DebugToolViewController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit DebugToolViewController(QObject* parent = nullptr);
};
