/*
 * Hands functions to the main thread's event loop through the QCoreApplication object, or to a
 * thread pool of its own. Without an application object, main() and mainSync() run the function at
 * once on the calling thread, while after() drops it.
 */
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

namespace Dispatch {

static QObject* mainContext() { return QCoreApplication::instance(); }

void main(std::function<void()> fn) {
  if (!mainContext()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(mainContext(), std::move(fn), Qt::QueuedConnection);
}

void mainSync(std::function<void()> fn) {
  // A blocking queued call to the caller's own thread would deadlock, so the main thread runs fn
  // directly. Other threads wait until fn has returned.
  if (isMainThread() || !mainContext()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(mainContext(), std::move(fn), Qt::BlockingQueuedConnection);
}

void onThreadOf(QObject* context, std::function<void()> fn) {
  if (!context) return;
  QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void global(std::function<void()> fn, Priority priority) {
  // The pool starts waiting tasks of higher priority first; tasks already running are not
  // interrupted.
  int p = 0;
  switch (priority) {
    case Priority::Background: p = -2; break;
    case Priority::Low: p = -1; break;
    case Priority::Default: p = 0; break;
    case Priority::High: p = 1; break;
  }
  workers()->start(std::move(fn), p);
}

void after(int ms, std::function<void()> fn) {
  if (!mainContext()) return;
  QTimer::singleShot(ms, mainContext(), std::move(fn));
}

bool isMainThread() {
  return mainContext() && QThread::currentThread() == mainContext()->thread();
}

bool waitForGlobal(int ms) { return workers()->waitForDone(ms); }

QThreadPool* workers() {
  static QThreadPool pool;
  return &pool;
}

}  // namespace Dispatch
