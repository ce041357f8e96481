// Writes the index-letter table of story names: for every code point from
// U+4E00 to U+9FA5 the first letter of its pinyin reading, as ICU's Han-Latin
// transliteration gives it. The few characters for which ICU knows no reading
// (unit compounds such as U+5159) take the letter of the group in which the
// pinyin collation sorts them, so the table stays in step with how Chinese
// names sort. Run by CMake at build time; fails loudly when ICU's data is
// missing rather than writing a wrong table.
#include <unicode/coll.h>
#include <unicode/sortkey.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr UChar32 kFirst = 0x4E00;
constexpr UChar32 kLast = 0x9FA5;

bool usableLetter(char c) { return c >= 'a' && c <= 'z' && c != 'i' && c != 'u' && c != 'v'; }
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
    return 2;
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> toLatin(
      icu::Transliterator::createInstance("Han-Latin; Latin-ASCII; Lower", UTRANS_FORWARD, status));
  if (U_FAILURE(status) || !toLatin) {
    std::fprintf(stderr, "pinyin table: ICU Han-Latin transliterator unavailable (%s)\n", u_errorName(status));
    return 1;
  }

  const int count = kLast - kFirst + 1;
  std::string letters(count, '?');
  std::vector<UChar32> unread;
  for (UChar32 c = kFirst; c <= kLast; ++c) {
    icu::UnicodeString s(c);
    toLatin->transliterate(s);
    const UChar first = s.isEmpty() ? 0 : s.charAt(0);
    const char letter = (first < 128) ? static_cast<char>(first) : 0;
    if (usableLetter(letter)) {
      letters[c - kFirst] = letter;
    } else {
      unread.push_back(c);
    }
  }

  if (!unread.empty()) {
    // Place each unread character by the pinyin collation: it takes the letter
    // of the nearest read character that sorts before it.
    std::unique_ptr<icu::Collator> coll(icu::Collator::createInstance(icu::Locale("zh@collation=pinyin"), status));
    if (U_FAILURE(status) || !coll) {
      std::fprintf(stderr, "pinyin table: ICU pinyin collation unavailable (%s)\n", u_errorName(status));
      return 1;
    }
    std::vector<UChar32> order;
    order.reserve(count);
    for (UChar32 c = kFirst; c <= kLast; ++c) order.push_back(c);
    std::vector<std::unique_ptr<icu::CollationKey>> keys(count);
    for (UChar32 c = kFirst; c <= kLast; ++c) {
      keys[c - kFirst] = std::make_unique<icu::CollationKey>();
      coll->getCollationKey(icu::UnicodeString(c), *keys[c - kFirst], status);
    }
    std::stable_sort(order.begin(), order.end(), [&](UChar32 a, UChar32 b) {
      UErrorCode e = U_ZERO_ERROR;
      return keys[a - kFirst]->compareTo(*keys[b - kFirst], e) == UCOL_LESS;
    });
    char last = 0;
    std::vector<UChar32> pendingAtStart;
    for (UChar32 c : order) {
      char& slot = letters[c - kFirst];
      if (slot != '?') {
        last = slot;
      } else if (last) {
        slot = last;
      } else {
        pendingAtStart.push_back(c);
      }
    }
    for (UChar32 c : pendingAtStart) letters[c - kFirst] = 'a';
    std::fprintf(stderr, "pinyin table: %zu characters without an ICU reading placed by collation\n", unread.size());
  }

  for (char c : letters) {
    if (!usableLetter(c)) {
      std::fprintf(stderr, "pinyin table: incomplete table\n");
      return 1;
    }
  }

  const std::string out = argv[1];
  const std::string tmp = out + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) {
      std::fprintf(stderr, "pinyin table: cannot write %s\n", tmp.c_str());
      return 1;
    }
    f << "// Generated at build time from ICU's Han-Latin transliteration; do not edit.\n"
         "// First letters of the pinyin readings of U+4E00 to U+9FA5, in code-point order.\n"
         "extern const int wenloPinyinFirstLetterCount;\n"
         "extern const char wenloPinyinFirstLetters[];\n"
      << "const int wenloPinyinFirstLetterCount = " << count << ";\n"
      << "const char wenloPinyinFirstLetters[] =\n";
    for (int i = 0; i < count; i += 96) {
      f << "    \"" << letters.substr(i, 96) << "\"\n";
    }
    f << "    ;\n";
    if (!f.good()) return 1;
  }
  if (std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::fprintf(stderr, "pinyin table: cannot move %s into place\n", tmp.c_str());
    return 1;
  }
  return 0;
}
