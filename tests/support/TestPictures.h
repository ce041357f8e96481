#pragma once
// Small pictures the tests hand to caches and servers as real PNG bytes.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QWidget>

#include "platform/ui/UIImage.h"
#include "platform/ui/Window.h"

namespace TestPictures {

// The PNG bytes of a picture of one colour.
inline QByteArray png(const QColor& colour, QSize size, QImage::Format format = QImage::Format_ARGB32) {
  QImage image(size, format);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// How many pixels of what the view shows differ from the catalogue's picture
// of that name drawn at points (its size on the screen), at the pixels the
// view takes, placed at `at` in the view. Only the picture's opaque pixels
// count (what lies under the others depends on where the view is); those
// within `margin` of the picture's edge are left out (rounded corners clip
// them).
inline int pixelsOffThePicture(QWidget* view, const QString& name, const QSizeF& points, const QPointF& at,
                               int margin = 0) {
  const qreal scale = Window::pixelScaleOf(view);
  const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage expected(shown.size(), QImage::Format_ARGB32_Premultiplied);
  expected.setDevicePixelRatio(shown.devicePixelRatio());
  expected.fill(Qt::transparent);
  {
    QPainter p(&expected);
    p.drawPixmap(at, UIImage::named(name, points.toSize(), scale));
  }
  const QRect area = QRectF(at * scale, points * scale).toRect().adjusted(margin, margin, -margin, -margin);
  int off = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qAlpha(expected.pixel(x, y)) == 255 && shown.pixel(x, y) != expected.pixel(x, y)) ++off;
  return off;
}

// The same for a picture centred in the view at its natural size, shrunk to
// fit the view when larger (as buttons place their pictures).
inline int pixelsOffTheCentredPicture(QWidget* view, const QString& name, int margin = 0) {
  QSizeF points = UIImage::naturalSize(name);
  if (points.width() > view->width() || points.height() > view->height())
    points = points.scaled(QSizeF(view->size()), Qt::KeepAspectRatio);
  const QPointF at((view->width() - points.width()) / 2, (view->height() - points.height()) / 2);
  return pixelsOffThePicture(view, name, points, at, margin);
}

}  // namespace TestPictures
