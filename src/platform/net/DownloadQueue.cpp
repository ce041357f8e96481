#include "platform/net/DownloadQueue.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QThread>

#include "platform/net/DownloadQueueRequest.h"
#include "platform/net/DownloadQueueTransfer.h"
#include "platform/MemoryUse.h"

DownloadQueue::DownloadQueue(QObject* parent) : QObject(parent) {
  thread_ = new QThread(this);
  thread_->setObjectName(QStringLiteral("wenlo-downloads"));
  // The network access manager and every transfer live on the queue's
  // thread. It starts with the first transfer, which makes the manager
  // there: the queue is made during the start-up, which neither starts nor
  // waits for a thread it has no work for yet.
  anchor_ = new QObject;
  anchor_->moveToThread(thread_);
}

DownloadQueue::~DownloadQueue() {
  // Requests may outlive the queue: their transfers stop here, unreported.
  QList<DownloadQueueTransfer*> transfers;
  for (const auto& r : running_ + waiting_) {
    if (!r) continue;
    if (r->transfer_) transfers.append(r->transfer_.data());
    r->transfer_ = nullptr;
    r->executing_ = false;
    r->cancelled_ = true;
    r->queue_ = nullptr;
  }
  running_.clear();
  waiting_.clear();
  if (!thread_->isRunning()) {  // never started (no transfer), or already ended
    qDeleteAll(transfers);
    delete nam_;
    delete anchor_;
    return;
  }
  QMetaObject::invokeMethod(
      anchor_,
      [this, transfers] {
        for (DownloadQueueTransfer* t : transfers) delete t;
        delete nam_;
        nam_ = nullptr;
      },
      Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
  delete anchor_;
}

QNetworkAccessManager* DownloadQueue::managerOnThread() {
  Q_ASSERT(QThread::currentThread() == thread_);
  if (!nam_) nam_ = new QNetworkAccessManager;
  return nam_;
}

void DownloadQueue::setMaxConcurrentOperationCount(int n) {
  maxConcurrent_ = n < 1 ? 1 : n;
  startWaiting();
}

void DownloadQueue::addOperation(DownloadQueueRequest* request) {
  if (!request || request->executing_ || request->finished_ || request->cancelled_) return;
  if (waiting_.contains(request) || running_.contains(request)) return;
  request->queue_ = this;
  waiting_.append(request);
  startWaiting();
}

void DownloadQueue::setSuspended(bool suspended) {
  suspended_ = suspended;
  if (!suspended_) startWaiting();
  noteTransfers();
}

QList<DownloadQueueRequest*> DownloadQueue::operations() const {
  QList<DownloadQueueRequest*> out;
  for (const auto& r : running_)
    if (r) out.append(r.data());
  for (const auto& r : waiting_)
    if (r) out.append(r.data());
  return out;
}

int DownloadQueue::operationCount() const { return int(operations().size()); }

int DownloadQueue::runningCount() const {
  int n = 0;
  for (const auto& r : running_)
    if (r) ++n;
  return n;
}

void DownloadQueue::cancelAllOperations() {
  const auto all = operations();
  // Waiting ones first, so that none of them starts while the others stop.
  for (auto it = all.crbegin(); it != all.crend(); ++it) (*it)->cancel();
}

void DownloadQueue::forget(DownloadQueueRequest* request) {
  waiting_.removeAll(request);
  running_.removeAll(request);
  waiting_.removeAll(nullptr);
  running_.removeAll(nullptr);
  noteTransfers();
}

void DownloadQueue::noteTransfers() {
  const bool busy = !running_.isEmpty() || (!suspended_ && !waiting_.isEmpty());
  if (busy && !transferring_) transferring_.emplace();
  // The transfers' buffers go back to the system once the last has ended.
  if (!busy) transferring_.reset();
}

void DownloadQueue::requestEnded(DownloadQueueRequest* request) {
  if (request) {
    const bool failed = request->failureKind() != DownloadQueueRequest::FailureKind::None &&
                        request->failureKind() != DownloadQueueRequest::FailureKind::Cancelled;
    forget(request);
    if (failed && cancelAllOnFailure_) cancelAllOperations();
  } else {
    forget(nullptr);
  }
  // Start the next one from the event loop, so that a caller cancelling
  // several requests in a row does not start each of them in between.
  if (!starting_) {
    starting_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          starting_ = false;
          startWaiting();
        },
        Qt::QueuedConnection);
  }
}

void DownloadQueue::startWaiting() {
  running_.removeAll(nullptr);
  waiting_.removeAll(nullptr);
  while (!suspended_ && !waiting_.isEmpty() && running_.size() < maxConcurrent_) {
    QPointer<DownloadQueueRequest> request = waiting_.takeFirst();
    if (!request) continue;
    DownloadQueueTransfer::Settings settings;
    settings.url = request->url_;
    settings.destinationPath = request->destinationPath_;
    settings.temporaryPath = request->temporaryPath_;
    settings.allowResume = request->allowResume_;
    settings.maxRetries = request->maxRetries_;
    settings.maxFileSize = request->maxFileSize_;
    settings.timeOutMs = int(qBound(0.001, request->timeOutSeconds_, 86400.0) * 1000.0);
    settings.firstByteWaitMs = int(qBound(0.001, request->firstByteTimeOutSeconds_, 86400.0) * 1000.0);
    auto* transfer = new DownloadQueueTransfer(settings, request->progress_, [this] { return managerOnThread(); }, nullptr);
    transfer->moveToThread(thread_);
    if (!thread_->isRunning()) thread_->start();
    running_.append(request);
    request->startOn(this, transfer);
  }
  noteTransfers();
}
