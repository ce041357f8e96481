#pragma once
#include <functional>

class QObject;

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
// Waits until every task given to global() so far has finished (tests, shutdown).
void waitForGlobal();

}  // namespace Dispatch
