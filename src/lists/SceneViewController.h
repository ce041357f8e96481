#pragma once
#include "model/Scene.h"
#include "app/NotBuiltYetController.h"

// NOT_BUILT_YET: the pane of one scene with its stories (created with the scene it shows).
// Until it is built it shows the plain "not available yet" pane.
class SceneViewController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit SceneViewController(const ScenePtr& scene, QObject* parent = nullptr);
  ScenePtr scene;
};
