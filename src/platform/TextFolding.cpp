/*
 * Folds text for searching: ICU decomposes it, the non-spacing marks are dropped, and each
 * remaining code point is case-folded. When ICU reports an error, plain case folding stands in,
 * and marks are then kept.
 */
#include "platform/TextFolding.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

QString TextFolding::fold(const QString& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::UnicodeString source(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
  if (U_FAILURE(status)) return text.toCaseFolded();
  const icu::UnicodeString decomposed = nfd->normalize(source, status);
  if (U_FAILURE(status)) return text.toCaseFolded();
  icu::UnicodeString folded;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    // This relies on the decomposition: "É" has become "E" and U+0301, so the mark is skipped and
    // "e" is appended.
    if (u_charType(c) == U_NON_SPACING_MARK) continue;
    folded.append(u_foldCase(c, U_FOLD_CASE_DEFAULT));
  }
  return QString(reinterpret_cast<const QChar*>(folded.getBuffer()), folded.length());
}

bool TextFolding::contains(const QString& text, const QString& part) {
  if (part.isEmpty()) return false;
  return fold(text).contains(fold(part));
}
