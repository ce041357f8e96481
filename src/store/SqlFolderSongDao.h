#pragma once
#include <QList>

#include "model/Scene.h"
#include "model/Song.h"
#include "store/SqlBaseDao.h"

// The FOLDERSONG links that put a story (or, in folder -7, a chapter) into a
// personal list or a scene. A story is linked to a folder at most once.
class SqlFolderSongDao : public SqlBaseDao {
 public:
  static const QString kTable;

  // The folder id under which a scene's stories are stored: the 64-bit
  // FNV-1a hash of the scene id's UTF-8 bytes, taken as a signed number.
  // Stored links are keyed by it: it must never change.
  static qint64 SceneFolderId(const QString& sceneId);

  // Seconds since 1970 of the app's clock, truncated.
  static qint64 currentTime();

  // YES when a new link was made; NO when it existed (its add_time is then
  // refreshed) or the insert failed.
  bool insertAtFolderID(qint64 folderId, qint64 songId);
  bool hasOneRow(qint64 unused, qint64 folderId, qint64 songId, qint64 type);
  bool hasAtFolderID(qint64 folderId, qint64 songId);
  bool updateAddSongToFolderTime(qint64 unused, qint64 folderId, qint64 songId, qint64 type);
  // The statement's success (also when nothing matched); *removed, when
  // given, receives the number of links taken out.
  bool deleteAtFolderID(qint64 folderId, qint64 songId, int* removed = nullptr);
  bool deleteSongsAtFolderID(qint64 folderId);
  // Stores a scene's list received from the server in one transaction on the
  // serial queue (stories, new links with their positions, chapters, the
  // scene's stored mark). Answers whether it was committed.
  bool addSongList(const QList<SongPtr>& songs, const ScenePtr& scene);
};
