#pragma once
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QWidget;

// Children tap again and again. When a tap opens a pane, the quick taps that
// follow it belong to the same series and must not act on what just opened
// (a tap on the fresh dimming layer would close the pane at once). A guard
// over an area swallows the presses (and their releases) that land in it
// while each follows the tap before within the double-tap interval; the
// first press after a pause ends the guard and acts as usual.
//
// The pause is measured on the taps' own time stamps, when the child tapped,
// not when the event loop came round to them: opening a pane can keep the
// loop busy for longer than the interval on a loaded machine, and the taps
// made meanwhile arrive late but still belong to the series.
class TapSeriesGuard : public QObject {
  Q_OBJECT
 public:
  // Starts guarding area (or prolongs the guard already over it).
  static void cover(QWidget* area);
  static bool isGuarding(const QWidget* area);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  explicit TapSeriesGuard(QWidget* area);
  void restart();
  void finish();
  bool inArea(QObject* receiver) const;
  bool pressFollowsWithinInterval(const QEvent* press) const;

  QPointer<QWidget> area_;
  static constexpr int kTickMs = 50;
  QElapsedTimer sinceLastTap_;  // delivery of the last tap, or the loop's return
  QElapsedTimer quietFor_;      // as above, or the loop's last busy spell
  QElapsedTimer sinceTick_;
  QBasicTimer ticker_;
  quint64 lastOfSeries_ = 0;  // stamp of the series' last tap, 0 if unknown
  bool swallowingRelease_ = false;
  bool done_ = false;
  bool waitingForLoop_ = false;
};
