/*
 * Turns Chapter objects into CHAPTER rows and rows back into chapters. The readers take the
 * connection's lock, run a query and hand the result to readList, which builds each chapter and
 * ties it to the story passed in. Writes go two ways: insertWithChapter works on the object's own
 * connection, locks it and logs, while addChapterList works on a connection handed in, takes no
 * lock and leaves an error there for the caller to find. Values are bound by position, so a
 * statement's columns and its value list must change together.
 */
#include "store/SqlChapterDao.h"

#include "Utils/StringHelper.h"
#include "model/ServerValue.h"
#include "platform/Log.h"
#include "store/WLDBManager.h"

const QString SqlChapterDao::kTable = QStringLiteral("CHAPTER");

namespace {

const QString& chapterExistsSql() {
  static const QString sql = SqlBaseDao::SQL("SELECT count(id) FROM %@ WHERE id = ?", SqlChapterDao::kTable);
  return sql;
}

// -1 stands for no audio id. The number is cut to 32 bits, the width at which the reader fetches
// audio_id: 4294967301 would be stored as 5.
qint64 chapterAudioIdValue(const QString& audioId) {
  if (audioId.isEmpty()) return -1;
  return qint32(ServerValue::integerValue(audioId));
}

}  // namespace

bool SqlChapterDao::hasChapterId(qint64 chapterId) {
  // insertWithChapter calls this while it already holds the lock, so the lock must let the same
  // thread take it twice.
  auto lock = conn().lock();
  SqlResultSet rs = conn().executeQuery(chapterExistsSql(), {chapterId});
  return rs.next() && rs.intForColumnIndex(0) > 0;
}

ChapterPtr SqlChapterDao::buildChapterObjectForSqlColumn(const SqlResultSet& rs) {
  auto c = std::make_shared<Chapter>();
  c->sid = rs.intForColumn("id");
  const qint32 audioId = rs.intForColumn("audio_id");
  if (audioId != 0) c->audioId = QString::number(audioId);
  // Needs audioId and sid, so it stays below the lines that set them.
  c->songId = Chapter::chapterSongId(c->audioId, c->sid);
  c->name = rs.stringForColumn("name");
  c->faceUrl = rs.stringForColumn("face_url");
  c->url = rs.stringForColumn("play_url");
  c->htmlUrl = rs.stringForColumn("html_url");
  c->fileUrl = rs.stringForColumn("file_url");
  c->downUrl = rs.stringForColumn("down_url");
  c->author = rs.stringForColumn("author");
  c->authorId = rs.intForColumn("author_id");
  c->lyrics = rs.stringForColumn("lyrics");
  c->filesize = rs.intForColumn("filesize");
  c->filesizeLabel = rs.stringForColumn("filesize_label");
  c->time = rs.stringForColumn("time");
  c->isDisallowDownload = rs.boolForColumn("disallow_download");
  c->hasLyrics = rs.boolForColumn("has_lyrics");
  c->isOriginal = rs.boolForColumn("is_original");
  c->isChapter = true;
  c->audioIndex = rs.intForColumn("chapter_index");
  const QString md5 = rs.stringForColumn("md5hash");
  // A null text is bound as NULL when the chapter is written back, so an absent hash does not turn
  // into an empty one.
  c->md5hash = StringHelper::isEmpty(md5) ? QString() : md5;
  return c;
}

QList<ChapterPtr> SqlChapterDao::readList(SqlResultSet& rs, const SongPtr& song) {
  QList<ChapterPtr> out;
  while (rs.next()) {
    ChapterPtr c = buildChapterObjectForSqlColumn(rs);
    c->basedSong = song;
    out.append(c);
  }
  rs.close();
  // The error belongs to the connection, not to the result: the caller must still hold the lock,
  // or another thread's statement could replace it.
  logIfError(conn());
  return out;
}

QList<ChapterPtr> SqlChapterDao::chapterArrayWithSong(const SongPtr& song) {
  static const QString sql = SQL("SELECT * FROM %@ WHERE audio_id = ? ORDER BY chapter_index ASC", kTable);
  if (!song) return {};
  auto lock = conn().lock();
  SqlResultSet rs = conn().executeQuery(sql, {song->sid});
  return readList(rs, song);
}

QList<ChapterPtr> SqlChapterDao::chapterArrayWithFolderId(qint64 folderId, const SongPtr& song) {
  // The link's id is the chapter's own id; audio_id then keeps out chapters of other stories
  // linked to the same folder.
  static const QString sql = SQL(
      "SELECT a.*, b.add_time FROM %@ AS a INNER JOIN FOLDERSONG AS b ON a.id = b.id WHERE b.folder_id = ? and "
      "a.audio_id = ? ORDER BY a.chapter_index ASC",
      kTable);
  if (!song) return {};
  auto lock = conn().lock();
  SqlResultSet rs = conn().executeQuery(sql, {folderId, song->sid});
  return readList(rs, song);
}

