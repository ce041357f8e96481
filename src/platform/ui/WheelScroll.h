#pragma once
#include <QElapsedTimer>
#include <QPointF>

class QWheelEvent;

// Turns mouse wheel and touchpad events into scrolling in points, the way a
// desktop scrolls: a notch of the wheel moves three lines of 20 points (or
// the lines the system asks for), a touchpad moves by its pixels. Shift with
// an upright wheel scrolls sideways. One object per scrolling view keeps
// track of the gesture: a touchpad's gesture in scroll phases runs from its
// begin to its end; other events that follow each other without a pause
// belong to one gesture.
class WheelScroll {
 public:
  static constexpr qreal kLine = 20;
  // A gesture ends after this pause between events (milliseconds).
  static constexpr int kGesturePause = 300;
  // Paging views turn a page once the wheel has moved this far.
  static constexpr qreal kPageDistance = 40;

  // How far the event asks to move the content's offset: x to the right, y down.
  static QPointF distance(const QWheelEvent* e);
  // Whether the event comes from a wheel with notches (no pixel deltas).
  static bool isNotched(const QWheelEvent* e);

  // Notes an event; answers true when it starts a new gesture.
  bool track(const QWheelEvent* e);

  // For views that move by pages or items: the steps (-1, 0, +1) to take for
  // an amount along their axis. A notched wheel steps once per notch; a
  // touchpad steps once per gesture.
  int pageStep(qreal amount, bool notched);

  // How far the wheel has pushed past an edge in this gesture (added by the
  // view) and whether the view has already told of it.
  qreal pushed = 0;
  bool pushTold = false;

 private:
  QElapsedTimer last_;
  qreal pageAmount_ = 0;
  int pageDirection_ = 0;
  bool pageTurned_ = false;
};
