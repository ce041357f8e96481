#pragma once
#include <QPointer>

#include "app/NotBuiltYetController.h"

class Button;

// NOT_BUILT_YET: the root pane of the mine tab (the child's card, the
// shortcut buttons and the scene shelf). The mine tab's stacked panes hold it
// as their root. Until it is built, its plain pane carries the child card's
// picture button, which opens the personal centre as the card will.
class BodyViewController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit BodyViewController(QObject* parent = nullptr);

  QPointer<Button> babyHeadIcon;  // the child card's picture button
  // The picture button's action: the parental gate (while its switch is on),
  // then the personal centre.
  void changeBabyFaceClick();
  void showSettingViewController();
  // Asks the server for the standard scenes of the child's age (from the
  // stored "kid_birthday"). NOT_BUILT_YET: the scene shelf that shows the
  // answer comes with the root pane.
  void sendGetAudioScenesApi();

 protected:
  void loadView() override;
};
