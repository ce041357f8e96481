#include "messages/CustomMethod.h"

#include <QFile>
#include <unicode/uchar.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/IcuRegex.h"
#include "platform/ui/GifView.h"
#include "platform/ui/RichTextLabel.h"

const QString CustomMethod::kHttpPattern = QStringLiteral("(https?|ftp|file)+://[^\\s]*");
const QString CustomMethod::kPhonePattern =
    QStringLiteral("\\d{3}-\\d{8}|\\d{3}-\\d{7}|\\d{4}-\\d{8}|\\d{4}-\\d{7}|1+[358]+\\d{9}|\\d{8}|\\d{7}");
// An address is made of Latin letters, digits and "_" joined by single "-",
// "+" or ".", with a "." before its last part: the word after it and the
// Chinese written right before it are not part of it.
const QString CustomMethod::kEmailPattern = QStringLiteral(
    "[A-Za-z0-9_]+([-+.][A-Za-z0-9_]+)*@[A-Za-z0-9_]+([-.][A-Za-z0-9_]+)*\\.[A-Za-z0-9_]+([-.][A-Za-z0-9_]+)*");
const QString CustomMethod::kEmojiPattern = QStringLiteral("\\[[a-zA-Z0-9\\u4e00-\\u9fa5]+\\]");

// The finders find what the patterns above find, left to right and without
// overlap, each going over the text a bounded number of times. Run as they
// stand, the patterns start again at every character of a long word, number
// or run of "http"s and go over the rest of it each time: their time grew
// with the square of the text's length.

QStringList CustomMethod::addHttpArr(const QString& text) {
  if (!text.contains(QLatin1String("://"))) return {};
  // One find takes a whole run of schemes ("http", "https", "ftp", "file" one
  // after the other), a link when "://" follows it. A link can only start
  // where such a run starts: a scheme begins with "h" or "f", which occur in
  // no scheme but at its start, and a run that does not reach "://" from its
  // start does not from any scheme inside it either.
  static const IcuRegex kSchemesThenLink(QStringLiteral("(?:https?|ftp|file)++(://[^\\s]*)?"));
  QStringList out;
  for (const IcuRegex::Match& m : kSchemesThenLink.matches(text))
    if (!m.groups.value(1).isEmpty()) out.append(m.groups.value(0));
  return out;
}

namespace {
// The decimal digits of the match engine's "\d" (code points whose general
// category is Nd).
bool isDigit(char32_t c) { return u_charType(UChar32(c)) == U_DECIMAL_DIGIT_NUMBER; }
}  // namespace

