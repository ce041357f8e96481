#pragma once
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

class QThread;
class QTimer;

// The resend countdown of a verification code: 60 steps of one second on a
// worker thread of its own. Each step hands the remaining seconds to the main
// thread (onStep, "60" down to "01"); when the count reaches 0 the timer stops
// and onFinished runs on the main thread. The count is shared by both threads:
// the main thread may end it at any time with stop() or setRemaining(0).
class ResendCountdown : public QObject {
  Q_OBJECT
 public:
  explicit ResendCountdown(QObject* parent = nullptr, int intervalMs = 1000);
  ~ResendCountdown() override;

  std::function<void(const QString& seconds)> onStep;
  std::function<void()> onFinished;

  // Starts again at `from` (60); the first step comes at once.
  void start(qint64 from = 60);
  void stop();
  bool isRunning() const { return running_; }
  qint64 remaining() const { return timeout_.load(); }
  void setRemaining(qint64 seconds) { timeout_.store(seconds); }
  // One step, as the worker runs it (tests may call it directly).
  void tick();
  // "%.2d" of the count modulo 61.
  static QString secondsText(qint64 timeout);

 private:
  std::atomic<qint64> timeout_{0};
  std::atomic<bool> running_{false};
  int intervalMs_;
  QThread* thread_ = nullptr;
  QTimer* timer_ = nullptr;  // lives on thread_
  std::shared_ptr<std::atomic<bool>> alive_;
};
