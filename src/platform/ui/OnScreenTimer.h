#pragma once
#include <QObject>
#include <QPointer>
#include <functional>

class QTimer;
class QWidget;

// A repeating timer for something a view shows: it runs only while it is
// wanted, the view is shown (its pane, its tab and the views around it
// shown) and the app is in the foreground, and it starts a full interval
// afresh each time it comes back. Ticks never reach a view out of sight.
class OnScreenTimer : public QObject {
 public:
  OnScreenTimer(QWidget* view, int intervalMs, std::function<void()> tick, QObject* parent = nullptr);
  ~OnScreenTimer() override;

  void setWanted(bool wanted);
  bool isWanted() const { return wanted_; }
  bool isRunning() const;
  // The timer itself (for its owner's field and for tests).
  QTimer* timer() const { return timer_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();
  QPointer<QWidget> view_;
  QTimer* timer_ = nullptr;
  bool wanted_ = false;
};
