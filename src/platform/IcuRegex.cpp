#include "platform/IcuRegex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>

namespace {
// The match engine's time for one text, in its units (each some thousands of
// steps): a base, and a share for every character, so that a long text is
// matched to its end while a pattern that goes over it again and again is
// still stopped.
constexpr qsizetype kBaseTimeLimit = 1000;
constexpr qsizetype kCharactersPerUnit = 64;

int32_t timeLimitFor(qsizetype length) {
  return int32_t(std::min<qsizetype>(kBaseTimeLimit + length / kCharactersPerUnit, INT32_MAX));
}
}  // namespace

IcuRegex::IcuRegex(const QString& pattern, int flags) {
  UErrorCode status = U_ZERO_ERROR;
  uint32_t icuFlags = 0;
  if (flags & CaseInsensitive) icuFlags |= UREGEX_CASE_INSENSITIVE;
  if (flags & DotAll) icuFlags |= UREGEX_DOTALL;
  const icu::UnicodeString pat(reinterpret_cast<const UChar*>(pattern.utf16()), int32_t(pattern.size()));
  UParseError parseError;
  m_compiled.reset(icu::RegexPattern::compile(pat, icuFlags, parseError, status));
  if (U_FAILURE(status)) m_compiled.reset();
}

IcuRegex::~IcuRegex() = default;

QList<IcuRegex::Match> IcuRegex::matches(const QString& text) const {
  QList<Match> out;
  if (!m_compiled || text.size() > INT32_MAX) return out;
  UErrorCode status = U_ZERO_ERROR;
  // The matcher reads the text where it is (no copy).
  const icu::UnicodeString input(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
  std::unique_ptr<icu::RegexMatcher> m(m_compiled->matcher(input, status));
  if (U_FAILURE(status) || !m) return out;
  m->setTimeLimit(timeLimitFor(text.size()), status);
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

QStringList IcuRegex::findAll(const QString& text) const {
  QStringList out;
  for (const Match& m : matches(text)) out.append(m.groups.value(0));
  return out;
}

QString IcuRegex::lastMatch(const QString& text) const {
  const QList<Match> all = matches(text);
  return all.isEmpty() ? QString() : all.last().groups.value(0);
}
