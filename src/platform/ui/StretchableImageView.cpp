/*
 * Paints a pixmap over the whole view as a nine-part border image, with the caps cut down to fit
 * the picture.
 */
#include "platform/ui/StretchableImageView.h"

#include <QPainter>
#include <qdrawutil.h>

StretchableImageView::StretchableImageView(const QRectF& frame, QWidget* parent) : View(frame, parent) {
  setUserInteractionEnabled(false);
}

void StretchableImageView::setImage(const QPixmap& image, const QMargins& caps) {
  image_ = image;
  caps_ = caps;
  update();
}

void StretchableImageView::paintEvent(QPaintEvent* e) {
  View::paintEvent(e);
  if (image_.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Caps are in points; the picture may be drawn at a higher density.
  const qreal dpr = image_.devicePixelRatio();
  const QSize pts = (QSizeF(image_.size()) / dpr).toSize();
  QMargins c = caps_;
  // Left and top are limited first, then right and bottom leave one point to stretch. Caps of 8
  // and 8 on a 10-point-wide picture become 5 and 4.
  c.setLeft(qMin(c.left(), pts.width() / 2));
  c.setRight(qMin(c.right(), pts.width() - c.left() - 1));
  c.setTop(qMin(c.top(), pts.height() / 2));
  c.setBottom(qMin(c.bottom(), pts.height() - c.top() - 1));
  qDrawBorderPixmap(&p, rect(), c, image_, image_.rect(), c * dpr);
}
