/*
 * Holds the main-thread side of one transfer: it wires the worker object to the request, turns the
 * worker's signals into state and delegate calls, and tells the queue when a slot is free. The
 * queue calls startOn(), after which reports arrive through the on... handlers until onFinished(),
 * onFailed() or cancel() ends the request. finished_ and cancelled_ are the gate: once either is
 * set, the handlers ignore whatever is still in the event queue. State is updated before the
 * delegate is called, so the delegate can read it from the request.
 */
#include "platform/net/DownloadQueueRequest.h"

#include <QMetaObject>
#include <QThread>
#include <atomic>

#include "platform/net/DownloadQueue.h"
#include "platform/net/DownloadQueueDelegate.h"
#include "platform/net/DownloadQueueTransfer.h"

namespace {
// Each request copies both values when it is constructed, so a change affects only requests made
// later.
std::atomic<double> g_defaultTimeOut{10.0};
std::atomic<double> g_defaultFirstByteTimeOut{120.0};
}

void DownloadQueueRequest::setDefaultTimeOutSeconds(double seconds) {
  // Zero, a negative number or NaN fails the comparison and restores 10 seconds.
  g_defaultTimeOut = seconds > 0 ? seconds : 10.0;
}
double DownloadQueueRequest::defaultTimeOutSeconds() { return g_defaultTimeOut.load(); }

void DownloadQueueRequest::setDefaultFirstByteTimeOutSeconds(double seconds) {
  g_defaultFirstByteTimeOut = seconds > 0 ? seconds : 120.0;
}
double DownloadQueueRequest::defaultFirstByteTimeOutSeconds() { return g_defaultFirstByteTimeOut.load(); }

QString DownloadQueueRequest::failureKindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::None: return QStringLiteral("none");
    case FailureKind::Cancelled: return QStringLiteral("cancelled");
    case FailureKind::ConnectionFailure: return QStringLiteral("connection failure");
    case FailureKind::TimedOut: return QStringLiteral("timed out");
    case FailureKind::HttpStatus: return QStringLiteral("http status");
    case FailureKind::FileError: return QStringLiteral("file error");
    case FailureKind::TooLarge: return QStringLiteral("too large");
  }
  return {};
}

DownloadQueueRequest::DownloadQueueRequest(const QUrl& url, QObject* parent)
    : QObject(parent),
      url_(url),
      timeOutSeconds_(defaultTimeOutSeconds()),
      firstByteTimeOutSeconds_(defaultFirstByteTimeOutSeconds()),
      progress_(std::make_shared<Progress>()) {}

DownloadQueueRequest::~DownloadQueueRequest() {
  delegate_ = nullptr;
  // The cancellation report that cancel() posts has this object as its context, so Qt discards it
  // when the object is gone.
  cancel();
  // Still needed after cancel(), which returns early for a request that has already ended.
  if (queue_) queue_->forget(this);
}

qint64 DownloadQueueRequest::totalLength() const {
  const qint64 announced = contentLength();
  // A resumed answer announces only the remainder: 400 bytes on disk and 600 announced give 1000.
  return announced < 0 ? -1 : partialDownloadSize() + announced;
}

void DownloadQueueRequest::startOn(DownloadQueue* queue, DownloadQueueTransfer* transfer) {
  queue_ = queue;
  transfer_ = transfer;
  executing_ = true;
  connect(transfer, &DownloadQueueTransfer::started, this, &DownloadQueueRequest::onStarted);
  connect(transfer, &DownloadQueueTransfer::headersReceived, this, &DownloadQueueRequest::onHeaders);
  connect(transfer, &DownloadQueueTransfer::willRedirect, this, &DownloadQueueRequest::onWillRedirect);
  connect(transfer, &DownloadQueueTransfer::redirected, this, &DownloadQueueRequest::onRedirected);
  connect(transfer, &DownloadQueueTransfer::finished, this, &DownloadQueueRequest::onFinished);
  connect(transfer, &DownloadQueueTransfer::failed, this, &DownloadQueueRequest::onFailed);
  // Posted after the connections are made, so no signal of the transfer is missed; begin() runs in
  // the transfer's own thread.
  QMetaObject::invokeMethod(transfer, [transfer] { transfer->begin(); }, Qt::QueuedConnection);
}

