#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>

#include "platform/MemoryUse.h"

class DownloadQueueRequest;
class QThread;
class QNetworkAccessManager;

// The queue of file transfers: requests run in the order they were added, at
// most maxConcurrentOperationCount() at a time, on one network thread of the
// queue's own; their data streams to disk there as it arrives (memory stays
// flat however large the file). A suspended queue starts nothing new; a
// running transfer goes on. Lives and is used on the main thread.
class DownloadQueue : public QObject {
  Q_OBJECT
 public:
  explicit DownloadQueue(QObject* parent = nullptr);
  // Cancels every transfer without callbacks and stops the network thread.
  ~DownloadQueue() override;

  void setMaxConcurrentOperationCount(int n);
  int maxConcurrentOperationCount() const { return maxConcurrent_; }
  // When on, one failed transfer cancels all others (off by default here).
  void setShouldCancelAllRequestsOnFailure(bool on) { cancelAllOnFailure_ = on; }
  bool shouldCancelAllRequestsOnFailure() const { return cancelAllOnFailure_; }

  // Appends the request at the end. The queue does not own it; a request
  // destroyed while queued simply leaves the queue.
  void addOperation(DownloadQueueRequest* request);

  void setSuspended(bool suspended);
  bool isSuspended() const { return suspended_; }
  void go() { setSuspended(false); }

  // Requests running or waiting, the running ones first.
  QList<DownloadQueueRequest*> operations() const;
  int operationCount() const;
  int runningCount() const;

  void cancelAllOperations();

 private:
  friend class DownloadQueueRequest;
  void requestEnded(DownloadQueueRequest* request);
  void forget(DownloadQueueRequest* request);
  void startWaiting();
  // Holds the heaps' settings for large transfers while any runs or waits to run.
  void noteTransfers();

  // The queue's network access manager, made when first asked for; only on thread_.
  QNetworkAccessManager* managerOnThread();

  QThread* thread_ = nullptr;
  QObject* anchor_ = nullptr;             // lives on thread_
  QNetworkAccessManager* nam_ = nullptr;  // lives on thread_, made and deleted there
  int maxConcurrent_ = 1;
  bool cancelAllOnFailure_ = false;
  bool suspended_ = false;
  bool starting_ = false;
  QList<QPointer<DownloadQueueRequest>> running_;
  QList<QPointer<DownloadQueueRequest>> waiting_;
  std::optional<MemoryUse::LargeTransfer> transferring_;
};
