#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// Regular expressions in ICU's syntax (nested sets such as [^['"]], possessive
// quantifiers, look-behind), over UTF-16 texts. A pattern that does not
// compile finds nothing. Matching stops, finding nothing further, when it
// would take unreasonably long (a hostile text cannot hang the caller).
class IcuRegex {
 public:
  enum Flag { None = 0, CaseInsensitive = 1, DotAll = 2 };
  struct Match {
    int start = 0;
    int length = 0;
    QStringList groups;  // group 0 (the whole match) first; "" for a group that took no part
  };
  // All non-overlapping matches, left to right.
  static QList<Match> matches(const QString& pattern, const QString& text, int flags = None);
  // The texts of all matches.
  static QStringList findAll(const QString& pattern, const QString& text, int flags = None);
  // The text of the last match, or nothing.
  static QString lastMatch(const QString& pattern, const QString& text, int flags = None);
};
