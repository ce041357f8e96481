/*
 * Stores stories in SONG and reads them back, singly or as folder lists joined with FOLDERSONG. A
 * query's result goes through SongColumns and readCommonFields, and a multi-chapter story then
 * fetches its chapters with a second query. insertWithSong inserts or updates on the object's own
 * connection under its lock, while addSongList wraps many addSong calls in one transaction on the
 * queue's connection. Where both are needed, the queue is taken before the connection's lock.
 * Helpers that are handed a connection do not lock it, and leave its error for the caller.
 */
#include "store/SqlSongDao.h"

#include <QSet>

#include "Utils/PinyinHelper.h"
#include "Utils/StringHelper.h"
#include "model/AudioKind.h"
#include "model/Chapter.h"
#include "model/ServerValue.h"
#include "platform/Log.h"
#include "store/SqlChapterDao.h"
#include "store/WLDBManager.h"

const QString SqlSongDao::kTable = QStringLiteral("SONG");

namespace {

const QString& existsSql() {
  static const QString sql = SqlBaseDao::SQL("SELECT count(id) FROM %@ WHERE id = ?", SqlSongDao::kTable);
  return sql;
}

// Bound by position from runInsert. The order is not that of updateSql: type comes before name
// here, and age and age_label before time.
const QString& insertSql() {
  static const QString sql = SqlBaseDao::SQL(
      "INSERT INTO %@ (id, type, name, name_index, author, taxonomy, description, face_url, play_url, file_url, "
      "html_url, down_url, filesize, filesize_label, age, age_label, time, chapter_number, disallow_download, "
      "has_lyrics, is_original,is_multichapter, audio_id, diggup_times, md5hash, editor_comment) VALUES (?, ?, ?, ?, "
      "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      SqlSongDao::kTable);
  return sql;
}

// face_url and audio_id are not among the columns set, so an update leaves them as the insert
// stored them.
const QString& updateSql() {
  static const QString sql = SqlBaseDao::SQL(
      "UPDATE %@ SET name = ?,type = ?, name_index = ?, author = ?, taxonomy = ?,description = ?, play_url = ?, "
      "file_url = ?, html_url =  ?,down_url = ?, filesize = ?, filesize_label = ?, time = ?, age = ?, age_label = "
      "?,chapter_number = ?, disallow_download = ?, has_lyrics = ?, is_original = ?,is_multichapter = ?, "
      "diggup_times= ?, md5hash = ?, editor_comment = ? WHERE id = ?",
      SqlSongDao::kTable);
  return sql;
}

// -1 when the story has no audio id, else its 32-bit integer value.
qint64 audioIdValue(const QString& audioId) {
  if (audioId.isEmpty()) return -1;
  // A number wider than 32 bits keeps its low 32 bits: 4294967301 becomes 5.
  return qint32(ServerValue::integerValue(audioId));
}

// A null QString is bound as NULL, so a story read and written back keeps an absent hash absent.
QString md5OrNull(const QString& text) { return StringHelper::isEmpty(text) ? QString() : text; }

// Column positions of a result, looked up once per result rather than once
// per row and field.
struct SongColumns {
  // The positions hold for this one result. A negative position means the column is missing, which
  // readCommonFields tests for add_time, as that comes from the join with FOLDERSONG and not from
  // a query on SONG alone.
  explicit SongColumns(const SqlResultSet& rs)
      : id(rs.columnIndexForName("id")),
        type(rs.columnIndexForName("type")),
        name(rs.columnIndexForName("name")),
        nameIndex(rs.columnIndexForName("name_index")),
        author(rs.columnIndexForName("author")),
        authorId(rs.columnIndexForName("author_id")),
        lyrics(rs.columnIndexForName("lyrics")),
        taxonomy(rs.columnIndexForName("taxonomy")),
        faceUrl(rs.columnIndexForName("face_url")),
        playUrl(rs.columnIndexForName("play_url")),
        downUrl(rs.columnIndexForName("down_url")),
        fileUrl(rs.columnIndexForName("file_url")),
        htmlUrl(rs.columnIndexForName("html_url")),
        filesize(rs.columnIndexForName("filesize")),
        filesizeLabel(rs.columnIndexForName("filesize_label")),
        time(rs.columnIndexForName("time")),
        age(rs.columnIndexForName("age")),
        ageLabel(rs.columnIndexForName("age_label")),
        description(rs.columnIndexForName("description")),
        chapterNumber(rs.columnIndexForName("chapter_number")),
        disallowDownload(rs.columnIndexForName("disallow_download")),
        hasLyrics(rs.columnIndexForName("has_lyrics")),
        isOriginal(rs.columnIndexForName("is_original")),
        isMultichapter(rs.columnIndexForName("is_multichapter")),
        diggupTimes(rs.columnIndexForName("diggup_times")),
        md5hash(rs.columnIndexForName("md5hash")),
        editorComment(rs.columnIndexForName("editor_comment")),
        addTime(rs.columnIndexForName("add_time")) {}
  int id, type, name, nameIndex, author, authorId, lyrics, taxonomy, faceUrl, playUrl, downUrl, fileUrl, htmlUrl,
      filesize, filesizeLabel, time, age, ageLabel, description, chapterNumber, disallowDownload, hasLyrics,
      isOriginal, isMultichapter, diggupTimes, md5hash, editorComment, addTime;
};

// The fields both readers fill the same way.
SongPtr readCommonFields(const SqlResultSet& rs, const SongColumns& c) {
  auto s = std::make_shared<Song>();
  s->sid = rs.intForColumnIndex(c.id);
  // insertWithSong later parses this text back into sid, so the two must name the same number.
  s->songId = QString::number(qint32(s->sid));
  s->name = rs.stringForColumnIndex(c.name);
  s->faceUrl = rs.stringForColumnIndex(c.faceUrl);
  s->url = rs.stringForColumnIndex(c.playUrl);
  s->htmlUrl = rs.stringForColumnIndex(c.htmlUrl);
  s->downUrl = rs.stringForColumnIndex(c.downUrl);
  s->fileUrl = rs.stringForColumnIndex(c.fileUrl);
  s->taxonomy = rs.stringForColumnIndex(c.taxonomy);
  // Rows without an index letter get one worked out from the name, which must be set by now. An
  // empty but stored index is kept.
  s->nameIndex = rs.columnIsNull(c.nameIndex) ? PinyinHelper::getPinyinFirstLetter(s->name)
                                              : rs.stringForColumnIndex(c.nameIndex);
  s->author = rs.stringForColumnIndex(c.author);
  s->authorId = rs.intForColumnIndex(c.authorId);
  s->text = rs.stringForColumnIndex(c.description);
  s->lyrics = rs.stringForColumnIndex(c.lyrics);
  s->age = rs.intForColumnIndex(c.age);
  s->ageLabel = rs.stringForColumnIndex(c.ageLabel);
  s->chapterNumber = rs.stringForColumnIndex(c.chapterNumber);
  s->filesize = rs.intForColumnIndex(c.filesize);
  s->time = rs.stringForColumnIndex(c.time);
  s->isDisallowDownload = rs.intForColumnIndex(c.disallowDownload) != 0;
  s->hasLyrics = rs.intForColumnIndex(c.hasLyrics) != 0;
  s->isOriginal = rs.intForColumnIndex(c.isOriginal) != 0;
  s->diggup_times = rs.intForColumnIndex(c.diggupTimes);
  s->isMultichapter = rs.intForColumnIndex(c.isMultichapter) != 0;
  // Type 0 is a story, other values a chapter; the folder queries that ask for type = 0 rely on
  // this.
  s->isChapter = rs.intForColumnIndex(c.type) != 0;
  s->md5hash = md5OrNull(rs.stringForColumnIndex(c.md5hash));
  s->editorComment = rs.stringForColumnIndex(c.editorComment);
  // Without the column, or with NULL in it, addtime keeps its default. For a scene's link the
  // value is the place in the list, not a time.
  if (c.addTime >= 0 && !rs.columnIsNull(c.addTime)) s->addtime = rs.longLongIntForColumnIndex(c.addTime);
  return s;
}

void loadChapters(const SongPtr& s) {
  // Runs on the connection SqlChapterDao gets for itself, while the caller's result is still open.
  // If that is the connection the caller has locked, the same thread takes the lock a second time.
  // The story's sid must be set, as the chapters are found by it.
  s->chapterSongs = SqlChapterDao().chapterArrayWithSong(s);
}

}  // namespace

namespace {
SongPtr readListRow(const SqlResultSet& rs, const SongColumns& c) {
  SongPtr s = readCommonFields(rs, c);
  s->filesizeLabel = rs.stringForColumnIndex(c.filesizeLabel);
  if (s->isMultichapter) loadChapters(s);
  return s;
}
}  // namespace

// The second parameter is ignored. The columns are looked up again on each call, so a loop over
// many rows is better served by buildResultArrayWithResultSet.
SongPtr SqlSongDao::buildSongObjectForSqlColumn(const SqlResultSet& rs, qint64) {
  return readListRow(rs, SongColumns(rs));
}

SongPtr SqlSongDao::buildSongObjectForSqlColumn(const SqlResultSet& rs) {
  const SongColumns c(rs);
  SongPtr s = readCommonFields(rs, c);
  const QString label = rs.stringForColumnIndex(c.filesizeLabel);
  // An empty label becomes null here, whereas readListRow passes it on as read.
  s->filesizeLabel = label.isEmpty() ? QString() : label;
  // A row that is itself a chapter loads no chapters, even if marked as multi-chapter.
  if (s->isMultichapter && !s->isChapter) loadChapters(s);
  return s;
}

QList<SongPtr> SqlSongDao::buildResultArrayWithResultSet(SqlResultSet& rs, qint64) {
  QList<SongPtr> out;
  // A result that is not valid has no columns to look up; the list is then empty and the error
  // stays on the connection for the caller to log.
  if (rs.isValid()) {
    const SongColumns c(rs);
    while (rs.next()) out.append(readListRow(rs, c));
  }
  rs.close();
  return out;
}

QList<SongPtr> SqlSongDao::resultArrayWithFolderId(qint64 folderId) {
  static const QString newestFirst = SQL(
      "SELECT a.*, b.add_time FROM %@ AS a INNER JOIN FOLDERSONG AS b ON a.id = b.id WHERE  b.folder_id = ? and "
      "a.type = 0 ORDER BY b.add_time DESC",
      kTable);
  static const QString oldestFirst = SQL(
      "SELECT a.*, b.add_time FROM %@ AS a INNER JOIN FOLDERSONG AS b ON a.id = b.id WHERE  b.folder_id = ? and "
      "a.type = 0 ORDER BY b.add_time ASC",
      kTable);
  // These three folders list the latest link first. Others run upwards by add_time, which for a
  // scene's folder gives its list order, as the links were stored with positions 0, 1, 2 and so
  // on.
  const bool newest = folderId == -1 || folderId == -3 || folderId == -4;
  QList<SongPtr> out;
  // Waits for its turn on the queue, so a scene's transaction is seen whole or not at all. Loading
  // chapters inside takes the other connection's lock, so code that holds that lock must not wait
  // for the queue, or the two could block each other.
  WLDBManager::shareInstance()->getDatabaseQueue()->inDatabase([&](SqlDatabase& db) {
    SqlResultSet rs = db.executeQuery(newest ? newestFirst : oldestFirst, {folderId});
    out = buildResultArrayWithResultSet(rs, folderId);
    logIfError(db);
  });
  return out;
}

QList<SongPtr> SqlSongDao::resultArrayWithFolderId(qint64 folderId, const QString& taxonomy) {
  // A category is one whole piece of the comma-separated list: the text is
  // matched exactly (no wildcards), so "故事" does not pull in "童话故事".
  static const QString sql = SQL(
      "SELECT a.*, b.add_time FROM %@ AS a INNER JOIN FOLDERSONG AS b ON a.id = b.id WHERE b.folder_id = ? and "
      "instr(',' || a.taxonomy || ',', ?) > 0 ORDER BY b.add_time DESC",
      kTable);
  auto lock = conn().lock();
  // The added commas let the first and last piece match too: "a,b" becomes ",a,b,", which contains
  // ",b,". A NULL taxonomy makes the whole test NULL, so such a story is left out.
  SqlResultSet rs = conn().executeQuery(sql, {folderId, QStringLiteral(",%1,").arg(taxonomy)});
  QList<SongPtr> out = buildResultArrayWithResultSet(rs, folderId);
  logIfError(conn());
  return out;
}

QList<SongPtr> SqlSongDao::resultArrayWithFolderId(qint64 folderId, qint64 page, qint64 limitNum) {
  static const QString sql = SQL(
      "SELECT a.*, b.add_time FROM %@ AS a INNER JOIN FOLDERSONG AS b ON a.id = b.id WHERE b.folder_id = ? AND "
      "a.type = 0 ORDER BY b.add_time DESC limit ?, ?",
      kTable);
  auto lock = conn().lock();
  // Pages count from 1: page 3 with 20 per page skips 40 rows. SQLite takes a negative offset as
  // 0, so page 0 gives the same rows as page 1, and a negative limitNum lifts the limit.
  SqlResultSet rs = conn().executeQuery(sql, {folderId, limitNum * (page - 1), limitNum});
  QList<SongPtr> out = buildResultArrayWithResultSet(rs, folderId);
  logIfError(conn());
  return out;
}

qint32 SqlSongDao::resultCountAtFolderId(qint64 folderId) {
  // The conditions match those of the paged list, so this is the total its pages add up to.
  static const QString sql = SQL(
      "SELECT count(a.id) FROM %@ AS a INNER JOIN FOLDERSONG AS b ON a.id = b.id WHERE b.folder_id = ? AND a.type = 0",
      kTable);
  auto lock = conn().lock();
  SqlResultSet rs = conn().executeQuery(sql, {folderId});
  const qint32 n = rs.next() ? rs.intForColumnIndex(0) : 0;
  rs.close();
  logIfError(conn());
  return n;
}

SongPtr SqlSongDao::firstSongWithFolderId(qint64 folderId, const QString& taxonomy) {
  static const QString sql = SQL(
      "SELECT a.*, b.add_time FROM %@ AS a INNER JOIN FOLDERSONG AS b ON a.id = b.id WHERE b.folder_id = ? and "
      "instr(',' || a.taxonomy || ',', ?) > 0 ORDER BY b.add_time DESC LIMIT 0, 1",
      kTable);
  auto lock = conn().lock();
  SqlResultSet rs = conn().executeQuery(sql, {folderId, QStringLiteral(",%1,").arg(taxonomy)});
  SongPtr s;
  // The row has to be built before the result is closed.
  if (rs.next()) s = buildSongObjectForSqlColumn(rs);
  rs.close();
  logIfError(conn());
  return s;
}

QStringList SqlSongDao::resultSongCategoriesArray() {
  // DISTINCT removes equal whole texts; "a,b" and "b,c" both come back, and the repeated b is
  // dropped further down.
  static const QString sql = SQL(
      "SELECT DISTINCT a.taxonomy FROM %@ AS a INNER JOIN FOLDERSONG AS b ON a.id = b.id WHERE b.folder_id = ?", kTable);
  QString joined;
  {
    // The inner block ends the lock before the text is split, which needs no database.
    auto lock = conn().lock();
    SqlResultSet rs = conn().executeQuery(sql, {-1});
    while (rs.next()) {
      const QString t = rs.stringForColumnIndex(0);
      // A NULL taxonomy joins as "(null)" and is thrown out again below, as is the empty piece
      // after the last comma.
      joined += (t.isNull() ? QStringLiteral("(null)") : t) + QLatin1Char(',');
    }
    rs.close();
    logIfError(conn());
  }
  QStringList names;
  QSet<QString> seen;
  // Names keep the order in which they first appear: "a,b,b,c," gives a, b, c.
  for (const QString& piece : joined.split(QLatin1Char(','))) {
    if (piece.isEmpty() || piece == QLatin1String("(null)") || seen.contains(piece)) continue;
    seen.insert(piece);
    names << piece;
  }
  return names;
}

bool SqlSongDao::hasSongId(qint64 songId) {
  auto lock = conn().lock();
  SqlResultSet rs = conn().executeQuery(existsSql(), {songId});
  // No row, as after a failed query, reads as not stored, and nothing is logged here.
  return rs.next() && rs.intForColumnIndex(0) > 0;
}

SongPtr SqlSongDao::selectOneRowObjectSong(qint64 songId) {
  static const QString sql = SQL("SELECT * FROM %@ WHERE id = ?", kTable);
  auto lock = conn().lock();
  SqlResultSet rs = conn().executeQuery(sql, {songId});
  SongPtr s;
  if (rs.next()) s = buildSongObjectForSqlColumn(rs);
  return s;
}

// songId picks the row and may differ from s->sid, which is not written. The song must not be
// null, and on a shared connection the caller holds the lock.
bool SqlSongDao::runUpdate(SqlDatabase& db, const SongPtr& s, qint64 songId) {
  return db.executeUpdate(updateSql(),
                          {s->name, s->isChapter, s->nameIndex, s->author, s->taxonomy, s->text, s->url, s->fileUrl,
                           s->htmlUrl, s->downUrl, s->filesize, s->filesizeLabel, s->time, s->age, s->ageLabel,
                           s->chapterNumber, s->isDisallowDownload, s->hasLyrics, s->isOriginal, s->isMultichapter,
                           s->diggup_times, s->md5hash, s->editorComment, songId});
}

bool SqlSongDao::runInsert(SqlDatabase& db, const SongPtr& s) {
  return db.executeUpdate(insertSql(),
                          {s->sid, s->isChapter, s->name, s->nameIndex, s->author, s->taxonomy, s->text, s->faceUrl,
                           s->url, s->fileUrl, s->htmlUrl, s->downUrl, s->filesize, s->filesizeLabel, s->age,
                           s->ageLabel, s->time, s->chapterNumber, s->isDisallowDownload, s->hasLyrics, s->isOriginal,
                           s->isMultichapter, audioIdValue(s->audioId), s->diggup_times, s->md5hash,
                           s->editorComment});
}

bool SqlSongDao::updateAtSongId(qint64 songId, const SongPtr& song) {
  if (!song) return false;
  auto lock = conn().lock();
  // Also true when no row has this id, since an UPDATE that matches nothing succeeds.
  const bool ok = runUpdate(conn(), song, songId);
  logIfError(conn());
  return ok;
}

qint64 SqlSongDao::insertWithSong(const SongPtr& song, bool* inserted) {
  if (inserted) *inserted = false;
  if (!song) return 0;
  // For a story the text id wins and the caller's object is changed: songId "42" with sid 0 is
  // stored under 42. A chapter keeps its sid, as its songId is put together from audio id and sid.
  if (!song->isChapter) {
    const qint64 fromText = ServerValue::integerValue(song->songId);
    if (song->sid != fromText) song->sid = fromText;
  }
  // Check, insert and lastInsertRowId share one hold of the lock; hasSongId and updateAtSongId
  // take it again on the same thread.
  auto lock = conn().lock();
  if (hasSongId(song->sid)) {
    // A story already stored is overwritten, and inserted stays false so the caller can tell the
    // two outcomes apart.
    updateAtSongId(song->sid, song);
    return song->sid;
  }
  if (!runInsert(conn(), song)) {
    // The queue's connection may have stored the same story in between.
    if (conn().lastErrorIsConstraint() && hasSongId(song->sid)) {
      updateAtSongId(song->sid, song);
      return song->sid;
    }
    logIfError(conn());
    return 0;
  }
  if (inserted) *inserted = true;
  return conn().lastInsertRowId();
}

// True means the song was not stored before, not that the insert worked: the caller has to ask db
// for an error. Unlike insertWithSong it uses sid as it stands, so sid must already be right.
bool SqlSongDao::addSong(const SongPtr& song, SqlDatabase& db) {
  if (!song) return false;
  SqlResultSet rs = db.executeQuery(existsSql(), {song->sid});
  const bool exists = rs.next() && rs.intForColumnIndex(0) > 0;
  rs.close();
  // Checked before writing, because a failed query also yields no row and would otherwise look
  // like a new song.
  if (db.hadError()) return false;
  if (exists) {
    runUpdate(db, song, song->sid);
    return false;
  }
  runInsert(db, song);
  return true;
}

qint64 SqlSongDao::addSongList(const QList<SongPtr>& songs) {
  qint64 n = 0;
  const bool committed = WLDBManager::shareInstance()->getDatabaseQueue()->inTransaction([&](SqlDatabase& db, bool* rollback) {
    SqlChapterDao chapterDao;
    for (const SongPtr& s : songs) {
      if (!s) continue;
      // Counts new stories alone; an updated one adds nothing, nor does a second copy in the same
      // list, which is found as stored by then.
      if (addSong(s, db) && !db.hadError()) ++n;
      // A stored story still gets chapters it lacks, while those it has are left alone.
      if (!db.hadError() && AudioKind::hasChapters(s)) chapterDao.addChapterList(s->chapterSongs, db);
      // The first error ends the loop and undoes the stories written before it as well.
      if (logIfError(db)) {
        *rollback = true;
        return;
      }
    }
  });
  // Nothing of a rolled-back list stays stored, so nothing was inserted.
  return committed ? n : 0;
}
