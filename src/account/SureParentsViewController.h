#pragma once
#include <QString>
#include <functional>
#include "app/NotBuiltYetController.h"

// NOT_BUILT_YET: the parental gate; a tap outside closes it without running the action.
// Until it is built it shows the plain "not available yet" pane.
class SureParentsViewController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit SureParentsViewController(std::function<void()> callback, QObject* parent = nullptr);
  // Runs once when the parent passes the gate.
  std::function<void()> callback;
};
