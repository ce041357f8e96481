#pragma once
#include <QPoint>
#include <QPointF>
#include <Qt>

class QWidget;

// Sends a wheel event at a point of the top-level window of `window` to the
// widget under it, and up to its parents while they ignore it, as the
// application does with the wheel events of the windowing system.
// angle: eighths of a degree (120 = one notch); pixels: a touchpad's deltas.
void sendWheel(QWidget* window, const QPointF& pos, const QPoint& angle, const QPoint& pixels = QPoint(),
               Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::ScrollPhase phase = Qt::NoScrollPhase);
// Wheel notches down (positive) or up (negative) over a widget's centre.
void wheelNotches(QWidget* over, int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
