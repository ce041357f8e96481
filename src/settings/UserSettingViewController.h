#pragma once
#include "app/NotBuiltYetController.h"

// NOT_BUILT_YET: the settings tab of the personal centre (the settings list,
// the greeting-jingle and parental-gate switches, about and agreement pages).
// Until it is built the tab shows the plain "not available yet" pane.
class UserSettingViewController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit UserSettingViewController(QObject* parent = nullptr);
};
