/*
 * Repeats a callback on a thread of its own until told to stop, then gives open requests time to
 * finish before the loop ends. The timer and its context object live on the stack of run(), and
 * the mutex guards the pointers to them, so that stop() finds either a live loop to post to or
 * none. stopping_ is not cleared again, so one object serves one run.
 */
#include "app/StatusPollThread.h"

#include <QElapsedTimer>
#include <QTimer>
#include <limits>
#include <memory>

#include "platform/Log.h"

namespace {
thread_local StatusPollThread* t_current = nullptr;
std::atomic<int> g_running{0};
// Longest wait for open requests after a stop (a request times out before).
constexpr int kIdleWaitMs = 45000;
constexpr int kIdleCheckMs = 20;
}  // namespace

StatusPollThread::StatusPollThread(qint64 intervalMs, std::function<void()> tick, QObject* parent)
    : QThread(parent), intervalMs_(qMax<qint64>(1, intervalMs)), tick_(std::move(tick)) {
  setObjectName(QStringLiteral("status-poll"));
  connect(this, &QThread::finished, this, &QObject::deleteLater);
}

StatusPollThread::~StatusPollThread() {
  // A QThread must not be destroyed while it runs, so this blocks until run() has returned.
  stop();
  wait();
}

StatusPollThread* StatusPollThread::current() { return t_current; }

int StatusPollThread::runningCount() { return g_running.load(); }

void StatusPollThread::run() {
  t_current = this;
  QObject context;
  QTimer timer;
  timer.setInterval(int(qMin<qint64>(intervalMs_, std::numeric_limits<int>::max())));
  QObject::connect(&timer, &QTimer::timeout, &context, [this] {
    if (!stopping_ && tick_) tick_();
  });
  {
    // The check and the publishing share one lock: a stop() before it is seen here, and one after
    // it finds context_ and posts to it, even if exec() has not begun.
    QMutexLocker lock(&mutex_);
    if (stopping_) {
      t_current = nullptr;
      return;
    }
    context_ = &context;
    timer_ = &timer;
  }
  ++g_running;
  timer.start();
  exec();
  {
    // Cleared before the stack objects go, so that a late stop() posts nothing to them.
    QMutexLocker lock(&mutex_);
    context_ = nullptr;
    timer_ = nullptr;
  }
  --g_running;
  t_current = nullptr;
  qCInfo(lcApp) << "后台更新VIP信息结束";
}

void StatusPollThread::stop() {
  QMutexLocker lock(&mutex_);
  if (stopping_.exchange(true)) return;
  if (!context_) return;  // not started yet: run() returns at once
  QMetaObject::invokeMethod(context_, [this] {
    if (timer_) timer_->stop();
    quitWhenIdle();
  });
}

void StatusPollThread::endRequest() {
  if (openRequests_ > 0) --openRequests_;
}

void StatusPollThread::quitWhenIdle() {
  // Runs on the poll thread: give open requests the time to be answered.
  if (openRequests_ <= 0) {
    quit();
    return;
  }
  auto* idle = new QTimer(context_);
  idle->setInterval(kIdleCheckMs);
  auto since = std::make_shared<QElapsedTimer>();
  since->start();
  // A request answered 130 ms after the stop lets the loop end at the check near 140 ms; one that
  // stays open holds it for about 45 seconds.
  QObject::connect(idle, &QTimer::timeout, context_, [this, idle, since] {
    if (openRequests_ > 0 && since->elapsed() < kIdleWaitMs) return;
    idle->stop();
    quit();
  });
  idle->start();
}
