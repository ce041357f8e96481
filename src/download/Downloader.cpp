/*
 * Carries one item's download from registration to its recorded result. A new task enters the app
 * hub's registry under the item's text id, and only then is a transfer built and queued for it.
 * Every queueing builds a fresh request, so continuing an earlier attempt rests on the partial
 * file at the item's temporary path, not on the old request. State changes pass through setState,
 * which lets a registered task refresh the idle timer. The registry shares ownership of its tasks,
 * so code here that unregisters one holds its own pointer until it has finished with it.
 */
#include "download/Downloader.h"
#include "model/Folder.h"

#include <QUrl>

#include "app/AppDelegate.h"
#include "download/QivSongUtil.h"
#include "model/Chapter.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/net/DownloadQueue.h"
#include "platform/net/DownloadQueueRequest.h"
#include "platform/services/Analytics.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"
#include "store/WenloConfig.h"

const QString Downloader::kSongKey = QStringLiteral("song");

namespace {
constexpr int kRetriesOnTimeout = 5;
constexpr qint64 kMinimumMargin = 4 * 1024 * 1024;
constexpr qint64 kUnknownSizeCeiling = 512 * 1024 * 1024;
}  // namespace

QString Downloader::stateText(quint64 state) {
  switch (state) {
    case StateInitialise: return QStringLiteral("初始化...");
    case StateDownloading: return QStringLiteral("下载中，点击暂停");
    case StateWaiting: return QStringLiteral("等待下载...");
    case StatePaused: return QStringLiteral("暂停，点击开始下载");
    case StateError: return QStringLiteral("请求超时，点击重试");
  }
  return {};
}

void Downloader::RequestRelease::operator()(DownloadQueueRequest* request) const {
  if (!request) return;
  // Nothing more is reported for a transfer the task lets go, and it goes
  // from the event loop: it may be in the middle of one of its own reports.
  request->clearDelegatesAndCancel();
  request->deleteLater();
}

Downloader::Downloader(const AudioPtr& song, const QVariantMap& userInfo)
    : song_(song), userInfo_(userInfo) {}

Downloader::~Downloader() = default;

DownloaderPtr Downloader::initWithDownloadSong(const AudioPtr& song, const QVariantMap& userInfo) {
  if (!song) return nullptr;
  DownloaderPtr task(new Downloader(song, userInfo));
  // Registration needs shared_from_this, which works only once a shared_ptr owns the task, so it
  // can't move into the constructor.
  task->loading();
  return task;
}

DownloaderPtr Downloader::downloadWithDownloadSong(const AudioPtr& song, const QVariantMap& userInfo) {
  return initWithDownloadSong(song, userInfo);
}

void Downloader::loading() {
  // Registered first, so that the state change in wait already counts for the idle timer.
  AppDelegate::shared()->downloadRegistry().insert(song_->songId, shared_from_this());
  wait();
}

void Downloader::buildHttpRequest() {
  auto* request = new DownloadQueueRequest(QUrl(WenloConfig::transformSeverUrlString(song_->downUrl)));
  request->setDownloadDestinationPath(QivFileUtil::filePathAtSong(song_->songId));
  request->setTemporaryFileDownloadPath(QivFileUtil::tempFilePathAtSong(song_->songId));
  request->setAllowResumeForFileDownloads(true);
  request->setNumberOfTimesToRetryOnTimeout(kRetriesOnTimeout);
  request->setMaximumFileSize(largestAcceptedFileSize(song_));
  // Transfer reports go to the app hub, not to this task; the item in the user information tells
  // the hub whose transfer it is.
  request->setDelegate(AppDelegate::shared());
  request->setUserInfo({{kSongKey, QVariant::fromValue(song_)}});
  // Replacing the pointer hands the previous request to RequestRelease, so a task never owns two
  // transfers.
  request_.reset(request);
}

void Downloader::addToQueue() {
  buildHttpRequest();
  AppDelegate::shared()->downloadQueue()->addOperation(request_.get());
}

void Downloader::start() {
  restart();
  AppDelegate::shared()->postBadgeNumber();
}

void Downloader::restart() {
  addToQueue();
  DownloadQueue* queue = AppDelegate::shared()->downloadQueue();
  // The queue is resumed before isExecuting is asked, otherwise a request held back only by the
  // suspension would be shown as waiting.
  if (queue->isSuspended()) queue->go();
  if (request_->isExecuting())
    initialize();
  else
    wait();
  NotificationCenter::defaultCenter().post(Notifications::DownloadingListChanged);
  NotificationCenter::defaultCenter().post(Notifications::ChangePlayViewDownloadButton);
}

void Downloader::initAndAddInQueue() {
  addToQueue();
  wait();
}

void Downloader::cancel() {
  // The cancelled request stays in request_ until the next build replaces it or the task goes.
  if (request_) request_->cancel();
}

void Downloader::remove() {
  AppDelegate* app = AppDelegate::shared();
  // The lookup goes by text id, so the task taken out may be another object than this one. The
  // local pointer keeps it alive through discard, since the registry may have held the last
  // reference.
  DownloaderPtr registered = app->downloadRegistry().take(song_->songId);
  if (!registered) return;
  registered->discard();
  app->updateIdleTimer();
}

void Downloader::discard() {
  // The transfer is stopped before its partial file is deleted, so it isn't still writing to it.
  cancel();
  QivFileUtil::removeTempFileAtSong(song_->songId);
}

