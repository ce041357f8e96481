/*
 * Reads a scene entry into texts, so an age sent as 3 is kept as "3". Both builders give the same
 * result, and the two flags stay false until a caller sets them.
 */
#include "model/Scene.h"

#include "model/ServerValue.h"

std::shared_ptr<Scene> Scene::initWithDictionary(const QVariant& dict) {
  auto s = std::make_shared<Scene>();
  const QVariantMap d = ServerValue::map(dict);
  auto text = [&d](const char* key) { return ServerValue::text(d.value(QLatin1String(key))); };
  s->sceneId = text("scene_id");
  s->sceneName = text("scene_name");
  s->sceneIcon = text("scene_icon");
  s->headImageUrl = text("scene_background");
  s->ageFrom = text("age_from");
  s->ageTo = text("age_to");
  return s;
}

std::shared_ptr<Scene> Scene::buildSceneObjectForDict(const QVariant& dict) { return initWithDictionary(dict); }
