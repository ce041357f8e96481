/*
 * Keeps the scenes in SCENE and turns rows into Scene objects. Updates share one statement in
 * runUpdate, which is given a connection and neither locks nor logs. The methods without a
 * connection parameter lock the object's own connection; updateScene runs on the caller's
 * connection inside a transaction and leaves errors there.
 */
#include "store/SqlSceneDao.h"

const QString SqlSceneDao::kTable = QStringLiteral("SCENE");

namespace {
const QString& sceneUpdateSql() {
  static const QString sql = SqlBaseDao::SQL(
      "UPDATE %@ SET scene_name = ?,scene_icon = ?,is_custom_scene = ?, scene_head_image = ?, is_local = ? WHERE "
      "scene_id = ?",
      SqlSceneDao::kTable);
  return sql;
}

// Binds by position, with sceneId last for the WHERE part, so this list must follow the order in
// sceneUpdateSql.
bool runUpdate(SqlDatabase& db, const QString& sceneId, const Scene& s) {
  return db.executeUpdate(sceneUpdateSql(), {s.sceneName, s.sceneIcon, s.isCustomScene, s.headImageUrl, s.isLocal, sceneId});
}
}  // namespace

ScenePtr SqlSceneDao::buildSceneObjectForSqlColumn(const SqlResultSet& rs) {
  auto s = std::make_shared<Scene>();
  s->sceneId = rs.stringForColumn("scene_id");
  s->sceneName = rs.stringForColumn("scene_name");
  s->sceneIcon = rs.stringForColumn("scene_icon");
  s->isCustomScene = rs.boolForColumn("is_custom_scene");
  s->isLocal = rs.boolForColumn("is_local");
  s->headImageUrl = rs.stringForColumn("scene_head_image");
  return s;
}

QList<ScenePtr> SqlSceneDao::resultArray() {
  static const QString sql = SQL("SELECT * FROM %@", kTable);
  auto lock = conn().lock();
  SqlResultSet rs = conn().executeQuery(sql);
  QList<ScenePtr> out;
  while (rs.next()) out.append(buildSceneObjectForSqlColumn(rs));
  rs.close();
  logIfError(conn());
  return out;
}

bool SqlSceneDao::hasSceneId(const QString& sceneId) {
  static const QString sql = SQL("SELECT count(scene_id) FROM %@ WHERE scene_id = ?", kTable);
  auto lock = conn().lock();
  SqlResultSet rs = conn().executeQuery(sql, {sceneId});
  return rs.next() && rs.intForColumnIndex(0) > 0;
}

void SqlSceneDao::insertWithScene(const ScenePtr& scene) {
  // is_local is left out, so a new row takes the column's default.
  static const QString sql = SQL(
      "INSERT INTO %@ (scene_id,scene_name,scene_icon,is_custom_scene, scene_head_image) VALUES (?, ?, ?, ?, ?)", kTable);
  if (!scene) return;
  auto lock = conn().lock();
  // For a stored scene the object's isLocal overwrites the stored mark, so it must hold the right
  // value before the call. hasSceneId takes the lock again on the same thread.
  if (hasSceneId(scene->sceneId)) runUpdate(conn(), scene->sceneId, *scene);
  else conn().executeUpdate(sql, {scene->sceneId, scene->sceneName, scene->sceneIcon, scene->isCustomScene, scene->headImageUrl});
  logIfError(conn());
}

bool SqlSceneDao::updateAtSceneId(const QString& sceneId, const ScenePtr& scene) {
  if (!scene) return false;
  auto lock = conn().lock();
  return runUpdate(conn(), sceneId, *scene);
}

bool SqlSceneDao::deleteAtsceneId(const QString& sceneId) {
  static const QString sql = SQL("DELETE FROM %@ WHERE scene_id = ?", kTable);
  // Deleting an id that has no row also answers true.
  auto lock = conn().lock();
  return conn().executeUpdate(sql, {sceneId});
}

ScenePtr SqlSceneDao::selectOneRowObjectScene(const QString& sceneId) {
  static const QString sql = SQL("SELECT * FROM %@ WHERE scene_id = ?", kTable);
  auto lock = conn().lock();
  SqlResultSet rs = conn().executeQuery(sql, {sceneId});
  // A missing scene and a failed query both give nullptr.
  return rs.next() ? buildSceneObjectForSqlColumn(rs) : nullptr;
}

void SqlSceneDao::updateScene(const ScenePtr& scene, SqlDatabase& db) {
  if (!scene) return;
  // Set before the update because the statement takes is_local from the object. The caller puts
  // the flag back if its transaction is not committed.
  scene->isLocal = true;
  runUpdate(db, scene->sceneId, *scene);
}
