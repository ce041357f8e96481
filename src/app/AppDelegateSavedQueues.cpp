// The queues the hub keeps on disk: the categories (catlist.tmp), the play
// queue (playlist.tmp) and the download registry (downloaders.tmp).
#include "app/AppDelegate.h"

#include <QHash>

#include "download/Downloader.h"
#include "download/QivSongUtil.h"
#include "model/Chapter.h"
#include "model/Song.h"
#include "platform/Archiver.h"
#include "platform/Log.h"
#include "platform/net/DownloadQueueRequest.h"
#include "player/SongViewController.h"
#include "store/QivFileUtil.h"
#include "store/WLDBManager.h"

QString AppDelegate::getDocumentDirectory() { return QivFileUtil::documentDirectory(); }

std::optional<QVariant> AppDelegate::readObjectsFromFileNamed(const QString& name) {
  return Archiver::unarchiveObjectWithFile(getDocumentDirectory() + QLatin1Char('/') + name);
}

void AppDelegate::saveCatListToFile() {
  QVariantMap root;
  if (!catListArray.isEmpty()) root.insert(QStringLiteral("playlist"), catListArray);
  // The snapshot is taken here; the write runs on a worker, in order.
  QivFileUtil::archiveObject(root, getDocumentDirectory() + QStringLiteral("/catlist.tmp"));
}

void AppDelegate::saveDataInList() {
  saveDownloadingSongsToFile();
  savePlayListToFile();
}

// --- the play queue -----------------------------------------------------------------------------

namespace {
QString playListPath() { return QivFileUtil::documentDirectory() + QStringLiteral("/playlist.tmp"); }

// The oldest store saved chapters as story records with their chapter flag set.
AudioPtr chapterFromOldestStore(const AudioPtr& item) {
  if (!item || !item->isChapter || QivSongUtil::isSongAnChapter(item)) return item;
  if (auto story = std::dynamic_pointer_cast<Song>(item)) return Chapter::convertToChapterFromSong(story);
  return item;
}

// A saved queue keeps its records apart: a story (with copies of its
// chapters), then each of its chapters on its own, none of them linked.
// Decoded, it becomes the queue it was saved from: each chapter that follows
// a story is that story's own chapter record, linked to it (the last-chapter
// rule and the recently played list read the link), and so is the item that
// was playing.
void linkChaptersToTheirStories(QList<AudioPtr>& list, AudioPtr& playing) {
  QHash<QString, SongPtr> stories;
  for (const AudioPtr& element : list) {
    auto story = std::dynamic_pointer_cast<Song>(element);
    if (!story || !QivSongUtil::isSongMultichapter(story) || story->songId.isEmpty()) continue;
    stories.insert(story->songId, story);
    for (const ChapterPtr& chapter : story->chapterSongs)
      if (chapter) chapter->basedSong = story;
  }
  const auto link = [&stories](const AudioPtr& element) -> AudioPtr {
    auto chapter = std::dynamic_pointer_cast<Chapter>(element);
    if (!chapter) return element;
    const SongPtr story = stories.value(chapter->audioId);
    if (!story) return element;
    for (const ChapterPtr& own : story->chapterSongs)
      if (own && own->songId == chapter->songId) return own;
    chapter->basedSong = story;
    return chapter;
  };
  for (AudioPtr& element : list) element = link(element);
  if (auto chapter = std::dynamic_pointer_cast<Chapter>(playing)) {
    // The item shown is a copy of the queue's entry, as when it was loaded.
    if (const SongPtr story = stories.value(chapter->audioId)) chapter->basedSong = story;
  }
}
}  // namespace

void AppDelegate::savePlayListToFile() {
  if (!songVC) return;
  QVariantMap archive;
  if (songVC->currentSong) archive.insert(QStringLiteral("playingsong"), songVC->currentSong->encodeWithCoder());
  if (!songVC->playListArray.isEmpty())
    archive.insert(QStringLiteral("playlist"), Audio::encodeList(songVC->playListArray));
  QivFileUtil::archiveObject(archive, playListPath());
}

void AppDelegate::reloadPlayList() {
  if (!songVC) return;
  const std::optional<QVariant> stored = QivFileUtil::unarchiveObjectFromFilePath(playListPath());
  if (stored) {
    const QVariantMap archive = stored->toMap();
    QList<AudioPtr> list = Audio::decodeList(archive.value(QStringLiteral("playlist")));
    if (preversion == QLatin1String("1")) {
      for (AudioPtr& element : list) element = chapterFromOldestStore(element);
    }
    if (!list.isEmpty()) {
      AudioPtr item = Audio::initWithCoder(archive.value(QStringLiteral("playingsong")));
      linkChaptersToTheirStories(list, item);
      if (!item) item = list.first();
      songVC->loadSongInfo(item);
      songVC->setPlaylistSongsCount(0);
      const qint64 count = songVC->loadAllSongData(list);
      songVC->setCurrentSongIndex(songVC->findIndexOfSong(item));
      songVC->updateSongsCountsLabelAdd(count);
    }
  }
  songVC->stop();
}

QString AppDelegate::downloadersFilePath() {
  return getDocumentDirectory() + QStringLiteral("/downloaders.tmp");
}

namespace {
// The share of the file that the task's transfer has, while that transfer
// runs or was stopped (paused, the app going away) and knows the whole
// file's length; else the task's own figure. The task's figure is brought up
// to date only while the downloading list shows; a failed transfer set it
// from what it kept when it failed.
float progressOnRecord(const Downloader& task) {
  const DownloadQueueRequest* transfer = task.request();
  if (task.state() == Downloader::StateError || !transfer) return task.downloadProgress();
  const DownloadQueueRequest::FailureKind ended = transfer->failureKind();
  if (ended != DownloadQueueRequest::FailureKind::None && ended != DownloadQueueRequest::FailureKind::Cancelled)
    return task.downloadProgress();
  const qint64 whole = transfer->totalLength();
  if (whole <= 0) return task.downloadProgress();
  return float(qBound(0.0, double(transfer->bytesSoFar()) / double(whole), 1.0));
}
}  // namespace

void AppDelegate::saveDownloadingSongsToFile() {
  QList<AudioPtr> items;
  for (const DownloaderPtr& task : orderedDownloaders()) {
    task->setDownloadProgress(progressOnRecord(*task));
    task->song()->downloadProgress = task->downloadProgress();
    items.append(task->song());
  }
  // The snapshot is taken here; the write runs on a worker, in order.
  QivFileUtil::archiveObject(Audio::encodeList(items), downloadersFilePath());
}

void AppDelegate::exportDownloadingDataToDownloaders() {
  downloadRegistry().clear();
  const std::optional<QVariant> saved = readObjectsFromFileNamed(QStringLiteral("downloaders.tmp"));
  if (!saved) return;
  const bool oldestStore = WLDBManager::version() == QStringLiteral("1");
  for (AudioPtr item : Audio::decodeList(*saved)) {
    // A record whose id was damaged names no story: no task is made of it.
    if (!item || item->songId.isEmpty()) {
      qCWarning(lcApp) << "a saved download without a story id is left out";
      continue;
    }
    if (oldestStore) item = chapterFromOldestStore(item);
    const float progress = item->downloadProgress;
    DownloaderPtr task = Downloader::initWithDownloadSong(item);
    if (!task) continue;
    task->setDownloadProgress(progress);
    task->pause();
  }
  updateIdleTimer();
}
