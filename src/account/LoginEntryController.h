#pragma once
#include <QString>

#include "app/NotBuiltYetController.h"

// NOT_BUILT_YET: the log-in screen.
// Until it is built it shows the plain "not available yet" pane.
class LoginEntryController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit LoginEntryController(qint64 openMode, QObject* parent = nullptr);
  qint64 openMode = 0;
  void setLoginPlaceType(qint64 type) { loginPlaceType = type; }
  qint64 loginPlaceType = 0;
};
