#pragma once
#include <QCryptographicHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

#include "platform/net/DownloadQueueRequest.h"

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// The network-thread side of one DownloadQueueRequest: runs the attempts,
// streams the body into the temporary file and reports through its signals,
// which the request receives on the main thread. Internal to the queue.
class DownloadQueueTransfer : public QObject {
  Q_OBJECT
 public:
  struct Settings {
    QUrl url;
    QString destinationPath;
    QString temporaryPath;
    bool allowResume = false;
    int maxRetries = 0;
    qint64 maxFileSize = 0;  // 0: no limit
    int timeOutMs = 10000;      // no activity once the answer has begun
    int firstByteWaitMs = 120000;  // for the answer to begin, from the request
  };

  DownloadQueueTransfer(const Settings& settings,
                        std::shared_ptr<DownloadQueueRequest::Progress> progress,
                        std::function<QNetworkAccessManager*()> manager, QObject* parent);
  ~DownloadQueueTransfer() override;

  // Both run on the network thread.
  void begin();
  // Stops the transfer for good without reporting; false when it had ended.
  bool abortForCancel();

 signals:
  void started(int retryCount);
  void headersReceived(int status, const QMap<QString, QString>& headers);
  void willRedirect(const QUrl& url);
  void redirected();
  // md5: of the whole file as it was written (lower-case hexadecimal).
  void finished(int status, const QString& md5);
  void failed(int kind, const QString& message, int status);

 private:
  void startAttempt();
  void dropReply();
  void closeFile();
  // Restarts the time-out: the wait for the answer until it has begun, the
  // no-activity time from then on.
  void touch();
  bool answerAccepted();  // evaluates the answer once; false when it ended the attempt
  void onReadyRead();
  void onReplyFinished();
  void onTimeout();
  void onRedirected(const QUrl& url);
  bool writeAvailable();
  // Fails the transfer as TooLarge when the file would grow past the limit.
  bool withinLimit(qint64 fileSize);
  void startOverFromZero();
  // Ends the transfer and reports it; with discardPartial the temporary file
  // is removed before the report goes out.
  void fail(DownloadQueueRequest::FailureKind kind, const QString& message,
            bool discardPartial = false);
  void complete();

  Settings settings_;
  std::shared_ptr<DownloadQueueRequest::Progress> progress_;
  // The queue's manager, asked for on the queue's thread.
  std::function<QNetworkAccessManager*()> manager_;
  QPointer<QNetworkReply> reply_;
  std::unique_ptr<QFile> file_;
  QTimer* timer_ = nullptr;
  std::vector<char> buffer_;
  // Of the temporary file's bytes, counted as they are written, so that the
  // finished file need not be read again to be checked.
  QCryptographicHash md5_{QCryptographicHash::Md5};
  bool ended_ = false;
  bool evaluated_ = false;   // the current answer was looked at
  bool fromZero_ = false;    // resume dropped after an answer that did not fit
  qint64 offset_ = 0;        // temporary file length the attempt asked to resume from
  int retryCount_ = 0;
  int status_ = 0;
};
