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
  const bool fresh = !last_.isValid() || last_.elapsed() > kGesturePause || e->phase() == Qt::ScrollBegin;
  last_.start();
  if (fresh) {
    pushed = 0;
    pushTold = false;
    pageAmount_ = 0;
    pageTurned_ = false;
  }
  return fresh;
}

int WheelScroll::pageStep(qreal amount, bool notched) {
  if (qFuzzyIsNull(amount)) return 0;
  // A turn the other way starts counting again.
  if ((pageAmount_ > 0) != (amount > 0)) {
    pageAmount_ = 0;
    pageTurned_ = false;
  }
  pageAmount_ += amount;
  if (qAbs(pageAmount_) < kPageDistance || (pageTurned_ && !notched)) return 0;
  const int step = pageAmount_ > 0 ? 1 : -1;
  pageAmount_ = 0;
  pageTurned_ = true;
  return step;
}
