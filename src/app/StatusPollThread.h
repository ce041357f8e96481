#pragma once
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <functional>

class QTimer;

// The status poll's thread: its own event loop with one repeating timer whose
// tick runs on this thread, so that the requests the tick sends are answered
// here too. stop() may be called from any thread: the timer is stopped on the
// poll thread itself, and the loop returns once no request of the poll is
// open any more (requests report themselves with beginRequest/endRequest).
// The thread deletes itself when it has ended.
class StatusPollThread : public QThread {
  Q_OBJECT
 public:
  StatusPollThread(qint64 intervalMs, std::function<void()> tick, QObject* parent = nullptr);
  ~StatusPollThread() override;

  qint64 intervalMs() const { return intervalMs_; }
  // Ends the poll; safe before the loop has started and after it ended.
  void stop();
  bool isStopping() const { return stopping_; }

  // Open requests of this poll; the loop outlives them after a stop.
  void beginRequest() { ++openRequests_; }
  void endRequest();

  // The poll thread the calling code runs on, or null.
  static StatusPollThread* current();
  // Poll threads whose loop is running now (tests, diagnostics).
  static int runningCount();

 protected:
  void run() override;

 private:
  void quitWhenIdle();

  const qint64 intervalMs_;
  std::function<void()> tick_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> openRequests_{0};
  QMutex mutex_;
  QObject* context_ = nullptr;  // lives on the poll thread while it runs
  QTimer* timer_ = nullptr;
};
