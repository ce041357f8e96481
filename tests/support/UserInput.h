#pragma once
#include <QPoint>
#include <QPointF>
#include <Qt>

class QWidget;

// Sends a wheel event to the top-level window of `window` at a point of it,
// the way the windowing system hands it over: Qt finds the widget under the
// point and passes the event up to its parents while they ignore it.
// angle: eighths of a degree (120 = one notch); pixels: a touchpad's deltas.
void sendWheel(QWidget* window, const QPointF& pos, const QPoint& angle, const QPoint& pixels = QPoint(),
               Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::ScrollPhase phase = Qt::NoScrollPhase);
// Wheel notches down (positive) or up (negative) over a widget's centre.
void wheelNotches(QWidget* over, int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
