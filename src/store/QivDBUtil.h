#pragma once
#include <QList>
#include <QVariantMap>

#include "model/Chapter.h"
#include "model/FeedbackMessage.h"
#include "model/Scene.h"
#include "model/Song.h"
#include "model/SongPlayProgress.h"

// The one door to the story database. Class-level operations only, no state:
// each makes the table-access objects it needs, runs their statements and
// drops them. Safe to call from any thread.
//
// Folder ids: 0 local, -1 downloaded, -2 downloading, -3 recently played,
// -4 favourites, -7 downloaded chapters; a scene's stories live under
// SceneFolderId(sceneId).
class QivDBUtil {
 public:
  // --- feedback messages
  // The chat is the family's signed in at the device (its user id), or the
  // device's own while nobody is: a message is stored as theirs, and each
  // sees only its own.
  static void addMessage(const FeedbackMessagePtr& message);
  static QList<FeedbackMessagePtr> getMessageArray();
  static bool hasMessage(const FeedbackMessagePtr& message);
  // Stores the message's sendStatus in its row.
  static void updateMessageSendStatus(const FeedbackMessagePtr& message);
  // Messages kept before each family's chat was kept apart carry no user id
  // at all, and nothing tells who wrote them. The family signed in when this
  // is called (at start) has seen them all along and keeps them; nobody
  // signed in, they stay the device's own. Another family never sees them.
  // The store is written on a worker; the owner is the one of this moment.
  static void adoptMessagesOfEarlierVersions();

  // --- scenes
  static void addScene(const ScenePtr& scene);
  static void updateScene(const ScenePtr& scene);
  static ScenePtr getScene(const QString& sceneId);
  static void addSceneList(const QList<ScenePtr>& scenes);
  static QList<ScenePtr> getScenesArray();
  static bool isScene(const ScenePtr& scene);
  static qint64 SceneFolderId(const QString& sceneId);

  // --- stories, personal lists and folder counts
  static bool hasSongId(qint64 songId);
  static SongPtr getSong(qint64 songId);
  static bool isSong(qint64 songId, qint64 folderId);
  static void insertAtFolderID(qint64 folderId, qint64 songId);
  static QList<SongPtr> getSongList(qint64 folderId);
  static QList<SongPtr> getSongList(qint64 folderId, const QString& taxonomy);
  static QList<SongPtr> getSongList(qint64 folderId, qint64 page, qint64 limitNum);
  static QList<SongPtr> getSongList(qint64 folderId, qint64 limitNum);
  static qint64 countSongAtFolderId(qint64 folderId);

  // --- chapters
  static QList<ChapterPtr> getChapterList(qint64 folderId, const SongPtr& song);
  static QList<ChapterPtr> getChapterListWithSong(const SongPtr& song);
  static qint64 addChapterList(const QList<ChapterPtr>& chapters);
  static qint64 numOfChaptersDownloadedForSong(const SongPtr& song);

  // --- chapter positions
  static SongPlayProgressPtr getPlayProgressForSong(qint64 songId);
  static void savePlayProgressForSong(qint64 songId, qint64 chapterIndex, float progress);
  static void cleanPlayProgressForSong(qint64 songId);

  // --- composite operations
  static void addSong(const SongPtr& song);
  static void updateSong(const SongPtr& song);
  static void addSong(const SongPtr& song, qint64 folderId);
  // The number of stories newly linked.
  static qint64 addSongsList(const QList<SongPtr>& songs, qint64 folderId);
  static void removeScene(const ScenePtr& scene);
  // A story (or, for -7, a chapter) leaves the list; for -1 its files go too.
  static void removeSong(const AudioPtr& song, qint64 folderId);
  static void removeSongList(const QList<AudioPtr>& songs, qint64 folderId);
  static void removeSongList(const QList<SongPtr>& songs, qint64 folderId);
  static void removeSongList(const QList<ChapterPtr>& chapters, qint64 folderId);
  // Stores a received list in one transaction: the number of new rows, 0
  // when nothing could be stored.
  static qint64 addSongsList(const QList<SongPtr>& songs);
  // Stores a scene's received list in one transaction and marks the scene
  // as stored on the device. Synchronous despite its name.
  static void addSongListAsync(const QList<SongPtr>& songs, const ScenePtr& scene);
  // One map per category of the downloaded stories: "cat_name",
  // "cat_icon_url" (when there is an icon) and "cat_count" "0".
  static QList<QVariantMap> getSongCategories();
};
