/*
 * Counts down on a work queue and reports to the main thread through two callbacks. The count and
 * the alive flag are shared pointers captured by the timer's block, so a tick still running during
 * destruction has valid memory to read.
 */
#include "account/ResendCountdown.h"

#include <QPointer>

#include "platform/Dispatch.h"

ResendCountdown::ResendCountdown(QObject* parent, int intervalMs) : QObject(parent), intervalMs_(intervalMs) {}

ResendCountdown::~ResendCountdown() {
  alive_->store(false);
  timer_.cancel();
}

// 60 gives "60", 5 gives "05" and 61 wraps to "00".
QString ResendCountdown::secondsText(qint64 timeout) { return QString::asprintf("%.2d", int(timeout % 61)); }

void ResendCountdown::start(qint64 from) {
  timeout_->store(from);
  timer_.cancel();
  auto timeout = timeout_;
  auto alive = alive_;
  QPointer<ResendCountdown> self(this);
  // Runs on the work queue; every change of the screen goes to the main thread.
  timer_.start(intervalMs_, true, [timeout, alive, self]() -> bool {
    const qint64 left = timeout->load();
    if (left <= 0) {
      Dispatch::main([alive, self] {
        if (alive->load() && self && self->onFinished) self->onFinished();
      });
      return false;
    }
    const QString text = secondsText(left);
    Dispatch::main([alive, self, text] {
      if (alive->load() && self && self->onStep) self->onStep(text);
    });
    // Subtracting, instead of storing left - 1, preserves a concurrent setRemaining(0): the count
    // becomes -1 and the next tick ends it.
    timeout->fetch_sub(1);
    return true;
  });
}

void ResendCountdown::stop() {
  timeout_->store(0);
  timer_.cancel();
}
