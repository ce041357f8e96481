#include "player/DDPlayerProgressView.h"

#include <QPainter>
#include <cmath>

DDPlayerProgressView::DDPlayerProgressView(const QRectF& frame, QWidget* parent) : ProgressView(frame, parent) {}

QPainterPath DDPlayerProgressView::pillPath(qreal w, qreal h) {
  const qreal r = h / 2;
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  path.moveTo(r, 0);
  path.lineTo(w - r, 0);
  // Right end: half circle around (w - r, r) from the top to the bottom.
  path.arcTo(QRectF(w - 2 * r, 0, 2 * r, 2 * r), 90, -180);
  path.lineTo(r, h);
  // Left end: half circle around (r, h - r) from the bottom to the top.
  path.arcTo(QRectF(0, h - 2 * r, 2 * r, 2 * r), 270, -180);
  path.closeSubpath();
  return path;
}

void DDPlayerProgressView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setOpacity(paintAlpha());
  p.setRenderHint(QPainter::Antialiasing);
  // The bar's own outline (corner radius h / 2) clips both pills.
  p.setClipPath(pillPath(width(), height()));
  p.fillPath(pillPath(width(), height()), downloadTint_);
  if (progress() > 0) p.fillPath(pillPath(width() * progress(), height()), progressTint_);
}
