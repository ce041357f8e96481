#pragma once
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "platform/DispatchTimer.h"

// The resend countdown of a verification code: 60 steps of one second on a
// global work queue (DispatchTimer). Each step hands the remaining seconds to
// the main thread (onStep, "60" down to "01"); when the count reaches 0 the
// timer stops and onFinished runs on the main thread. The count is shared by
// both threads: the main thread may end it at any time with setRemaining(0).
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
  bool isRunning() const { return timer_.isRunning(); }
  qint64 remaining() const { return timeout_->load(); }
  void setRemaining(qint64 seconds) { timeout_->store(seconds); }
  // "%.2d" of the count modulo 61.
  static QString secondsText(qint64 timeout);

 private:
  std::shared_ptr<std::atomic<qint64>> timeout_ = std::make_shared<std::atomic<qint64>>(0);
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  int intervalMs_;
  DispatchTimer timer_;
};
