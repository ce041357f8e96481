/*
 * Saves, looks up and deletes a story's chapter index and progress, keyed by songId.
 */
#pragma once
#include "model/SongPlayProgress.h"
#include "store/SqlBaseDao.h"

// The SONGPLAYPROGRESS table: at most one saved chapter position per story.
class SqlSongPlayProgressDao : public SqlBaseDao {
 public:
  static const QString kTable;

  bool isSongAlreadySavedProgress(qint64 songId);
  void savePlayProgressForSong(qint64 songId, qint64 chapterIndex, float progress);
  // Needs a story without a row; savePlayProgressForSong checks that first.
  void insertPlayProgressForSong(qint64 songId, qint64 chapterIndex, float progress);
  void updatePlayProgressForSong(qint64 songId, qint64 chapterIndex, float progress);
  // Null when nothing is saved for the story.
  SongPlayProgressPtr getPlayProgressForSong(qint64 songId);
  bool deletePlayProgressForSong(qint64 songId);
};
