#pragma once
#include <QString>

// Index letters of story names, by which the user's lists sort and group
// stories. The letter table is generated at build time from ICU's pinyin data
// for U+4E00 to U+9FA5.
class PinyinHelper {
 public:
  // The name's index letter: "#" for an empty name; the first character in
  // upper case when it is ASCII; otherwise the upper-case pinyin initial of a
  // CJK ideograph from U+4E00 to U+9FA5, and "#" for anything else.
  static QString getPinyinFirstLetter(const QString& name);
};

// The table lookup for one UTF-16 code unit: the lower-case pinyin initial of
// an ideograph from U+4E00 to U+9FA5, '#' for any other unit.
char pinyinFirstLetter(char16_t unit);
