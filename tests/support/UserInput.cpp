#include "UserInput.h"

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

void sendWheel(QWidget* window, const QPointF& pos, const QPoint& angle, const QPoint& pixels,
               Qt::KeyboardModifiers modifiers, Qt::ScrollPhase phase) {
  QWidget* top = window->window();
  QWidget* target = top->childAt(pos.toPoint());
  if (!target) target = top;
  // Qt passes only spontaneous wheel events up by itself; do as it does. The
  // application looks at the event once, on its way to the widget under the
  // pointer (the gesture handling of a scroll view swallows wheel events sent
  // to the scroll view itself while it glides); the parents then get it
  // straight.
  for (QWidget* w = target; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    QWheelEvent e(w->mapFrom(top, pos), top->mapToGlobal(pos), pixels, angle, Qt::NoButton, modifiers, phase, false);
    e.setAccepted(false);
    if (w == target) QApplication::sendEvent(w, &e);
    else static_cast<QObject*>(w)->event(&e);
    if (e.isAccepted()) return;
  }
}

void wheelNotches(QWidget* over, int notches, Qt::KeyboardModifiers modifiers) {
  const QPointF at = over->mapTo(over->window(), QPointF(over->rect().center()));
  sendWheel(over->window(), at, QPoint(0, -120 * notches), QPoint(), modifiers);
}
