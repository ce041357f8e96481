#pragma once
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

// A repeating timer whose ticks run on a global work queue (a worker thread
// with an event loop of its own), not on the main thread. The first tick may
// come at once. cancel() may be called from any thread, also from a tick.
//
// Tests drive every such timer by hand with a settable clock:
// setManualClock(true), then advanceManualClock(ms) runs, on the calling
// thread, every tick that falls due in that time, in order.
class DispatchTimer {
 public:
  // A tick answers whether the timer goes on (false cancels it).
  using Tick = std::function<bool()>;
  DispatchTimer() = default;
  ~DispatchTimer();
  DispatchTimer(const DispatchTimer&) = delete;
  DispatchTimer& operator=(const DispatchTimer&) = delete;

  void start(int intervalMs, bool firstTickAtOnce, Tick tick);
  void cancel();
  bool isRunning() const;

  static void setManualClock(bool manual);
  static bool isManualClock();
  static void advanceManualClock(qint64 ms);

  struct State;

 private:
  std::shared_ptr<State> state_;
};
