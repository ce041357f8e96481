/*
 * Creates, refreshes and removes the links between folders and stories. Single links are handled
 * on the object's own connection under its lock. A scene's list goes through addSongList instead,
 * which runs one transaction on the queue's connection and passes that connection to the song,
 * chapter and scene classes. The add_time column holds clock seconds for a link made by
 * insertAtFolderID but the place in the list for a scene link, and SqlSongDao sorts by it in both
 * cases.
 */
#include "store/SqlFolderSongDao.h"

#include "model/AudioKind.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "store/SqlChapterDao.h"
#include "store/SqlSceneDao.h"
#include "store/SqlSongDao.h"
#include "store/WLDBManager.h"

const QString SqlFolderSongDao::kTable = QStringLiteral("FOLDERSONG");

namespace {
const QString& folderSongExistsSql() {
  static const QString sql = SqlBaseDao::SQL("SELECT count(id) FROM %@ WHERE folder_id = ? and id = ?", SqlFolderSongDao::kTable);
  return sql;
}
const QString& folderSongInsertSql() {
  static const QString sql = SqlBaseDao::SQL(
      "INSERT INTO %@ (folder_id, id, type, add_time, op_type, need_syn, list_order) VALUES (?, ?, ?, ?, ?, ?, ?)",
      SqlFolderSongDao::kTable);
  return sql;
}
}  // namespace

qint64 SqlFolderSongDao::SceneFolderId(const QString& sceneId) {
  quint64 hash = 0xcbf29ce484222325ULL;  // FNV-1a 64-bit offset basis
  const QByteArray bytes = sceneId.toUtf8();
  for (char c : bytes) {
    // The cast to quint8 matters where char is signed: the byte 0xE6 would be -26 and, widened to
    // 64 bits, would flip the upper bits of the hash as well.
    hash ^= quint64(quint8(c));
    // Unsigned multiplication wraps modulo 2^64, which the hash relies on.
    hash *= 0x100000001b3ULL;  // FNV 64-bit prime
  }
  return qint64(hash);
}

qint64 SqlFolderSongDao::currentTime() { return Clock::currentMSecsSinceEpoch() / 1000; }

// The unnamed parameters are ignored; folder and story id alone decide.
bool SqlFolderSongDao::hasOneRow(qint64, qint64 folderId, qint64 songId, qint64) {
  auto lock = conn().lock();
  SqlResultSet rs = conn().executeQuery(folderSongExistsSql(), {folderId, songId});
  return rs.next() && rs.intForColumnIndex(0) > 0;
}

bool SqlFolderSongDao::hasAtFolderID(qint64 folderId, qint64 songId) { return hasOneRow(0, folderId, songId, 1); }

bool SqlFolderSongDao::updateAddSongToFolderTime(qint64, qint64 folderId, qint64 songId, qint64) {
  static const QString sql = SQL("UPDATE %@ SET add_time = ? WHERE folder_id = ? and id = ?", kTable);
  auto lock = conn().lock();
  const bool ok = conn().executeUpdate(sql, {currentTime(), folderId, songId});
  logIfError(conn());
  return ok;
}

bool SqlFolderSongDao::insertAtFolderID(qint64 folderId, qint64 songId) {
  // The check and the insert run under one hold of the connection, so two
  // threads linking the same story cannot both insert.
  auto lock = conn().lock();
  if (hasOneRow(0, folderId, songId, 1)) {
    updateAddSongToFolderTime(0, folderId, songId, 1);
    return false;
  }
  const bool ok = conn().executeUpdate(folderSongInsertSql(), {folderId, songId, 1, currentTime(), 0, 0, 0});
  if (!ok && conn().lastErrorIsConstraint() && hasOneRow(0, folderId, songId, 1)) {
    // A scene transaction on the queue's connection linked it in between.
    updateAddSongToFolderTime(0, folderId, songId, 1);
    return false;
  }
  logIfError(conn());
  return ok;
}

bool SqlFolderSongDao::deleteAtFolderID(qint64 folderId, qint64 songId, int* removed) {
  static const QString sql = SQL("DELETE FROM %@ WHERE id = ? and folder_id = ?", kTable);
  auto lock = conn().lock();
  const bool ok = conn().executeUpdate(sql, {songId, folderId});
  // Read under the same lock, before another statement changes it. After a failure the connection
  // would still report an earlier statement's number, hence the 0.
  if (removed) *removed = ok ? conn().changes() : 0;
  logIfError(conn());
  return ok;
}

bool SqlFolderSongDao::deleteSongsAtFolderID(qint64 folderId) {
  auto lock = conn().lock();
  const bool ok = conn().executeUpdate(QStringLiteral("DELETE FROM FOLDERSONG WHERE folder_id = ?"), {folderId});
  logIfError(conn());
  return ok;
}

bool SqlFolderSongDao::addSongList(const QList<SongPtr>& songs, const ScenePtr& scene) {
  if (!scene) return false;
  const qint64 k = SceneFolderId(scene->sceneId);
  SqlDatabaseQueue* queue = WLDBManager::shareInstance()->getDatabaseQueue();
  // updateScene sets isLocal on the shared object before the commit, so the old value is kept for
  // a rollback.
  const bool wasLocal = scene->isLocal;
  const bool committed = queue->inTransaction([&](SqlDatabase& db, bool* rollback) {
    SqlSongDao songDao;
    SqlChapterDao chapterDao;
    qint64 position = 0;
    for (const SongPtr& s : songs) {
      if (!s) continue;
      songDao.addSong(s, db);
      if (!db.hadError()) {
        SqlResultSet rs = db.executeQuery(folderSongExistsSql(), {k, s->sid});
        const bool linked = rs.next() && rs.intForColumnIndex(0) > 0;
        rs.close();
        if (!db.hadError() && !linked) {
          // The position moves on with new links alone: if the second of three stories is already
          // linked, the first gets 0 and the third gets 1.
          if (db.executeUpdate(folderSongInsertSql(), {k, s->sid, 1, position, 0, 0, 0})) ++position;
        }
      }
      // Each step is skipped once an error stands, so that the failed statement is still the last
      // one when logIfError looks.
      if (!db.hadError() && AudioKind::hasChapters(s)) chapterDao.addChapterList(s->chapterSongs, db);
      if (logIfError(db)) {
        *rollback = true;
        return;
      }
    }
    if (!scene->isLocal) {
      SqlSceneDao().updateScene(scene, db);
      if (logIfError(db)) *rollback = true;
    }
  });
  if (!committed) scene->isLocal = wasLocal;  // nothing of it was stored
  return committed;
}
