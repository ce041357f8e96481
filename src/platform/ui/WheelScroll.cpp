#include "platform/ui/WheelScroll.h"

#include <QApplication>
#include <QWheelEvent>

QPointF WheelScroll::distance(const QWheelEvent* e) {
  QPointF d;
  if (!e->pixelDelta().isNull()) {
    d = QPointF(e->pixelDelta());
  } else {
    const int lines = qMax(1, QApplication::wheelScrollLines());
    d = QPointF(e->angleDelta()) / 120.0 * lines * kLine;
  }
  // Positive deltas turn the wheel away from the user, towards the start.
  d = -d;
  if ((e->modifiers() & Qt::ShiftModifier) && qFuzzyIsNull(d.x())) d = QPointF(d.y(), 0);
  return d;
}

bool WheelScroll::isNotched(const QWheelEvent* e) { return e->pixelDelta().isNull(); }

bool WheelScroll::track(const QWheelEvent* e) {
  // A touchpad's gesture in phases lasts from its begin to its end, however
  // slowly its moves come; other events belong together while they follow
  // each other without a pause.
  const Qt::ScrollPhase phase = e->phase();
  const bool paused = !last_.isValid() || last_.elapsed() > kGesturePause;
  const bool fresh = phase == Qt::ScrollBegin || (paused && (phase == Qt::NoScrollPhase || !last_.isValid()));
  last_.start();
  if (fresh) {
    pushed = 0;
    pushTold = false;
    pageAmount_ = 0;
    pageTurned_ = false;
    pageDirection_ = 0;
  }
  return fresh;
}

int WheelScroll::pageStep(qreal amount, bool notched) {
  if (qFuzzyIsNull(amount)) return 0;
  const int direction = amount > 0 ? 1 : -1;
  // A turn the other way starts counting again (the count, empty after a
  // turn, does not tell the way it went).
  if (direction != pageDirection_) {
    pageDirection_ = direction;
    pageAmount_ = 0;
    pageTurned_ = false;
  }
  pageAmount_ += amount;
  if (qAbs(pageAmount_) < kPageDistance || (pageTurned_ && !notched)) return 0;
  pageAmount_ = 0;
  pageTurned_ = true;
  return direction;
}
