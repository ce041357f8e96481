/*
 * Filters a control's mouse events so that a quick series of left presses acts once. The filter is
 * a child of the control and remembers the last press's time and whether the coming release must
 * be swallowed too.
 */
#include "platform/ui/OneChangePerTapSeries.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>

OneChangePerTapSeries::OneChangePerTapSeries(QWidget* control) : QObject(control) {}

void OneChangePerTapSeries::install(QWidget* control) {
  // An existing filter is found among the direct children, so installing twice changes nothing.
  if (!control || control->findChild<OneChangePerTapSeries*>(QString(), Qt::FindDirectChildrenOnly)) return;
  control->installEventFilter(new OneChangePerTapSeries(control));
}

bool OneChangePerTapSeries::eventFilter(QObject* watched, QEvent* event) {
  if (watched != parent()) return false;
  switch (event->type()) {
    // Widgets get the press that makes a double click as the double-click
    // event alone: both are presses of the series.
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonPress: {
      const auto* press = static_cast<QMouseEvent*>(event);
      if (press->button() != Qt::LeftButton) return false;
      const quint64 stamp = press->timestamp();
      const quint64 interval = quint64(qMax(0, QGuiApplication::styleHints()->mouseDoubleClickInterval()));
      // The comparison before the subtraction keeps the unsigned difference from wrapping when a
      // stamp is smaller than the last one; such a press opens a new series.
      const bool sameSeries = pressedBefore_ && stamp >= lastPress_ && stamp - lastPress_ <= interval;
      // Swallowed presses count too: with an interval of 400 ms, presses at 0, 300 and 600 ms are
      // one series.
      lastPress_ = stamp;
      pressedBefore_ = true;
      swallowingRelease_ = sameSeries;
      if (!sameSeries) return false;
      event->accept();
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (!swallowingRelease_) return false;
      swallowingRelease_ = false;
      event->accept();
      return true;
    default:
      return false;
  }
}
