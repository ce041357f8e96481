#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QWidget;

// Children tap again and again. When a tap opens a pane, the quick taps that
// follow it belong to the same series and must not act on what just opened
// (a tap on the fresh dimming layer would close the pane at once). A guard
// over an area swallows the presses (and their releases) that land in it
// while each follows the one before within the double-tap interval; the
// first press after a pause ends the guard and acts as usual.
class TapSeriesGuard : public QObject {
  Q_OBJECT
 public:
  // Starts guarding area (or prolongs the guard already over it).
  static void cover(QWidget* area);
  static bool isGuarding(const QWidget* area);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit TapSeriesGuard(QWidget* area);
  void restart();
  void finish();
  bool inArea(QObject* receiver) const;

  QPointer<QWidget> area_;
  QElapsedTimer sinceLastTap_;
  bool swallowingRelease_ = false;
  bool done_ = false;
  bool waitingForLoop_ = false;
};
