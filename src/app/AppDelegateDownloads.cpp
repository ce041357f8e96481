// The hub's download entry points and the transfer callbacks of the download
// queue. The registry's saved file is in AppDelegateSavedQueues.cpp.
#include "app/AppDelegate.h"

#include <QFileInfo>
#include <QMutex>

#include "api/QivStatClick.h"
#include "download/Downloader.h"
#include "download/QivAlertUtil.h"
#include "download/QivSongUtil.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/ScreenSaverInhibitor.h"
#include "platform/net/DownloadQueue.h"
#include "platform/net/DownloadQueueRequest.h"
#include "platform/services/Analytics.h"
#include "platform/ui/ProgressHUD.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"
#include "store/WenloConfig.h"

namespace {
// Step 3 of downloadSong() compares this with today's count plus the operations still in the
// queue, so waiting transfers use up the ceiling as well. With 99990 counted today and 9 queued
// the sum is 99999, and the next story is refused.
constexpr qint64 kDailyCeiling = 99999;
constexpr double kMessageSeconds = 1.0;

// A paused or failed task is not among these states, so a list holding nothing else lets the
// screen go to sleep.
bool isActiveState(quint64 state) {
  return state == Downloader::StateInitialise || state == Downloader::StateDownloading ||
         state == Downloader::StateWaiting;
}
}  // namespace

// The queue is built on the first call, with its settings in place before a caller sees it. The
// public queue pointer stays null until then, so code that adds or counts operations has to come
// through here.
DownloadQueue* AppDelegate::downloadQueue() {
  if (!queue) {
    queue = new DownloadQueue(this);
    queue->setMaxConcurrentOperationCount(1);
    queue->setShouldCancelAllRequestsOnFailure(false);
    queue->setSuspended(true);
  }
  return queue;
}

// The count covers registered tasks of whatever state, so pausing a download leaves the badge as
// it is.
void AppDelegate::postBadgeNumber() {
  NotificationCenter::defaultCenter().post(Notifications::ChangeMineButtonBadgeNumber, nullptr,
                                           {{QStringLiteral("count"), qint64(downloaders().size())}});
}

// The answer is worked out anew from the registry instead of being counted up and down, so
// repeated calls do no harm. An empty registry leaves the flag false and lets the screen sleep.
void AppDelegate::updateIdleTimer() {
  bool active = false;
  for (const auto& task : orderedDownloaders()) {
    if (task && isActiveState(task->state())) {
      active = true;
      break;
    }
  }
  ScreenSaverInhibitor::shared().setIdleTimerDisabled(active);
}

// Without a view the message is dropped silently, so callers may pass null.
void AppDelegate::showDownloadMessage(QWidget* view, const QString& text) {
  if (!view) return;
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(view, false);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setLabelText(text);
  hud->hide(false, kMessageSeconds);
}

