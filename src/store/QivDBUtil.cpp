/*
 * Turns each request about stories, chapters, scenes and feedback messages into statements of
 * short-lived table-access objects. Many methods only forward a call; the composite ones keep
 * several tables, and for downloads the files on disk, in step. Adding to a folder goes from the
 * story row to the folder link, then to the folder's count, and last to the chapters, each step
 * depending on the result of the one before. Removal takes the link first, then lowers the count,
 * and deletes files only for the downloaded folder. The steps are separate calls and share no
 * state beyond the database and the files.
 */
#include "store/QivDBUtil.h"

#include <QUrl>

#include "model/AudioKind.h"
#include "platform/Dispatch.h"
#include "store/QivConfigUtil.h"
#include "store/QivFileUtil.h"
#include "store/SqlChapterDao.h"
#include "store/SqlFolderDao.h"
#include "store/SqlFolderSongDao.h"
#include "store/SqlGuesBooktDao.h"
#include "store/SqlSceneDao.h"
#include "store/SqlSongDao.h"
#include "store/SqlSongPlayProgressDao.h"

namespace {
// These folder ids change what the operations below do: -1 also owns files, -1 and -2 store no
// chapters for a newly linked story, -3 has no count, and -7 holds the links of single chapters.
constexpr qint64 kDownloaded = -1;
constexpr qint64 kDownloading = -2;
constexpr qint64 kRecentlyPlayed = -3;
constexpr qint64 kDownloadedChapters = -7;

// Links a story and, when the link is new, counts it (never for -3).
bool linkAndCount(qint64 folderId, qint64 songId) {
  // Callers use the answer to decide whether to go on, so it must mean "newly linked", not
  // "linked". Adding one story twice to folder -4 raises the count by 1, and the second call gives
  // false.
  const bool isNew = SqlFolderSongDao().insertAtFolderID(folderId, songId);
  if (isNew && folderId != kRecentlyPlayed) SqlFolderDao().addFolderCount(1, folderId);
  return isNew;
}

// A QList of Song or Chapter pointers does not convert to a QList of Audio pointers, so the
// elements are converted one by one. The new list shares the same objects.
QList<AudioPtr> asAudios(const auto& list) {
  QList<AudioPtr> out;
  out.reserve(list.size());
  for (const auto& item : list) out.append(item);
  return out;
}
}  // namespace

// --- feedback messages -------------------------------------------------------

namespace {
// Whose the chat is now: the user id of the family signed in, "" for the device.
QString chatOwner() {
  // Being signed in with an empty user id counts as the device's own chat, just like being signed
  // out.
  const QString owner = QivConfigUtil::isNotLogin() ? QString() : QivConfigUtil::getUserId();
  return owner.isEmpty() ? QStringLiteral("") : owner;
}
}  // namespace

void QivDBUtil::addMessage(const FeedbackMessagePtr& message) {
  if (!message) return;
  // This changes the caller's own object: whatever owner the message carried is replaced before it
  // is stored.
  message->userId = chatOwner();
  SqlGuesBooktDao().insertWithMessage(message);
}
QList<FeedbackMessagePtr> QivDBUtil::getMessageArray() { return SqlGuesBooktDao().messageArray(chatOwner()); }
void QivDBUtil::adoptMessagesOfEarlierVersions() {
  // The capture is evaluated here, on the calling thread. Calling chatOwner() inside the worker
  // instead could hand the messages to a family that signed in meanwhile.
  Dispatch::global([owner = chatOwner()] { SqlGuesBooktDao().adoptMessagesWithoutOwner(owner); },
                   Dispatch::Priority::Low);
}
bool QivDBUtil::hasMessage(const FeedbackMessagePtr& message) {
  return message && SqlGuesBooktDao().hasMessage(message->replyid);
}
void QivDBUtil::updateMessageSendStatus(const FeedbackMessagePtr& message) {
  // The row is addressed by rowId, so a message without a positive one is skipped silently.
  if (message && message->rowId > 0) SqlGuesBooktDao().updateSendStatus(message->rowId, message->sendStatus);
}

// --- scenes ------------------------------------------------------------------

void QivDBUtil::addScene(const ScenePtr& scene) { SqlSceneDao().insertWithScene(scene); }
void QivDBUtil::updateScene(const ScenePtr& scene) {
  if (scene) SqlSceneDao().updateAtSceneId(scene->sceneId, scene);
}
ScenePtr QivDBUtil::getScene(const QString& sceneId) { return SqlSceneDao().selectOneRowObjectScene(sceneId); }
void QivDBUtil::addSceneList(const QList<ScenePtr>& scenes) {
  SqlSceneDao dao;
  for (const ScenePtr& s : scenes) dao.insertWithScene(s);
}
QList<ScenePtr> QivDBUtil::getScenesArray() { return SqlSceneDao().resultArray(); }
bool QivDBUtil::isScene(const ScenePtr& scene) { return scene && SqlSceneDao().hasSceneId(scene->sceneId); }
qint64 QivDBUtil::SceneFolderId(const QString& sceneId) { return SqlFolderSongDao::SceneFolderId(sceneId); }

