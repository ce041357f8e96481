#pragma once
#include "app/NotBuiltYetController.h"

// NOT_BUILT_YET: the first-launch age screen. Until it is built it shows the
// plain "not available yet" pane with one button that finishes the first
// launch as the screen does: "firstLaunch" becomes NO, "ReloadBabyInfo" is
// posted and the root screen takes the navigation controller's place.
class AgeFilterController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit AgeFilterController(QObject* parent = nullptr);
  void finish();

 protected:
  void loadView() override;
};