// The first check that applies ends the call, so their order matters. The registry is asked before
// the daily ceiling: a paused task can be resumed even when no new download would be accepted.
void AppDelegate::downloadSong(const AudioPtr& song, QWidget* view, quint64 downPlace,
                               const QString& refer, QObject* sender) {
  Q_UNUSED(downPlace);
  Q_UNUSED(sender);
  if (!song) return;
  // The lock is held to the end of the method, and startDownloadSong() takes it again on the same
  // thread. That works because downloadLock_ is recursive; with a plain mutex step 7 would block
  // itself.
  QMutexLocker lock(&downloadLock_);
  // 1. Offline.
  if (QivConfigUtil::NotReachable()) {
    showDownloadMessage(view, QStringLiteral("似乎已断开与互联网的连接"));
    return;
  }
  // 2. Already queued: a paused task goes on.
  if (DownloaderPtr task = downloaders().value(song->songId)) {
    showDownloadMessage(view, QStringLiteral("已加入下载队列中"));
    if (task->state() == Downloader::StatePaused) task->restart();
    return;
  }
  // 3. The daily ceiling.
  if (WenloConfig::todayForDownloadCount() + downloadQueue()->operationCount() >= kDailyCeiling) {
    QivAlertUtil::alertDownloadLimitForOk();
    return;
  }
  // 4. Downloaded already: present, or fetched again.
  if (QivDBUtil::isSong(song->sid, -1) || QivDBUtil::isSong(song->sid, -7)) {
    // A database record does not prove that the file is still there, so the disk decides between
    // the notice and a new fetch.
    if (QivFileUtil::fileExistsAtSong(song->songId))
      QivConfigUtil::ToastNotification(QStringLiteral("已下载"), view, false, false);
    else
      QivSongUtil::redownloadSong(song);
    return;
  }
  // 5. The network went away since step 1.
  if (!QivConfigUtil::HasReachable()) return;
  // 6. Disk space.
  if (!QivSongUtil::isDiskSpaceEnoughForAudio(song)) {
    QivAlertUtil::alertNoDiskSpace();
    return;
  }
  // A story the server gives no address for cannot be fetched: say so rather
  // than announce a download that never starts.
  if (song->downUrl.isEmpty()) {
    showDownloadMessage(view, QStringLiteral("该故事暂不支持下载"));
    return;
  }
  // 7. Start.
  startDownloadSong(song);
  showDownloadMessage(view, QStringLiteral("开始下载，请稍候"));
  // The snapshot is taken at this call, so it has to follow the start. Taken earlier, it could not
  // hold the new task, since step 2 found none for this item.
  saveDownloadingSongsToFile();
  Analytics::event(QStringLiteral("audio_download"), refer);
  QivStatClick::eventTagObjid(QStringLiteral("click_download"), refer, QString::number(song->sid));
}

// Disk space is checked before the network, so -2 is returned when both are lacking. Entries that
// need no start are passed over without a message: of five songs, one already registered and one
// without an address leave a result of 3. A result of 0 is no error.
qint64 AppDelegate::downloadSongs(const QList<AudioPtr>& songs, QWidget* view, quint64 downPlace,
                                  const QString& refer) {
  Q_UNUSED(view);
  Q_UNUSED(downPlace);
  if (!QivSongUtil::isDiskSpaceEnoughForAudios(songs)) {
    QivAlertUtil::alertNoDiskSpace();
    return -2;
  }
  if (!QivConfigUtil::HasReachable()) return -1;
  qint64 count = 0;
  for (const AudioPtr& song : songs) {
    // The null test comes first because the others read through the pointer. A registered item is
    // skipped and not resumed, so a paused task stays paused here.
    if (!song || downloaders().contains(song->songId) || QivFileUtil::fileExistsAtSong(song->songId) ||
        song->downUrl.isEmpty())
      continue;
    ScreenSaverInhibitor::shared().setIdleTimerDisabled(true);
    startDownloadSong(song);
    ++count;
    Analytics::event(QStringLiteral("audio_download"), refer);
  }
  // Badge and saved file are updated once for the whole batch rather than per item, and also when
  // nothing was started.
  postBadgeNumber();
  saveDownloadingSongsToFile();
  Analytics::event(QStringLiteral("audio_batch_download"), refer);
  return count;
}

void AppDelegate::startDownloadSong(const AudioPtr& song) { startDownloadSong(song, {}); }

// Lookup and creation happen under one lock. Without it two callers could both find no task for
// the item and each create one. The lock is taken here as well as in downloadSong() because
// downloadSongs() calls in without holding it.
void AppDelegate::startDownloadSong(const AudioPtr& song, const QVariantMap& userInfo) {
  QMutexLocker lock(&downloadLock_);
  if (!song || song->downUrl.isEmpty()) return;
  // One task per item: a registered one is resumed instead of doubled.
  if (DownloaderPtr task = downloaders().value(song->songId)) {
    // A task that is initialising, downloading or waiting is left alone, so asking twice does not
    // interrupt a running transfer.
    if (task->state() == Downloader::StatePaused || task->state() == Downloader::StateError)
      task->restart();
    return;
  }
  // Set directly because updateIdleTimer() judges by the registry, which does not hold this item
  // yet.
  ScreenSaverInhibitor::shared().setIdleTimerDisabled(true);
  DownloaderPtr task = Downloader::downloadWithDownloadSong(song, userInfo);
  task->start();
}

