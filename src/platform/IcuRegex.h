#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

// A regular expression in ICU's syntax (nested sets such as [^['"]],
// possessive quantifiers, look-behind), over UTF-16 texts, compiled once when
// made: keep one (a function's static) for a pattern used again and again.
// A pattern that does not compile finds nothing. Matching stops, finding
// nothing further, when it would take unreasonably long for the text's
// length (a hostile text cannot hang the caller); a pattern whose work grows
// with the length of the text, not faster, is never stopped.
class IcuRegex {
 public:
  enum Flag { None = 0, CaseInsensitive = 1, DotAll = 2 };
  struct Match {
    int start = 0;
    int length = 0;
    QStringList groups;  // group 0 (the whole match) first; "" for a group that took no part
  };
  explicit IcuRegex(const QString& pattern, int flags = None);
  ~IcuRegex();
  IcuRegex(const IcuRegex&) = delete;
  IcuRegex& operator=(const IcuRegex&) = delete;

  // All non-overlapping matches, left to right.
  QList<Match> matches(const QString& text) const;
  // The texts of all matches.
  QStringList findAll(const QString& text) const;
  // The text of the last match, or nothing.
  QString lastMatch(const QString& text) const;

 private:
  std::unique_ptr<icu::RegexPattern> m_compiled;  // null when the pattern did not compile
};
