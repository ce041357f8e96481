#pragma once
#include <QString>

// Text compared without regard to case and diacritic marks (ICU): "É" and
// "e" fold alike, as do "Ü", "u" and "U".
class TextFolding {
 public:
  // The text decomposed, without its combining marks, case-folded.
  static QString fold(const QString& text);
  // Whether text contains part when both are folded; an empty part is
  // contained in nothing.
  static bool contains(const QString& text, const QString& part);
};
