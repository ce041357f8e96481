#pragma once
#include <QObject>

class QWidget;

// A control that changes with each tap (a check box) takes one change per
// tap series. Children tap twice, or three times, where one tap is meant: a
// double tap would tick a box and untick it at once. A press that follows the
// control's previous press within the double-tap interval belongs to the same
// series; it is swallowed together with its release, so only the series'
// first tap acts. The interval is measured on the presses' own time stamps.
class OneChangePerTapSeries : public QObject {
  Q_OBJECT
 public:
  // Watches the control's presses for as long as the control lives.
  static void install(QWidget* control);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit OneChangePerTapSeries(QWidget* control);
  quint64 lastPress_ = 0;
  bool pressedBefore_ = false;
  bool swallowingRelease_ = false;
};
