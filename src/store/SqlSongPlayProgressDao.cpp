/*
 * Keeps the playback position of each story in one row keyed by audio_id. Saving counts the
 * story's rows first, then updates or inserts; reading makes the same count before it fetches. The
 * methods lock the connection themselves, and save and get call others while holding it, so the
 * lock has to be re-entrant.
 */
#include "store/SqlSongPlayProgressDao.h"

const QString SqlSongPlayProgressDao::kTable = QStringLiteral("SONGPLAYPROGRESS");

bool SqlSongPlayProgressDao::isSongAlreadySavedProgress(qint64 songId) {
  static const QString sql = SQL("SELECT count(audio_id) FROM %@ WHERE audio_id = ?", kTable);
  auto lock = conn().lock();
  SqlResultSet rs = conn().executeQuery(sql, {songId});
  // count() yields a row even when nothing matches, so the value decides: 0 for an unsaved story,
  // 1 for a saved one.
  return rs.next() && rs.intForColumnIndex(0) > 0;
}

void SqlSongPlayProgressDao::savePlayProgressForSong(qint64 songId, qint64 chapterIndex, float progress) {
  // One hold of the connection: two savers of one story cannot both insert.
  auto lock = conn().lock();
  if (isSongAlreadySavedProgress(songId)) updatePlayProgressForSong(songId, chapterIndex, progress);
  else insertPlayProgressForSong(songId, chapterIndex, progress);
}

// audio_id is the primary key: a second insert for the same story fails and leaves the old
// position.
void SqlSongPlayProgressDao::insertPlayProgressForSong(qint64 songId, qint64 chapterIndex, float progress) {
  static const QString sql = SQL("INSERT INTO %@ (audio_id, chapter_index, progress) VALUES (?, ?, ?)", kTable);
  auto lock = conn().lock();
  conn().executeUpdate(sql, {songId, chapterIndex, progress});
  logIfError(conn());
}

void SqlSongPlayProgressDao::updatePlayProgressForSong(qint64 songId, qint64 chapterIndex, float progress) {
  static const QString sql = SQL("UPDATE %@ SET chapter_index = ?, progress = ? WHERE audio_id = ?", kTable);
  auto lock = conn().lock();
  // Values bind in placeholder order, so songId comes last here but first in the insert.
  conn().executeUpdate(sql, {chapterIndex, progress, songId});
  logIfError(conn());
}

SongPlayProgressPtr SqlSongPlayProgressDao::getPlayProgressForSong(qint64 songId) {
  static const QString sql = SQL("SELECT * FROM %@ WHERE audio_id = ?", kTable);
  auto lock = conn().lock();
  if (!isSongAlreadySavedProgress(songId)) return nullptr;
  SqlResultSet rs = conn().executeQuery(sql, {songId});
  if (!rs.next()) return nullptr;
  return SongPlayProgress::initWithAudioId(rs.intForColumn("audio_id"), rs.intForColumn("chapter_index"),
                                           float(rs.doubleForColumn("progress")));
}

// Deleting a story that has no row is no SQL error.
bool SqlSongPlayProgressDao::deletePlayProgressForSong(qint64 songId) {
  static const QString sql = SQL("DELETE FROM %@ WHERE audio_id = ?", kTable);
  auto lock = conn().lock();
  return conn().executeUpdate(sql, {songId});
}