QStringList CustomMethod::addPhoneNumArr(const QString& text) {
  QStringList out;
  // A number lies within a stretch of digits and "-": each stretch is taken
  // on its own, as code points, with how many digits, "1"s and "3", "5" or
  // "8"s run from each, counted backwards in one pass. Every alternative of
  // the pattern is then a few lookups, where the pattern's "1+" went over a
  // whole run of "1"s again at each of its characters.
  struct Cell {
    qsizetype at;  // where the code point starts in the text
    char32_t c;
    int digits = 0, ones = 0, threeFiveEights = 0;
  };
  std::vector<Cell> cells;
  const auto codePointAt = [&](qsizetype i) -> char32_t {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
      return QChar::surrogateToUcs4(c, text.at(i + 1));
    return c.unicode();
  };
  const auto inStretch = [](char32_t c) { return c == U'-' || (c < 0x80 ? c >= U'0' && c <= U'9' : isDigit(c)); };
  for (qsizetype i = 0; i < text.size();) {
    cells.clear();
    for (char32_t c; i < text.size() && inStretch(c = codePointAt(i)); i += c > 0xFFFF ? 2 : 1) cells.push_back({i, c});
    if (cells.empty()) {
      i += codePointAt(i) > 0xFFFF ? 2 : 1;
      continue;
    }
    const int n = int(cells.size());
    cells.push_back({i, U' '});  // the stretch's end
    for (int k = n - 1; k >= 0; --k) {
      Cell& cell = cells[size_t(k)];
      const Cell& next = cells[size_t(k) + 1];
      if (cell.c == U'-') continue;
      cell.digits = next.digits + 1;
      if (cell.c == U'1') cell.ones = next.ones + 1;
      if (cell.c == U'3' || cell.c == U'5' || cell.c == U'8') cell.threeFiveEights = next.threeFiveEights + 1;
    }
    // The end of the match from s, or -1: the pattern's alternatives in its order.
    const auto matchFrom = [&](int s) -> int {
      const Cell& first = cells[size_t(s)];
      // "\d{area}-\d{local}"
      static constexpr std::pair<int, int> kAreaThenLocal[] = {{3, 8}, {3, 7}, {4, 8}, {4, 7}};
      for (const auto& [area, local] : kAreaThenLocal) {
        const int hyphen = s + area;
        if (first.digits >= area && hyphen < n && cells[size_t(hyphen)].c == U'-' &&
            cells[size_t(hyphen) + 1].digits >= local)
          return hyphen + 1 + local;
      }
      // "1+[358]+\d{9}": all the "1"s (giving one back leaves a "1" where
      // [358] must match), then as many of [358] as leave nine digits after.
      if (first.ones > 0) {
        const int r = s + first.ones;  // the first of [358]
        const Cell& afterOnes = cells[size_t(r)];
        const int lastNine = std::min(r + afterOnes.threeFiveEights, r + afterOnes.digits - 9);
        if (afterOnes.threeFiveEights > 0 && lastNine > r) return lastNine + 9;
      }
      if (first.digits >= 8) return s + 8;
      if (first.digits >= 7) return s + 7;
      return -1;
    };
    for (int s = 0; s < n;) {
      const int end = matchFrom(s);
      if (end < 0) {
        ++s;
        continue;
      }
      out.append(text.mid(cells[size_t(s)].at, cells[size_t(end)].at - cells[size_t(s)].at));
      s = end;
    }
  }
  return out;
}

QStringList CustomMethod::addEmailArr(const QString& text) {
  if (!text.contains(QLatin1Char('@'))) return {};
  // One find takes a whole run of what may stand before the "@" (words joined
  // by single "-", "+" or "."), and the rest of an address when an "@" and
  // the rest follow it. An address can only start where such a run starts:
  // the same run from a later word of it ends where it ends.
  static const IcuRegex kRunThenAddress(QStringLiteral(
      "[A-Za-z0-9_]++(?:[-+.][A-Za-z0-9_]++)*+(@[A-Za-z0-9_]+(?:[-.][A-Za-z0-9_]+)*\\.[A-Za-z0-9_]+(?:[-.][A-Za-z0-9_]+)*)?"));
  QStringList out;
  for (const IcuRegex::Match& m : kRunThenAddress.matches(text))
    if (!m.groups.value(1).isEmpty()) out.append(m.groups.value(0));
  return out;
}

QString CustomMethod::transformString(const QString& text, const QMap<QString, QString>& emojiDic) {
  static const IcuRegex kEmoji(kEmojiPattern);
  if (emojiDic.isEmpty() || !text.contains(QLatin1Char('['))) return text;
  // One pass: each marker the table knows becomes its picture's tag where
  // it stands, the rest of the text is copied as it is.
  QString out;
  qsizetype copied = 0;
  for (const IcuRegex::Match& m : kEmoji.matches(text)) {
    auto it = emojiDic.constFind(m.groups.value(0));
    if (it == emojiDic.constEnd()) continue;
    out += QStringView(text).mid(copied, m.start - copied);
    out += QStringLiteral("<img src='%1' width='16' height='16'>").arg(*it);
    copied = m.start + m.length;
  }
  if (copied == 0) return text;
  out += QStringView(text).mid(copied);
  return out;
}

void CustomMethod::drawImage(RichTextLabel* label) {
  if (!label) return;
  for (const RichTextLabel::PlacedImage& placed : label->placedImages()) {
    QByteArray data;
    // Only names inside the resources: no path climbs out of them.
    if (!placed.fileName.isEmpty() && !placed.fileName.contains(QLatin1String(".."))) {
      QFile f(QStringLiteral(":/") + placed.fileName);
      if (f.open(QIODevice::ReadOnly)) data = f.read(8 * 1024 * 1024);
    }
    auto* gif = new GifView(placed.frame, data, label);
    gif->show();
    gif->raise();
  }
}
