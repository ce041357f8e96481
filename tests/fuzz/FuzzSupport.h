#pragma once
// What every fuzz target shares: a Qt application (offscreen), a private home
// folder for the files the readers touch, and quiet logging (a reader logs
// every damaged input; printing them would slow fuzzing down to a crawl).
#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <cstddef>
#include <cstdint>
#include <functional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace FuzzSupport {
// Starts Qt and the private home once; cheap after the first call.
void start();
// The folder standing in for the user's home of this process.
QString home();
// The input as bytes (no copy).
QByteArray bytes(const uint8_t* data, size_t size);
// Writes the input to a file under home() (folders created).
void writeFile(const QString& path, const QByteArray& data);
// Gives this input a home of its own (a new folder under the private home,
// the previous input's one removed) and drops the open user defaults, so that
// files one input left, and what Qt cached of them, never reach the next.
// Only the store of the pictures the app draws from its own recipes is
// shared by all inputs (no input reaches it).
QString freshHome();
// Reads every key of the user defaults through each typed reader; answers
// the values (the settings targets compare what one start held with what the
// next one reads).
QVariantMap readEveryDefault();
// Runs this thread's events until done() holds or ms milliseconds have
// passed (false then). It sleeps while nothing happens: an event of this
// thread (an answer, a queued call) wakes it at once, and a short tick for
// what other threads change without telling this one.
bool waitUntil(const std::function<bool()>& done, int ms);
// Runs the events that are due (queued calls, deferred deletes) and waits
// for the background work of the app's global queue.
void settle();
// Ends the process after the last input: the app's threads (the download
// queue's, the network's, the global queue's workers) are still running, so
// the program's global objects are not destroyed under them. The private home
// is removed and the output flushed first.
[[noreturn]] void finish(int code);
}  // namespace FuzzSupport