// --- stories, personal lists and folder counts --------------------------------

bool QivDBUtil::hasSongId(qint64 songId) { return SqlSongDao().hasSongId(songId); }
SongPtr QivDBUtil::getSong(qint64 songId) { return SqlSongDao().selectOneRowObjectSong(songId); }
bool QivDBUtil::isSong(qint64 songId, qint64 folderId) { return SqlFolderSongDao().hasAtFolderID(folderId, songId); }
// Goes through linkAndCount() so that the folder's count follows the link; the story row itself is
// not created here.
void QivDBUtil::insertAtFolderID(qint64 folderId, qint64 songId) { linkAndCount(folderId, songId); }
QList<SongPtr> QivDBUtil::getSongList(qint64 folderId) { return SqlSongDao().resultArrayWithFolderId(folderId); }
QList<SongPtr> QivDBUtil::getSongList(qint64 folderId, const QString& taxonomy) {
  return SqlSongDao().resultArrayWithFolderId(folderId, taxonomy);
}
QList<SongPtr> QivDBUtil::getSongList(qint64 folderId, qint64 page, qint64 limitNum) {
  return SqlSongDao().resultArrayWithFolderId(folderId, page, limitNum);
}
QList<SongPtr> QivDBUtil::getSongList(qint64 folderId, qint64 limitNum) { return getSongList(folderId, 1, limitNum); }
qint64 QivDBUtil::countSongAtFolderId(qint64 folderId) { return SqlSongDao().resultCountAtFolderId(folderId); }

// --- chapters ----------------------------------------------------------------

QList<ChapterPtr> QivDBUtil::getChapterList(qint64 folderId, const SongPtr& song) {
  return SqlChapterDao().chapterArrayWithFolderId(folderId, song);
}
QList<ChapterPtr> QivDBUtil::getChapterListWithSong(const SongPtr& song) {
  return SqlChapterDao().chapterArrayWithSong(song);
}
qint64 QivDBUtil::addChapterList(const QList<ChapterPtr>& chapters) {
  return SqlChapterDao().insertWithChapterList(chapters);
}
qint64 QivDBUtil::numOfChaptersDownloadedForSong(const SongPtr& song) {
  return SqlChapterDao().numbersOfDownloadedChapters(song);
}

// --- chapter positions -------------------------------------------------------

SongPlayProgressPtr QivDBUtil::getPlayProgressForSong(qint64 songId) {
  return SqlSongPlayProgressDao().getPlayProgressForSong(songId);
}
void QivDBUtil::savePlayProgressForSong(qint64 songId, qint64 chapterIndex, float progress) {
  SqlSongPlayProgressDao().savePlayProgressForSong(songId, chapterIndex, progress);
}
void QivDBUtil::cleanPlayProgressForSong(qint64 songId) { SqlSongPlayProgressDao().deletePlayProgressForSong(songId); }

// --- composite operations ----------------------------------------------------

void QivDBUtil::addSong(const SongPtr& song) {
  if (!song) return;
  bool inserted = false;
  // The result alone does not decide about chapters: it must be at least 1 and `inserted` must be
  // set as well.
  const qint64 r = SqlSongDao().insertWithSong(song, &inserted);
  // A new row brings its chapters; an existing row keeps the ones it has.
  if (r >= 1 && inserted && song->isMultichapter && !song->isChapter) addChapterList(song->chapterSongs);
}

void QivDBUtil::updateSong(const SongPtr& song) {
  if (!song) return;
  SqlSongDao dao;
  // Only refreshes a story that has a row; an unknown one is left out, not created.
  if (!dao.hasSongId(song->sid)) return;
  dao.updateAtSongId(song->sid, song);
  if (AudioKind::hasChapters(song)) addChapterList(song->chapterSongs);
}

void QivDBUtil::addSong(const SongPtr& song, qint64 folderId) {
  if (!song) return;
  // For -3 only the link is written: the story row is neither inserted nor refreshed, and no count
  // changes.
  if (folderId == kRecentlyPlayed) {
    SqlFolderSongDao().insertAtFolderID(kRecentlyPlayed, song->sid);
    return;
  }
  // A known story is refreshed together with its chapters, whatever the folder, and then linked.
  // The link may exist already, in which case the count stays.
  if (SqlSongDao().hasSongId(song->sid)) {
    updateSong(song);
    linkAndCount(folderId, song->sid);
    return;
  }
  if (SqlSongDao().insertWithSong(song) > 0) {
    // linkAndCount() has to stand first in this condition, since it does the linking. Behind the
    // folder tests it would be skipped for -1 and -2. A new multi-chapter story put into -4 gets
    // row, link, count and chapters; put into -2 it gets the first three only.
    if (linkAndCount(folderId, song->sid) && folderId != kDownloaded && folderId != kDownloading &&
        song->isMultichapter)
      addChapterList(song->chapterSongs);
  }
}

