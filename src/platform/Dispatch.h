#pragma once
#include <functional>

class QObject;
class QThreadPool;

// Work queues: the main thread's event loop and a pool of global workers.
namespace Dispatch {

enum class Priority { Background, Low, Default, High };

// Runs fn on the main thread's event loop (queued, even when called there).
void main(std::function<void()> fn);
// Runs fn on the main thread: at once when already there, else queued.
void mainSync(std::function<void()> fn);
// Runs fn on the event loop of the thread that owns context.
void onThreadOf(QObject* context, std::function<void()> fn);
// Runs fn on a global worker thread.
void global(std::function<void()> fn, Priority priority = Priority::Default);
// Runs fn on the main thread after ms milliseconds.
void after(int ms, std::function<void()> fn);
bool isMainThread();
// Waits until every task given to global() so far has finished (tests,
// shutdown); at most ms milliseconds when ms is not negative. False when
// some task was still running then.
bool waitForGlobal(int ms = -1);
// The pool of the global workers. It is the app's own, not Qt's global pool:
// Qt hands that one the work of painting (blending, converting and scaling
// large pictures), which must not queue behind the app's file, store and
// network work.
QThreadPool* workers();

}  // namespace Dispatch
