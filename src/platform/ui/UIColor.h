#pragma once
#include <QColor>

// Colours as the screens give them: grey levels on a 0..1 scale, components of
// 255, and the few named colours of the toolkit.
class UIColor {
 public:
  static QColor grey(qreal white, qreal alpha = 1.0);           // red = green = blue = white
  static QColor rgb255(int r, int g, int b, qreal alpha = 1.0);  // components of 255
  static QColor rgbF(qreal r, qreal g, qreal b, qreal alpha = 1.0);
  static QColor clear() { return QColor(0, 0, 0, 0); }
  static QColor white() { return QColor(255, 255, 255); }
  static QColor black() { return QColor(0, 0, 0); }
  static QColor gray() { return grey(0.5); }
  static QColor lightGray() { return grey(2.0 / 3.0); }
  static QColor darkGray() { return grey(1.0 / 3.0); }
  // "#RRGGBB" or "#RRGGBBAA" (alpha last, as designers write it).
  static QColor fromHex(const QString& hex);
  static QColor withAlpha(QColor c, qreal alpha);
};
