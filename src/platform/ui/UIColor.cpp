/*
 * Builds colours from grey levels, components or hex text, clamping numeric components into range
 * instead of rejecting them.
 */
#include "platform/ui/UIColor.h"

#include <QtGlobal>

QColor UIColor::grey(qreal white, qreal alpha) {
  return rgbF(white, white, white, alpha);
}

QColor UIColor::rgb255(int r, int g, int b, qreal alpha) {
  QColor c(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255));
  c.setAlphaF(qBound<qreal>(0, alpha, 1));
  return c;
}

QColor UIColor::rgbF(qreal r, qreal g, qreal b, qreal alpha) {
  return QColor::fromRgbF(qBound<qreal>(0, r, 1), qBound<qreal>(0, g, 1), qBound<qreal>(0, b, 1),
                          qBound<qreal>(0, alpha, 1));
}

QColor UIColor::fromHex(const QString& hex) {
  QString h = hex.trimmed();
  if (h.startsWith('#')) h.remove(0, 1);
  bool ok = false;
  const uint v = h.toUInt(&ok, 16);
  if (!ok) return QColor();
  if (h.size() == 6) return QColor((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
  // Alpha is the lowest byte here: "#FF000080" gives red 255, green 0, blue 0 and alpha 128. Text
  // that is not hex, or has another length, gives an invalid QColor.
  if (h.size() == 8) return QColor((v >> 24) & 0xff, (v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
  return QColor();
}

QColor UIColor::withAlpha(QColor c, qreal alpha) {
  c.setAlphaF(qBound<qreal>(0, alpha, 1));
  return c;
}
