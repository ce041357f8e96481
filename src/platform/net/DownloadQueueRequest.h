#pragma once
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <memory>

class DownloadQueue;
class DownloadQueueDelegate;
class DownloadQueueTransfer;

// One resumable file transfer of a DownloadQueue: GET url, stream the body into
// the temporary file, move it to the destination once complete.
//
// With resume on, an existing temporary file is continued from its length by a
// "Range" request; the answer must be 206 with a "Content-Range" that starts
// where the file ends (otherwise the transfer starts over from zero), a 200
// answer replaces the partial file. An answer with an error status (4xx, 5xx)
// fails the transfer and is never written anywhere. The answer's first byte
// is waited for up to firstByteTimeOutSeconds(); once the answer has begun, a
// transfer that sees no activity for timeOutSeconds() is started again
// (resuming from what arrived) up to numberOfTimesToRetryOnTimeout() times,
// then fails as TimedOut. A slow first byte is not a stall.
//
// Settings are made on the main thread before the request is queued; the
// delegate is called on the main thread. Progress is readable from any thread.
class DownloadQueueRequest : public QObject {
  Q_OBJECT
 public:
  enum class FailureKind {
    None,
    Cancelled,          // cancel() or the queue's cancelAllOperations()
    ConnectionFailure,  // refused, reset, dropped half-way, host not found ...
    TimedOut,           // no activity, after every retry
    HttpStatus,         // the server answered 4xx/5xx (see responseStatusCode())
    FileError,          // the temporary or destination file could not be written
    TooLarge,           // the file grew past maximumFileSize(); nothing of it is kept
  };

  explicit DownloadQueueRequest(const QUrl& url, QObject* parent = nullptr);
  // A request destroyed while queued or running is cancelled without callbacks.
  ~DownloadQueueRequest() override;

  QUrl url() const { return url_; }

  // --- settings (before the request is queued) ------------------------------
  void setDownloadDestinationPath(const QString& path) { destinationPath_ = path; }
  QString downloadDestinationPath() const { return destinationPath_; }
  void setTemporaryFileDownloadPath(const QString& path) { temporaryPath_ = path; }
  QString temporaryFileDownloadPath() const { return temporaryPath_; }
  void setAllowResumeForFileDownloads(bool on) { allowResume_ = on; }
  bool allowResumeForFileDownloads() const { return allowResume_; }
  // The most bytes the whole file may have (0: no limit). An answer that
  // announces more, or sends more, fails the transfer as TooLarge and its
  // temporary file is deleted: a server that never stops sending must not
  // fill the disk.
  void setMaximumFileSize(qint64 bytes) { maxFileSize_ = bytes > 0 ? bytes : 0; }
  qint64 maximumFileSize() const { return maxFileSize_; }
  void setNumberOfTimesToRetryOnTimeout(int n) { maxRetries_ = n < 0 ? 0 : n; }
  int numberOfTimesToRetryOnTimeout() const { return maxRetries_; }
  // Seconds without any activity, once the answer has begun, before the
  // transfer counts as timed out.
  void setTimeOutSeconds(double seconds) { timeOutSeconds_ = seconds; }
  double timeOutSeconds() const { return timeOutSeconds_; }
  // The time-out new requests start with (10 s; tests shorten it).
  static void setDefaultTimeOutSeconds(double seconds);
  static double defaultTimeOutSeconds();
  // Seconds from the request to the answer's first byte before the attempt
  // counts as timed out (never less than timeOutSeconds()).
  void setFirstByteTimeOutSeconds(double seconds) { firstByteTimeOutSeconds_ = seconds; }
  double firstByteTimeOutSeconds() const { return firstByteTimeOutSeconds_; }
  // The wait new requests start with (120 s; tests shorten it).
  static void setDefaultFirstByteTimeOutSeconds(double seconds);
  static double defaultFirstByteTimeOutSeconds();

  void setUserInfo(const QVariantMap& info) { userInfo_ = info; }
  QVariantMap userInfo() const { return userInfo_; }
  void setDelegate(DownloadQueueDelegate* delegate) { delegate_ = delegate; }
  DownloadQueueDelegate* delegate() const { return delegate_; }

  // --- control (main thread) ------------------------------------------------
  // Cancels a queued or running transfer; the delegate then hears
  // requestFailed with FailureKind::Cancelled. Nothing happens once the
  // transfer has ended. When cancel() returns no more data is written.
  void cancel();
  // Forgets the delegate first, so that nothing is reported, then cancels.
  void clearDelegatesAndCancel();

  // --- state (main thread) --------------------------------------------------
  bool isExecuting() const { return executing_; }
  bool isFinished() const { return finished_; }
  bool isCancelled() const { return cancelled_; }
  int retryCount() const { return retryCount_; }
  int responseStatusCode() const { return statusCode_; }
  QMap<QString, QString> responseHeaders() const { return headers_; }
  FailureKind failureKind() const { return failureKind_; }
  QString errorString() const { return errorString_; }
  // The MD5 of the completed file (lower-case hexadecimal), counted as its
  // bytes were written: checking it needs no second read of the file. Empty
  // until the transfer has completed.
  QString downloadedFileMd5() const { return downloadedFileMd5_; }
  static QString failureKindName(FailureKind kind);

  // --- progress (any thread) ------------------------------------------------
  // Bytes of the body received by the current attempt (the resumed part not
  // included) and the length that attempt's answer announced (-1 unknown).
  qint64 totalBytesRead() const { return progress_->bytesRead.load(); }
  qint64 contentLength() const { return progress_->contentLength.load(); }
  // Length of the temporary file the current attempt resumed from.
  qint64 partialDownloadSize() const { return progress_->partialSize.load(); }
  // Bytes of the file so far, the resumed part included, and the whole file's
  // length (-1 while unknown).
  qint64 bytesSoFar() const { return partialDownloadSize() + totalBytesRead(); }
  qint64 totalLength() const;

  // Shared with the transfer on the network thread.
  struct Progress {
    std::atomic<qint64> bytesRead{0};
    std::atomic<qint64> contentLength{-1};
    std::atomic<qint64> partialSize{0};
  };

 private:
  friend class DownloadQueue;

  // Called by the queue on the main thread.
  void startOn(DownloadQueue* queue, DownloadQueueTransfer* transfer);
  void endAndReport(FailureKind kind, const QString& message);

  // Events of the transfer, delivered on the main thread.
  void onStarted(int retryCount);
  void onHeaders(int status, const QMap<QString, QString>& headers);
  void onWillRedirect(const QUrl& url);
  void onRedirected();
  void onFinished(int status, const QString& md5);
  void onFailed(int kind, const QString& message, int status);

  QUrl url_;
  QString destinationPath_;
  QString temporaryPath_;
  bool allowResume_ = false;
  int maxRetries_ = 0;
  qint64 maxFileSize_ = 0;
  double timeOutSeconds_;
  double firstByteTimeOutSeconds_;
  QVariantMap userInfo_;
  DownloadQueueDelegate* delegate_ = nullptr;

  QPointer<DownloadQueue> queue_;
  QPointer<DownloadQueueTransfer> transfer_;
  bool executing_ = false;
  bool finished_ = false;
  bool cancelled_ = false;
  int retryCount_ = 0;
  int statusCode_ = 0;
  QMap<QString, QString> headers_;
  FailureKind failureKind_ = FailureKind::None;
  QString errorString_;
  QString downloadedFileMd5_;
  std::shared_ptr<Progress> progress_;
};
