#pragma once
#include <QList>

#include "model/Scene.h"
#include "store/SqlBaseDao.h"

// The SCENE table: the scenes of the scene shelf.
class SqlSceneDao : public SqlBaseDao {
 public:
  static const QString kTable;

  QList<ScenePtr> resultArray();  // in the order first stored
  bool hasSceneId(const QString& sceneId);
  // Inserts a new scene (not yet marked as stored), or updates an existing one.
  void insertWithScene(const ScenePtr& scene);
  bool updateAtSceneId(const QString& sceneId, const ScenePtr& scene);
  bool deleteAtsceneId(const QString& sceneId);
  ScenePtr selectOneRowObjectScene(const QString& sceneId);
  // Marks the scene as stored on the device and updates its row on the given
  // connection (inside the scene transaction).
  void updateScene(const ScenePtr& scene, SqlDatabase& db);

  static ScenePtr buildSceneObjectForSqlColumn(const SqlResultSet& rs);
};