qint32 SqlChapterDao::numbersOfDownloadedChapters(const SongPtr& song) {
  static const QString sql = SQL(
      "SELECT count(a.id) FROM %@ AS a INNER JOIN FOLDERSONG AS b ON a.id = b.id WHERE b.folder_id = ? AND a.audio_id = ?",
      kTable);
  if (!song) return 0;
  auto lock = conn().lock();
  SqlResultSet rs = conn().executeQuery(sql, {-7, song->sid});
  // A count gives one row even when nothing matches, so the 0 here is for a query that failed.
  const qint32 n = rs.next() ? rs.intForColumnIndex(0) : 0;
  rs.close();
  logIfError(conn());
  return n;
}

bool SqlChapterDao::runInsert(SqlDatabase& db, const ChapterPtr& c) {
  static const QString sql = SQL(
      "INSERT INTO %@ (id, audio_id, name, author, face_url, play_url, file_url, html_url, down_url, filesize, "
      "filesize_label, time, disallow_download, has_lyrics, is_original, chapter_index, md5hash) VALUES (?, ?, ?, ?, "
      "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      kTable);
  return db.executeUpdate(sql, {c->sid, chapterAudioIdValue(c->audioId), c->name, c->author, c->faceUrl, c->url, c->fileUrl,
                                c->htmlUrl, c->downUrl, c->filesize, c->filesizeLabel, c->time, c->isDisallowDownload,
                                c->hasLyrics, c->isOriginal, c->audioIndex, c->md5hash});
}

// The row is picked by chapterId, bound last, and its id is not rewritten from the object. An id
// without a row still answers true, as an UPDATE that matches nothing is no error.
bool SqlChapterDao::updateAtChapterId(qint64 chapterId, const ChapterPtr& c) {
  static const QString sql = SQL(
      "UPDATE %@ SET name = ?, author = ?, face_url = ?, play_url = ?, file_url = ?, html_url =  ?, down_url = ?, "
      "filesize = ?, filesize_label = ?, time = ?, disallow_download = ?, has_lyrics = ?, is_original = ?, audio_id = "
      "?,chapter_index = ?, md5hash = ? WHERE id = ?",
      kTable);
  if (!c) return false;
  auto lock = conn().lock();
  const bool ok = conn().executeUpdate(
      sql, {c->name, c->author, c->faceUrl, c->url, c->fileUrl, c->htmlUrl, c->downUrl, c->filesize, c->filesizeLabel,
            c->time, c->isDisallowDownload, c->hasLyrics, c->isOriginal, chapterAudioIdValue(c->audioId), c->audioIndex,
            c->md5hash, chapterId});
  logIfError(conn());
  return ok;
}

qint64 SqlChapterDao::insertWithChapter(const ChapterPtr& chapter) {
  if (!chapter || chapter->sid == 0) return 0;
  // Held from the check to lastInsertRowId, so no other thread's statement on this connection
  // comes between.
  auto lock = conn().lock();
  if (hasChapterId(chapter->sid)) {
    updateAtChapterId(chapter->sid, chapter);
    return chapter->sid;
  }
  if (!runInsert(conn(), chapter)) {
    // The constraint test comes first because hasChapterId runs a new statement on the connection
    // whose last error is being asked for.
    if (conn().lastErrorIsConstraint() && hasChapterId(chapter->sid)) {  // stored in between by the queue
      updateAtChapterId(chapter->sid, chapter);
      return chapter->sid;
    }
    logIfError(conn());
    return 0;
  }
  return conn().lastInsertRowId();
}

qint64 SqlChapterDao::insertWithChapterList(const QList<ChapterPtr>& chapters) {
  qint64 n = 0;
  WLDBManager::shareInstance()->getDatabaseQueue()->inDatabase([&](SqlDatabase&) {
    // Updates count as well, since insertWithChapter then returns the chapter's id.
    for (const ChapterPtr& c : chapters)
      if (insertWithChapter(c) > 0) ++n;
  });
  return n;
}

// Chapters already stored are left as they are, not updated. One listed twice goes in once,
// because the second check sees the first insert on the same connection.
void SqlChapterDao::addChapterList(const QList<ChapterPtr>& chapters, SqlDatabase& db) {
  int inserted = 0;
  for (const ChapterPtr& c : chapters) {
    if (!c) continue;
    SqlResultSet rs = db.executeQuery(chapterExistsSql(), {c->sid});
    const bool exists = rs.next() && rs.intForColumnIndex(0) > 0;
    rs.close();
    // Stopping at once keeps the failed statement the last one on db, so the caller's own check
    // sees it and rolls back.
    if (db.hadError()) return;
    if (!exists) {
      if (!runInsert(db, c)) return;
      ++inserted;
    }
  }
  qCDebug(lcStore, "add charpter %d", inserted);
}