// The loop runs over a copy of the list, so a task that leaves or joins the registry meanwhile
// cannot upset the iteration, and the shared pointers in the copy keep the tasks alive until the
// end.
void AppDelegate::stopAllDownloading() {
  const auto tasks = orderedDownloaders();
  for (const DownloaderPtr& task : tasks) {
    if (task->state() == Downloader::StatePaused) continue;
    task->cancel();
    task->pause();
  }
}

// A transfer finds its task through the item's id in the registry. The result is null when the
// request carries no song or the task has left the registry since, so callers have to test it.
DownloaderPtr AppDelegate::downloaderForRequest(DownloadQueueRequest* request) const {
  if (!request) return nullptr;
  const AudioPtr song = request->userInfo().value(Downloader::kSongKey).value<AudioPtr>();
  if (!song) return nullptr;
  return downloaders().value(song->songId);
}

// The task changes state before the notifications go out, so listeners that read it then see the
// new state. They are posted even when no task is found.
void AppDelegate::requestStarted(DownloadQueueRequest* request) {
  if (request->retryCount() > 0)
    Analytics::event(QStringLiteral("download_request_timeout"), QString::number(request->retryCount()));
  if (DownloaderPtr task = downloaderForRequest(request)) task->downloading();
  NotificationCenter::defaultCenter().post(Notifications::DownloadingListChanged);
  NotificationCenter::defaultCenter().post(Notifications::ChangePlayViewDownloadButton);
}

void AppDelegate::requestDidReceiveResponseHeaders(DownloadQueueRequest* request,
                                                   const QMap<QString, QString>& headers) {
  if (headers.isEmpty()) return;
  if (headers.contains(QStringLiteral("Content-Length"))) {
    const qint64 length = headers.value(QStringLiteral("Content-Length")).toLongLong();
    // An unreadable length converts to 0 and is ignored. The sign is tested before the cast
    // because -1 as an unsigned number would be 18446744073709551615 and look larger than any
    // disk.
    if (length > 0 && quint64(length) > QivConfigUtil::getFreeDiskspace()) {
      QivAlertUtil::alertNoDiskSpace();
      // This stops the other unpaused tasks too, not just the one whose length was reported.
      stopAllDownloading();
    }
  } else if (DownloaderPtr task = downloaderForRequest(request)) {
    task->downloading();
  }
  NotificationCenter::defaultCenter().post(Notifications::DownloadingListChanged);
}

// Both redirect callbacks just write to the log; no task changes its state here.
void AppDelegate::requestWillRedirectToURL(DownloadQueueRequest* request, const QUrl& url) {
  const AudioPtr song = request->userInfo().value(Downloader::kSongKey).value<AudioPtr>();
  if (!song) return;
  qCWarning(lcDownload).noquote() << QStringLiteral("songid:%1, name:%2, downurl:%3, redirecturl:%4")
                                         .arg(song->songId, song->name, song->downUrl, url.toString());
}

void AppDelegate::requestRedirected(DownloadQueueRequest* request) {
  const AudioPtr song = request->userInfo().value(Downloader::kSongKey).value<AudioPtr>();
  if (!song) return;
  qCWarning(lcDownload).noquote()
      << QStringLiteral("songid:%1 name:%2, downurl:%3").arg(song->songId, song->name, song->downUrl);
}

void AppDelegate::requestFinished(DownloadQueueRequest* request) { requestDone(request); }