void Downloader::done() {
  // Taking the task out of the registry below may drop the last other reference; this one keeps
  // the object valid to the end of the method.
  DownloaderPtr keep = shared_from_this();
  AppDelegate* app = AppDelegate::shared();
  // 1. The downloaded folders.
  if (QivSongUtil::isSongAnChapter(song_)) {
    // A chapter makes two links: its story under kDownloaded, and itself under
    // kDownloadedChapters. The story is looked up first, so a second chapter of the same story
    // doesn't link it again.
    const qint64 storyId = std::static_pointer_cast<Chapter>(song_)->audioId.toLongLong();
    if (!QivDBUtil::isSong(storyId, Folder::kDownloaded))
      QivDBUtil::insertAtFolderID(Folder::kDownloaded, storyId);
    QivDBUtil::insertAtFolderID(Folder::kDownloadedChapters, song_->sid);
  } else {
    QivDBUtil::insertAtFolderID(Folder::kDownloaded, song_->sid);
  }
  // 2. Out of the registry.
  app->downloadRegistry().take(song_->songId);
  // 3.-5.
  app->saveDownloadingSongsToFile();
  Analytics::event(QStringLiteral("download_done"));
  app->postBadgeNumber();
  // 6. The screen may dim again once nothing is left to download.
  app->updateIdleTimer();
}

Downloader::Integrity Downloader::integrityOfDownloadedFile(const AudioPtr& song, const QString& fileMd5) {
  if (!song || song->md5hash.isEmpty()) return Integrity::Unchecked;
  if (song->md5hash == QStringLiteral("null")) return Integrity::NullHash;
  const QString md5 = fileMd5.isEmpty() ? QivFileUtil::computeMD5HashOfSong(song->songId) : fileMd5;
  // An MD5 that could not be computed comes back empty and counts as a mismatch, not as unchecked.
  return !md5.isEmpty() && md5.compare(song->md5hash, Qt::CaseInsensitive) == 0 ? Integrity::Intact
                                                                                  : Integrity::Mismatch;
}

qint64 Downloader::largestAcceptedFileSize(const AudioPtr& song) {
  const qint64 announced = song ? song->filesize : 0;
  // A missing, negative or implausibly large announced size falls back to the ceiling.
  if (announced <= 0 || announced > kUnknownSizeCeiling) return kUnknownSizeCeiling;
  // The margin is half the size but at least 4 MB: 2 MB announced allows 6 MB, 20 MB allows 30 MB.
  // The ceiling isn't applied again here, so 512 MB announced allows 768 MB.
  return announced + qMax(announced / 2, kMinimumMargin);
}

bool Downloader::retryAfterMismatch() {
  if (retriedAfterMismatch_) return false;
  // The flag is never reset, not even by restart, so a task gets one extra fetch in its lifetime.
  retriedAfterMismatch_ = true;
  qCWarning(lcDownload) << "the downloaded file does not match the server's MD5; fetching it once more:"
                        << song_->songId;
  // Nothing of the first transfer may be resumed from.
  QivFileUtil::removeFileAtSong(song_->songId);
  QivFileUtil::removeTempFileAtSong(song_->songId);
  restart();
  return true;
}

void Downloader::setState(quint64 state) {
  state_ = state;
  // Only registered tasks keep the screen awake.
  AppDelegate* app = AppDelegate::shared();
  // Compares the object, not just the id: a task whose id is registered to another task leaves the
  // idle timer alone.
  if (app->downloaders().value(song_->songId).get() == this) app->updateIdleTimer();
}

void Downloader::initialize() { setState(StateInitialise); }
void Downloader::downloading() { setState(StateDownloading); }
void Downloader::wait() { setState(StateWaiting); }
void Downloader::pause() { setState(StatePaused); }
void Downloader::error() { error(Failure::TimedOut, 0, 0); }

void Downloader::error(Failure why, qint64 keptBytes, qint64 totalBytes) {
  failure_ = why;
  keptBytes_ = qMax<qint64>(0, keptBytes);
  // With 3 MB kept of 12 MB the progress becomes 0.25. When the length is unknown, the last
  // progress stays if bytes were kept and drops to 0 if none were.
  if (totalBytes > 0) downloadProgress_ = float(qMin(1.0, double(keptBytes_) / double(totalBytes)));
  else if (keptBytes_ == 0) downloadProgress_ = 0;
  setState(StateError);
}

QString Downloader::byteSizeText(qint64 bytes) {
  if (bytes < 1024) return QStringLiteral("%1B").arg(bytes);
  // The unit is chosen before rounding, so 1048575 bytes still reads "1024.0KB".
  if (bytes < 1024 * 1024) return QStringLiteral("%1KB").arg(double(bytes) / 1024, 0, 'f', 1);
  return QStringLiteral("%1MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

QString Downloader::stateLine() const {
  if (state_ != StateError) return stateText(state_);
  QString what;
  switch (failure_) {
    case Failure::TimedOut: what = QStringLiteral("请求超时"); break;
    case Failure::ConnectionLost: what = QStringLiteral("连接中断"); break;
    case Failure::ServerError: what = QStringLiteral("服务器出错"); break;
    case Failure::FileError: what = QStringLiteral("文件无法保存"); break;
    case Failure::TooLarge: what = QStringLiteral("文件超出大小限制"); break;
  }
  if (keptBytes_ > 0) return QStringLiteral("%1，已保留%2，点击重试").arg(what, byteSizeText(keptBytes_));
  return QStringLiteral("%1，点击重试").arg(what);
}
