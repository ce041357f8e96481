#pragma once
// Small pictures the tests hand to caches and servers as real PNG bytes.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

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

}  // namespace TestPictures