void AppDelegate::requestDone(DownloadQueueRequest* request) {
  const AudioPtr song = request->userInfo().value(Downloader::kSongKey).value<AudioPtr>();
  DownloaderPtr task = downloaderForRequest(request);
  using Integrity = Downloader::Integrity;
  // The transfer counted the MD5 as it wrote: the file is not read again here.
  const Integrity integrity = Downloader::integrityOfDownloadedFile(song, request->downloadedFileMd5());
  // A file that does not match the server's MD5 is fetched once more, from
  // the start (the restart posts the list notifications). When the second
  // whole download does not match either, the MD5 itself is taken to be
  // stale: the file is kept and the mismatch only reported, so that one wrong
  // checksum in the catalogue cannot make a story impossible to download.
  if (integrity == Integrity::Mismatch && task && task->retryAfterMismatch()) return;
  // The result merely picks the usage event. A missing MD5 or an unchecked file still ends in
  // done() below; what holds it back is a mismatch for which a retry was begun.
  switch (integrity) {
    case Integrity::NullHash:
      Analytics::event(QStringLiteral("audio_validate"), QStringLiteral("null"));
      break;
    case Integrity::Intact:
      Analytics::event(QStringLiteral("audio_validate"), QStringLiteral("succeed"));
      break;
    case Integrity::Mismatch:
      qCWarning(lcDownload) << "the downloaded file does not match the server's MD5 again; kept:" << song->songId;
      Analytics::event(QStringLiteral("audio_validate"), QStringLiteral("failed"));
      break;
    case Integrity::Unchecked:
      break;
  }
  if (task) task->done();
  NotificationCenter::defaultCenter().post(Notifications::DownloadingListChanged);
  NotificationCenter::defaultCenter().post(Notifications::ChangePlayViewDownloadButton);
}

void AppDelegate::requestFailed(DownloadQueueRequest* request) { requestWentWrong(request); }

void AppDelegate::requestWentWrong(DownloadQueueRequest* request) {
  using Kind = DownloadQueueRequest::FailureKind;
  const Kind kind = request->failureKind();
  DownloaderPtr task = downloaderForRequest(request);
  using Failure = Downloader::Failure;
  // Does nothing when the task is gone from the registry, so the cases below need no test of their
  // own.
  auto failed = [&](Failure why) {
    if (!task) return;
    // The row says what happened and how much of the file a retry resumes
    // from: what the partial file on disk holds.
    const QFileInfo partial(QivFileUtil::tempFilePathAtSong(task->song()->songId));
    const qint64 kept = partial.exists() ? partial.size() : 0;
    // The length known to the transfer wins, and the size from the catalogue stands in when there
    // is none. With 3000000 bytes on disk, no known length and a filesize of 5000000, the task is
    // told 3000000 of 5000000.
    const qint64 total = request->totalLength() > 0 ? request->totalLength() : task->song()->filesize;
    task->error(why, kept, total);
  };
  switch (kind) {
    case Kind::ConnectionFailure:
      failed(Failure::ConnectionLost);
      break;
    case Kind::TimedOut:
      failed(Failure::TimedOut);
      break;
    case Kind::HttpStatus:  // an error page is no audio file
      failed(Failure::ServerError);
      break;
    case Kind::FileError:
      failed(Failure::FileError);
      break;
    case Kind::TooLarge:  // no audio file of the story is that long
      failed(Failure::TooLarge);
      break;
    // A cancelled transfer counts as a pause, not as an error, and no list notification is posted
    // for it here.
    case Kind::Cancelled:
      if (task) task->pause();
      break;
    case Kind::None:
      break;
  }
  if (kind != Kind::Cancelled) NotificationCenter::defaultCenter().post(Notifications::DownloadingListChanged);
  // This comes last because the failure kind and total length are read from the request above. A
  // request that is already cancelled is not cancelled again.
  if (!request->isCancelled()) request->clearDelegatesAndCancel();
}
