#pragma once
#include <QFont>
#include <QStringList>

// The system font of the app: Noto Sans CJK, sized in points of the
// 1024 x 768 layout (one point is one logical pixel).
class UIFont {
 public:
  static QFont systemFont(qreal size);
  static QFont boldSystemFont(qreal size);
  static QFont fontWithName(const QString& family, qreal size);
  static QString systemFamily();
  // The font of the Material Design icons (empty family when it is missing).
  static QString iconFamily();
  // The files it is looked for in, in order, and the file that names its
  // glyphs.
  static QStringList iconFontFiles();
  static QString iconNamesFile();
};
