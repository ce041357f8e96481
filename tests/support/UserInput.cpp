#include "UserInput.h"

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

void sendWheel(QWidget* window, const QPointF& pos, const QPoint& angle, const QPoint& pixels,
               Qt::KeyboardModifiers modifiers, Qt::ScrollPhase phase) {
  QWidget* top = window->window();
  QWindow* handle = top->windowHandle();
  if (!handle) return;
  QWheelEvent e(pos, top->mapToGlobal(pos), pixels, angle, Qt::NoButton, modifiers, phase, false);
  QApplication::sendEvent(handle, &e);
}

void wheelNotches(QWidget* over, int notches, Qt::KeyboardModifiers modifiers) {
  const QPointF at = over->mapTo(over->window(), QPointF(over->rect().center()));
  sendWheel(over->window(), at, QPoint(0, -120 * notches), QPoint(), modifiers);
}