qint64 QivDBUtil::addSongsList(const QList<SongPtr>& songs, qint64 folderId) {
  qint64 n = 0;
  for (const SongPtr& s : songs) {
    // A null entry or a failed insert costs only that story; the loop goes on with the rest.
    if (!s || SqlSongDao().insertWithSong(s) <= 0) continue;
    // A story already in the folder ends here, so it is not counted and its chapters are not
    // stored again. Of three entries, one null and one already linked, the result is at most 1.
    if (!linkAndCount(folderId, s->sid)) continue;
    if (folderId != kDownloaded && folderId != kDownloading && AudioKind::hasChapters(s))
      addChapterList(s->chapterSongs);
    ++n;
  }
  return n;
}

void QivDBUtil::removeScene(const ScenePtr& scene) {
  if (!scene) return;
  // The scene row goes only after its links were deleted; if that fails, the scene stays and can
  // be removed again later.
  if (SqlFolderSongDao().deleteSongsAtFolderID(SceneFolderId(scene->sceneId)))
    SqlSceneDao().deleteAtsceneId(scene->sceneId);
}

void QivDBUtil::removeSong(const AudioPtr& song, qint64 folderId) {
  if (!song) return;
  int removed = 0;
  // `removed` is kept apart from the success of the call, because a delete that matches no row can
  // succeed too.
  if (SqlFolderSongDao().deleteAtFolderID(folderId, song->sid, &removed)) {
    // Only a link that was really there lowers the count.
    if (removed > 0 && folderId != kRecentlyPlayed) SqlFolderDao().addFolderCount(-1, folderId);
    if (folderId == kDownloaded && AudioKind::hasChapters(song)) {
      // The nested call passes -7, so each chapter loses its link and lowers that folder's count,
      // but stops before the file removal. The chapters' files are deleted further down.
      if (auto story = std::dynamic_pointer_cast<Song>(song)) removeSongList(story->chapterSongs, kDownloadedChapters);
    }
  }
  if (folderId != kDownloaded) return;  // unfavouriting or leaving a list never touches the files
  // The partial file goes only with the download itself: a story taken out of
  // any other list may be downloading right now and keeps its resume data.
  QivFileUtil::removeTempFileAtSong(song->songId);
  // Links are keyed by the numeric sid, files by the text songId. The chapters' files are reached
  // only through chapterSongs, so the caller must pass a story with that list filled.
  if (AudioKind::hasChapters(song)) {
    if (auto story = std::dynamic_pointer_cast<Song>(song)) {
      for (const ChapterPtr& c : story->chapterSongs) {
        if (!c) continue;
        QivFileUtil::removeFileAtSong(c->songId);
        QivFileUtil::removeImageAtSong(c->songId);
      }
    }
  }
  QivFileUtil::removeFileAtSong(song->songId);
  QivFileUtil::removeImageAtSong(song->songId);
}

void QivDBUtil::removeSongList(const QList<AudioPtr>& songs, qint64 folderId) {
  for (const AudioPtr& s : songs) removeSong(s, folderId);
}
// This and the next overload convert the list first, so that every removal runs through
// removeSong().
void QivDBUtil::removeSongList(const QList<SongPtr>& songs, qint64 folderId) { removeSongList(asAudios(songs), folderId); }
void QivDBUtil::removeSongList(const QList<ChapterPtr>& chapters, qint64 folderId) {
  removeSongList(asAudios(chapters), folderId);
}

qint64 QivDBUtil::addSongsList(const QList<SongPtr>& songs) { return SqlSongDao().addSongList(songs); }

void QivDBUtil::addSongListAsync(const QList<SongPtr>& songs, const ScenePtr& scene) {
  SqlFolderSongDao().addSongList(songs, scene);
}

QList<QVariantMap> QivDBUtil::getSongCategories() {
  QList<QVariantMap> out;
  SqlSongDao dao;
  for (const QString& name : dao.resultSongCategoriesArray()) {
    QVariantMap entry;
    entry.insert(QStringLiteral("cat_name"), name);
    // The first downloaded story found in the category lends it its icon.
    const SongPtr s = dao.firstSongWithFolderId(kDownloaded, name);
    QString icon;
    if (s) {
      // A cover on disk is preferred and given as a file URL; otherwise the story's own faceUrl is
      // used as it stands.
      icon = QivFileUtil::imageExistsAtSong(s->songId)
                 ? QUrl::fromLocalFile(QivFileUtil::imagePathAtSong(s->songId)).toString()
                 : s->faceUrl;
    }
    // Without an icon the entry holds "cat_name" alone, so a reader must not expect "cat_count" in
    // every map.
    if (!icon.isEmpty()) {
      entry.insert(QStringLiteral("cat_icon_url"), icon);
      entry.insert(QStringLiteral("cat_count"), QStringLiteral("0"));
    }
    out.append(entry);
  }
  return out;
}