void DownloadQueueRequest::cancel() {
  // The queue's destructor also sets cancelled_, so a request that outlives its queue does nothing
  // here.
  if (finished_ || cancelled_) return;
  if (executing_) {
    bool stopped = false;
    // A blocking call into the current thread would deadlock, hence the direct call when both
    // threads are the same.
    if (DownloadQueueTransfer* transfer = transfer_.data()) {
      // Wait for the network thread so that no byte is written after this.
      if (transfer->thread() == QThread::currentThread())
        stopped = transfer->abortForCancel();
      else
        QMetaObject::invokeMethod(transfer, [&] { stopped = transfer->abortForCancel(); },
                                  Qt::BlockingQueuedConnection);
    }
    // Not stopped: it has just ended and its last report is on its way.
    if (!stopped && transfer_) return;
  } else {
    // A waiting request holds no running slot, so leaving the list is enough.
    if (queue_) queue_->forget(this);
  }
  cancelled_ = true;
  // The failure is reported from the event loop, never from inside cancel().
  QMetaObject::invokeMethod(
      this, [this] { endAndReport(FailureKind::Cancelled, QStringLiteral("cancelled")); },
      Qt::QueuedConnection);
  if (executing_) {
    executing_ = false;
    if (transfer_) transfer_->deleteLater();
    transfer_ = nullptr;
    // failureKind_ is still None here because the report is only posted, so the queue does not
    // take this for a failure that cancels the others.
    if (queue_) queue_->requestEnded(this);
  }
}

void DownloadQueueRequest::clearDelegatesAndCancel() {
  delegate_ = nullptr;
  cancel();
}

void DownloadQueueRequest::endAndReport(FailureKind kind, const QString& message) {
  finished_ = true;
  failureKind_ = kind;
  errorString_ = message;
  if (delegate_) delegate_->requestFailed(this);
}

void DownloadQueueRequest::onStarted(int retryCount) {
  if (cancelled_ || finished_) return;
  retryCount_ = retryCount;
  if (delegate_) delegate_->requestStarted(this);
}

void DownloadQueueRequest::onHeaders(int status, const QMap<QString, QString>& headers) {
  if (cancelled_ || finished_) return;
  statusCode_ = status;
  headers_ = headers;
  if (delegate_) delegate_->requestDidReceiveResponseHeaders(this, headers);
}

void DownloadQueueRequest::onWillRedirect(const QUrl& url) {
  if (cancelled_ || finished_) return;
  if (delegate_) delegate_->requestWillRedirectToURL(this, url);
}

void DownloadQueueRequest::onRedirected() {
  if (cancelled_ || finished_) return;
  if (delegate_) delegate_->requestRedirected(this);
}

void DownloadQueueRequest::onFinished(int status, const QString& md5) {
  if (cancelled_ || finished_) return;
  statusCode_ = status;
  downloadedFileMd5_ = md5;
  executing_ = false;
  finished_ = true;
  if (transfer_) transfer_->deleteLater();
  transfer_ = nullptr;
  // The delegate may delete the request or the queue in its callback. Both are therefore watched
  // through local pointers, and a deleted request reaches requestEnded() as null, which still
  // starts the next one.
  QPointer<DownloadQueueRequest> self(this);
  QPointer<DownloadQueue> queue(queue_);
  if (delegate_) delegate_->requestFinished(this);
  if (queue) queue->requestEnded(self.data());
}

void DownloadQueueRequest::onFailed(int kind, const QString& message, int status) {
  if (cancelled_ || finished_) return;
  // Zero means the failure carries no status; one stored by onHeaders() is then kept.
  if (status) statusCode_ = status;
  executing_ = false;
  if (transfer_) transfer_->deleteLater();
  transfer_ = nullptr;
  QPointer<DownloadQueueRequest> self(this);
  QPointer<DownloadQueue> queue(queue_);
  // Must come before requestEnded(), which reads failureKind() to decide whether the other
  // requests are cancelled.
  endAndReport(FailureKind(kind), message);
  if (queue) queue->requestEnded(self.data());
}
