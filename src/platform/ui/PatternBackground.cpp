/*
 * Sets a tile as the widget's palette brush, first resampled to the screen's pixel scale if its
 * own ratio differs.
 */
#include "platform/ui/PatternBackground.h"

#include <QBrush>
#include <QPalette>
#include <QWidget>

#include "platform/ui/Window.h"

void setPatternBackground(QWidget* widget, const QPixmap& tile) {
  if (!widget) return;
  QPixmap shown = tile;
  const qreal scale = Window::pixelScaleOf(widget);
  if (!tile.isNull() && !qFuzzyCompare(tile.devicePixelRatio(), scale)) {
    // A 64 px tile of ratio 1 on a 1.5 screen becomes 96 px of ratio 1.5, which still covers 64
    // logical units.
    const QSizeF size = tile.deviceIndependentSize() * scale;
    shown = tile.scaled(qMax(1, qRound(size.width())), qMax(1, qRound(size.height())), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
    shown.setDevicePixelRatio(scale);
  }
  QPalette pal = widget->palette();
  pal.setBrush(QPalette::Window, QBrush(shown));
  widget->setPalette(pal);
  widget->setAutoFillBackground(true);
}
