#include "platform/IcuRegex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

namespace {
// Steps of the match engine per find (a bound on backtracking).
constexpr int32_t kTimeLimit = 1000;
}  // namespace

QList<IcuRegex::Match> IcuRegex::matches(const QString& pattern, const QString& text, int flags) {
  QList<Match> out;
  UErrorCode status = U_ZERO_ERROR;
  uint32_t icuFlags = 0;
  if (flags & CaseInsensitive) icuFlags |= UREGEX_CASE_INSENSITIVE;
  if (flags & DotAll) icuFlags |= UREGEX_DOTALL;
  const icu::UnicodeString pat(reinterpret_cast<const UChar*>(pattern.utf16()), int32_t(pattern.size()));
  UParseError parseError;
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(pat, icuFlags, parseError, status));
  if (U_FAILURE(status) || !compiled) return out;
  const icu::UnicodeString input(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
  std::unique_ptr<icu::RegexMatcher> m(compiled->matcher(input, status));
  if (U_FAILURE(status) || !m) return out;
  m->setTimeLimit(kTimeLimit, status);
  const int groups = m->groupCount();
  while (m->find(status) && U_SUCCESS(status)) {
    Match match;
    match.start = m->start(status);
    match.length = m->end(status) - match.start;
    for (int g = 0; g <= groups; ++g) {
      const int32_t s = m->start(g, status);
      const int32_t e = m->end(g, status);
      match.groups.append(s < 0 || U_FAILURE(status) ? QString() : text.mid(s, e - s));
    }
    if (U_FAILURE(status)) break;
    out.append(match);
  }
  return out;
}

QStringList IcuRegex::findAll(const QString& pattern, const QString& text, int flags) {
  QStringList out;
  for (const Match& m : matches(pattern, text, flags)) out.append(m.groups.value(0));
  return out;
}

QString IcuRegex::lastMatch(const QString& pattern, const QString& text, int flags) {
  const QList<Match> all = matches(pattern, text, flags);
  return all.isEmpty() ? QString() : all.last().groups.value(0);
}
