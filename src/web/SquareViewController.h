#pragma once
#include <QString>

#include "app/NotBuiltYetController.h"

// NOT_BUILT_YET: the activity square of the square tab.
// Until it is built it shows the plain "not available yet" pane.
class SquareViewController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit SquareViewController(QObject* parent = nullptr);
};
