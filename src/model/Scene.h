#pragma once
#include <QString>
#include <QVariant>
#include <memory>

// A named list of stories for a situation of the child's day: a standard
// scene offered by the server or a custom scene made on the device.
class Scene {
 public:
  QString sceneId;       // "scene_id"; its stories are stored under a folder id derived from it
  QString sceneName;     // "scene_name"
  QString sceneIcon;     // "scene_icon"
  QString headImageUrl;  // "scene_background"
  QString ageFrom;       // "age_from", in memory only
  QString ageTo;         // "age_to", in memory only
  bool isCustomScene = false;  // made by the user on the device
  bool isLocal = false;        // its stories are held in the local store

  // From one entry of a "scene_list" (QVariantMap or QJsonObject): the six
  // keys as texts (a number as its decimal text), missing or null keys
  // absent, both flags false.
  static std::shared_ptr<Scene> initWithDictionary(const QVariant& dict);
  static std::shared_ptr<Scene> buildSceneObjectForDict(const QVariant& dict);
};

using ScenePtr = std::shared_ptr<Scene>;
