#pragma once
#include <QList>
#include <QStringList>

#include "model/Song.h"
#include "store/SqlBaseDao.h"

// The SONG table: stories as the server describes them (type 0), and
// chapters stored as stories (type 1). Lists join it with FOLDERSONG.
class SqlSongDao : public SqlBaseDao {
 public:
  static const QString kTable;

  // Newest first for -1, -3 and -4, oldest first for every other folder and
  // for scenes; runs on the serial queue.
  QList<SongPtr> resultArrayWithFolderId(qint64 folderId);
  // Stories of the folder that carry the category as one of their
  // comma-separated category names, newest first.
  QList<SongPtr> resultArrayWithFolderId(qint64 folderId, const QString& taxonomy);
  QList<SongPtr> resultArrayWithFolderId(qint64 folderId, qint64 page, qint64 limitNum);
  qint32 resultCountAtFolderId(qint64 folderId);
  SongPtr firstSongWithFolderId(qint64 folderId, const QString& taxonomy);
  // The distinct category names of the downloaded stories (order undefined).
  QStringList resultSongCategoriesArray();

  bool hasSongId(qint64 songId);
  SongPtr selectOneRowObjectSong(qint64 songId);
  // 0 on failure, the id after an update, SQLite's row number after an
  // insert; *inserted tells the two apart. Repairs sid from songId first.
  qint64 insertWithSong(const SongPtr& song, bool* inserted = nullptr);
  bool updateAtSongId(qint64 songId, const SongPtr& song);
  // Insert or update on the given connection (inside a transaction); YES
  // when a row was inserted. Errors stay on the connection.
  bool addSong(const SongPtr& song, SqlDatabase& db);
  // Stores a received list in one transaction on the serial queue: the
  // number of new rows, 0 when the transaction was rolled back.
  qint64 addSongList(const QList<SongPtr>& songs);

  // Reads every row with the list reader, then closes the result.
  QList<SongPtr> buildResultArrayWithResultSet(SqlResultSet& rs, qint64 folderId);
  // The list reader (folder and scene lists, paged and category lists).
  static SongPtr buildSongObjectForSqlColumn(const SqlResultSet& rs, qint64 folderId);
  // The single-story reader.
  static SongPtr buildSongObjectForSqlColumn(const SqlResultSet& rs);

 private:
  bool runUpdate(SqlDatabase& db, const SongPtr& song, qint64 songId);
  bool runInsert(SqlDatabase& db, const SongPtr& song);
};
