#include "Utils/PinyinHelper.h"

// Written by the build (cmake/generate-pinyin.cmake).
extern const int wenloPinyinFirstLetterCount;
extern const char wenloPinyinFirstLetters[];

namespace {
constexpr char16_t kFirstIdeograph = 0x4E00;
constexpr char16_t kLastIdeograph = 0x9FA5;
}  // namespace

char pinyinFirstLetter(char16_t unit) {
  if (unit < kFirstIdeograph || unit > kLastIdeograph) return '#';
  const int index = unit - kFirstIdeograph;
  if (index >= wenloPinyinFirstLetterCount) return '#';
  return wenloPinyinFirstLetters[index];
}

QString PinyinHelper::getPinyinFirstLetter(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("#");
  const char16_t unit = name.at(0).unicode();
  char letter;
  if (unit < 128) {
    // A NUL would print as nothing; such a name has no usable letter.
    letter = unit == 0 ? '#' : static_cast<char>(unit);
  } else {
    letter = pinyinFirstLetter(unit);
  }
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  return QString(QLatin1Char(letter));
}
