/*
 * Calls a tick function at an interval until it answers false or the timer is cancelled. On the
 * real clock a QTimer on one shared worker thread does the calling; on the manual clock
 * advanceManualClock() calls due ticks on its caller's thread. Both paths work on a shared State,
 * whose cancelled flag is the only link back from cancel().
 */
#include "platform/DispatchTimer.h"

#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <vector>

struct DispatchTimer::State {
  std::atomic<bool> cancelled{false};
  int intervalMs = 1000;
  Tick tick;
  QPointer<QTimer> timer;  // lives on the worker thread (real clock)
  qint64 nextDueMs = 0;    // manual clock
};

namespace {
QMutex g_timerMutex;
bool g_manual = false;
qint64 g_manualNow = 0;
// Weak, so that a timer that was cancelled or destroyed drops out of the list at the next advance.
std::vector<std::weak_ptr<DispatchTimer::State>> g_manualTimers;

// The worker thread of the timers, made on first use and kept for the program.
QThread* timerThread() {
  static QThread* thread = [] {
    auto* t = new QThread();
    t->setObjectName(QStringLiteral("dispatch-timers"));
    t->start();
    return t;
  }();
  return thread;
}
}  // namespace

DispatchTimer::~DispatchTimer() { cancel(); }

void DispatchTimer::start(int intervalMs, bool firstTickAtOnce, Tick tick) {
  cancel();
  state_ = std::make_shared<State>();
  state_->intervalMs = intervalMs;
  state_->tick = std::move(tick);
  QMutexLocker lock(&g_timerMutex);
  if (g_manual) {
    state_->nextDueMs = g_manualNow + (firstTickAtOnce ? 0 : intervalMs);
    g_manualTimers.push_back(state_);
    lock.unlock();
    // Advancing by 0 runs what is due now, this first tick included; the mutex must be free, as
    // the call takes it again.
    if (firstTickAtOnce) advanceManualClock(0);
    return;
  }
  lock.unlock();
  std::shared_ptr<State> s = state_;
  auto* anchor = new QObject();
  // The anchor moves before the call is queued, so the lambda runs on the worker thread and the
  // QTimer is created there, where it has to live.
  anchor->moveToThread(timerThread());
  QMetaObject::invokeMethod(anchor, [s, anchor, firstTickAtOnce] {
    if (s->cancelled) {
      anchor->deleteLater();
      return;
    }
    auto* timer = new QTimer(anchor);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(s->intervalMs);
    s->timer = timer;
    auto fire = [s, anchor] {
      if (!s->cancelled && !s->tick()) s->cancelled = true;
      // The QTimer is the anchor's child and goes with it. After cancel() this happens at the next
      // timeout, without another tick.
      if (s->cancelled) anchor->deleteLater();
    };
    QObject::connect(timer, &QTimer::timeout, anchor, fire);
    timer->start();
    if (firstTickAtOnce) fire();
  });
}

void DispatchTimer::cancel() {
  if (state_) state_->cancelled = true;
  // The worker's lambdas hold their own share of the State, so letting go here does not pull it
  // from under a running tick.
  state_.reset();
}

bool DispatchTimer::isRunning() const { return state_ && !state_->cancelled; }

void DispatchTimer::setManualClock(bool manual) {
  QMutexLocker lock(&g_timerMutex);
  g_manual = manual;
  g_manualNow = 0;
  g_manualTimers.clear();
}

bool DispatchTimer::isManualClock() {
  QMutexLocker lock(&g_timerMutex);
  return g_manual;
}

void DispatchTimer::advanceManualClock(qint64 ms) {
  QMutexLocker lock(&g_timerMutex);
  const qint64 until = g_manualNow + ms;
  for (;;) {
    // The earliest due tick up to `until`.
    std::shared_ptr<State> next;
    for (auto it = g_manualTimers.begin(); it != g_manualTimers.end();) {
      auto s = it->lock();
      if (!s || s->cancelled) {
        it = g_manualTimers.erase(it);
        continue;
      }
      if (s->nextDueMs <= until && (!next || s->nextDueMs < next->nextDueMs)) next = s;
      ++it;
    }
    if (!next) break;
    // The clock stands at each tick's due time while it runs: with an interval of 1000, advancing
    // from 0 by 2500 ticks at 1000 and 2000 and ends at 2500.
    g_manualNow = next->nextDueMs;
    next->nextDueMs += next->intervalMs;
    // Released during the tick, which may itself start a timer and so need this mutex. The list
    // may change meanwhile, so each round searches it afresh.
    lock.unlock();
    if (!next->tick()) next->cancelled = true;
    lock.relock();
  }
  g_manualNow = until;
}
