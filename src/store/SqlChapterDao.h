#pragma once
#include <QList>

#include "model/Chapter.h"
#include "model/Song.h"
#include "store/SqlBaseDao.h"

// The CHAPTER table: the chapters of multi-chapter stories, tied to their
// story by audio_id; a chapter counts as downloaded when linked to folder -7.
class SqlChapterDao : public SqlBaseDao {
 public:
  static const QString kTable;

  bool hasChapterId(qint64 chapterId);
  // The story's chapters by chapter index, each pointing back to the story.
  QList<ChapterPtr> chapterArrayWithSong(const SongPtr& song);
  QList<ChapterPtr> chapterArrayWithFolderId(qint64 folderId, const SongPtr& song);
  qint32 numbersOfDownloadedChapters(const SongPtr& song);
  // 0 for a chapter without id or a failure, the id after an update,
  // SQLite's row number after an insert.
  qint64 insertWithChapter(const ChapterPtr& chapter);
  bool updateAtChapterId(qint64 chapterId, const ChapterPtr& chapter);
  // Inserts or updates each chapter while holding the serial queue; the
  // number stored.
  qint64 insertWithChapterList(const QList<ChapterPtr>& chapters);
  // Inserts the chapters not yet stored, on the given connection (inside a
  // transaction); errors stay on the connection.
  void addChapterList(const QList<ChapterPtr>& chapters, SqlDatabase& db);

  static ChapterPtr buildChapterObjectForSqlColumn(const SqlResultSet& rs);

 private:
  QList<ChapterPtr> readList(SqlResultSet& rs, const SongPtr& song);
  bool runInsert(SqlDatabase& db, const ChapterPtr& c);
};
