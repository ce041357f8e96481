#pragma once
#include <QString>
#include <QVariantMap>
#include <memory>

#include "model/Audio.h"

class DownloadQueueRequest;

// One download task: carries one story or chapter from its download address
// into its audio file through one resumable transfer of the app's download
// queue, and keeps the task's state and last known progress.
//
// Every task lives in the registry of the application hub (DownloadRegistry:
// `downloaders` by text id, `orderedDownloaders` in registration order); an
// item counts as downloading exactly when its text id is registered. Tasks and the registry
// are used on the main thread only.
class Downloader : public std::enable_shared_from_this<Downloader> {
 public:
  enum State : quint64 {
    StateInitialise = 0,
    StateDownloading = 1,
    StateWaiting = 2,
    StatePaused = 3,
    StateError = 4,
  };
  // The row text of a state: "初始化...", "下载中，点击暂停", "等待下载...",
  // "暂停，点击开始下载", "请求超时，点击重试"; empty for an unknown state.
  static QString stateText(quint64 state);
  // The key of the transfer's user information that holds the item.
  static const QString kSongKey;

  // Creates the task for the item and registers it (loading). The user
  // information is passed on to nobody; the app always gives it empty.
  static std::shared_ptr<Downloader> downloadWithDownloadSong(const AudioPtr& song,
                                                              const QVariantMap& userInfo = {});
  static std::shared_ptr<Downloader> initWithDownloadSong(const AudioPtr& song,
                                                          const QVariantMap& userInfo = {});
  ~Downloader();
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  // Registers the task unless its text id is registered already; waiting.
  void loading();
  // A new transfer with the download settings, replacing the previous one.
  void buildHttpRequest();
  // restart, then "ChangeMineButtonBadgeNumber" with the registry count.
  void start();
  // A new transfer at the end of the queue (the queue resumed when suspended);
  // initialise when it runs at once, else waiting; "DownloadingListChanged"
  // and "ChangePlayViewDownloadButton".
  void restart();
  // A new transfer at the end of the queue; waiting; no notification.
  void initAndAddInQueue();
  // Cancels the current transfer (none: nothing happens).
  void cancel();
  // Unregisters the task registered under the item's text id, after
  // cancelling its transfer and deleting the partial file.
  void remove();
  // Cancels the transfer and deletes the partial file of a task that has
  // left the registry.
  void discard();
  // Records a completed transfer: folder links, registry, saved list, usage.
  void done();

  // What the downloaded file of an item says about the MD5 its record
  // carries: none to check (absent or empty), the text "null", equal
  // (whatever the case of its hex digits) or not.
  enum class Integrity { Unchecked, NullHash, Intact, Mismatch };
  // fileMd5: the file's MD5 when the transfer counted it; otherwise the file is read.
  static Integrity integrityOfDownloadedFile(const AudioPtr& song, const QString& fileMd5 = QString());
  // The most bytes the transfer of an item may bring: the size its record
  // announces with a margin (the catalogue's figures may lag behind a
  // re-encoded file), or a ceiling when the record announces none.
  static qint64 largestAcceptedFileSize(const AudioPtr& song);
  // After a file that does not match its MD5: the first time, the file is
  // discarded and fetched once more from the start (true); after that the
  // MD5 is taken to be stale and the file is kept (false).
  bool retryAfterMismatch();

  void initialize();
  void downloading();
  void wait();
  void pause();
  void error();

  // Why a transfer stopped short.
  enum class Failure { TimedOut, ConnectionLost, ServerError, FileError, TooLarge };
  // The error state with its cause: the bytes of the file kept for a resume
  // and the whole file's length (0 or less: unknown) set the progress shown.
  void error(Failure why, qint64 keptBytes, qint64 totalBytes);
  Failure failure() const { return failure_; }
  qint64 keptBytes() const { return keptBytes_; }
  // The row's state line: the state's text, and for a failed transfer what
  // happened and how much of the file is kept.
  QString stateLine() const;
  // "9.8KB", "1.5MB": a byte count as the row shows it.
  static QString byteSizeText(qint64 bytes);

  quint64 state() const { return state_; }
  void setState(quint64 state);
  DownloadQueueRequest* request() const { return request_.get(); }
  AudioPtr song() const { return song_; }
  float downloadProgress() const { return downloadProgress_; }
  void setDownloadProgress(float progress) { downloadProgress_ = progress; }

 private:
  Downloader(const AudioPtr& song, const QVariantMap& userInfo);
  void addToQueue();

  struct RequestRelease {
    void operator()(DownloadQueueRequest* request) const;
  };

  quint64 state_ = StateWaiting;
  std::unique_ptr<DownloadQueueRequest, RequestRelease> request_;
  AudioPtr song_;
  QVariantMap userInfo_;
  float downloadProgress_ = 0;
  bool retriedAfterMismatch_ = false;
  Failure failure_ = Failure::TimedOut;
  qint64 keptBytes_ = 0;
};

using DownloaderPtr = std::shared_ptr<Downloader>;
