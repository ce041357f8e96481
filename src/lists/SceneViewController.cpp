#include "lists/SceneViewController.h"

SceneViewController::SceneViewController(const ScenePtr& scene, QObject* parent)
    : NotBuiltYetController(scene && !scene->sceneName.isEmpty() ? scene->sceneName : QStringLiteral("场景"),
                            QRect(0, 0, 820, 624), parent),
      scene(scene) {}
