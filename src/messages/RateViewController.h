#pragma once
#include <QString>

#include "app/NotBuiltYetController.h"

// NOT_BUILT_YET: the rating screen.
// Until it is built it shows the plain "not available yet" pane.
class RateViewController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit RateViewController(QObject* parent = nullptr);
};
