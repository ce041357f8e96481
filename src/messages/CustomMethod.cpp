#include "messages/CustomMethod.h"

#include <QFile>
#include <unicode/uchar.h>

#include <algorithm>
#include <utility>

#include "platform/IcuRegex.h"
#include "platform/ui/GifView.h"
#include "platform/ui/RichTextLabel.h"

const QString CustomMethod::kHttpPattern = QStringLiteral("(https?|ftp|file)+://[^\\s]*");
const QString CustomMethod::kPhonePattern =
    QStringLiteral("\\d{3}-\\d{8}|\\d{3}-\\d{7}|\\d{4}-\\d{8}|\\d{4}-\\d{7}|1+[358]+\\d{9}|\\d{8}|\\d{7}");
const QString CustomMethod::kEmailPattern = QStringLiteral("\\w+([-+.]\\w+)*@\\w+([-.]\\w+)*.\\w+([-.]\\w+)*");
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
  // The text as code points, and for each how many digits, "1"s and "3", "5"
  // or "8"s run from it, counted backwards in one pass: every alternative of
  // the pattern is then a few lookups, where the pattern's "1+" went over a
  // whole run of "1"s again at each of its characters.
  QList<char32_t> cps;
  QList<qsizetype> at;  // where each code point starts in the text
  for (qsizetype i = 0; i < text.size(); ++i) {
    at.append(i);
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      cps.append(QChar::surrogateToUcs4(c, text.at(i + 1)));
      ++i;
    } else {
      cps.append(c.unicode());
    }
  }
  const qsizetype n = cps.size();
  at.append(text.size());
  QList<qsizetype> digits(n + 1, 0), ones(n + 1, 0), threeFiveEights(n + 1, 0);
  for (qsizetype i = n - 1; i >= 0; --i) {
    const char32_t c = cps.at(i);
    if (isDigit(c)) digits[i] = digits.at(i + 1) + 1;
    if (c == U'1') ones[i] = ones.at(i + 1) + 1;
    if (c == U'3' || c == U'5' || c == U'8') threeFiveEights[i] = threeFiveEights.at(i + 1) + 1;
  }
  // The end of the match from s, or -1: the pattern's alternatives in its order.
  const auto matchFrom = [&](qsizetype s) -> qsizetype {
    // "\d{area}-\d{local}"
    static constexpr std::pair<int, int> kAreaThenLocal[] = {{3, 8}, {3, 7}, {4, 8}, {4, 7}};
    for (const auto& [area, local] : kAreaThenLocal) {
      const qsizetype hyphen = s + area;
      if (digits.at(s) >= area && hyphen < n && cps.at(hyphen) == U'-' && digits.at(hyphen + 1) >= local)
        return hyphen + 1 + local;
    }
    // "1+[358]+\d{9}": all the "1"s (giving one back leaves a "1" where
    // [358] must match), then as many of [358] as leave nine digits after.
    if (ones.at(s) > 0) {
      const qsizetype r = s + ones.at(s);  // the first of [358]
      const qsizetype u = r + threeFiveEights.at(r);
      const qsizetype lastNine = std::min(u, r + digits.at(r) - 9);
      if (threeFiveEights.at(r) > 0 && lastNine > r) return lastNine + 9;
    }
    if (digits.at(s) >= 8) return s + 8;
    if (digits.at(s) >= 7) return s + 7;
    return -1;
  };
  QStringList out;
  for (qsizetype s = 0; s < n;) {
    const qsizetype end = matchFrom(s);
    if (end < 0) {
      ++s;
      continue;
    }
    out.append(text.mid(at.at(s), at.at(end) - at.at(s)));
    s = end;
  }
  return out;
}

QStringList CustomMethod::addEmailArr(const QString& text) {
  if (!text.contains(QLatin1Char('@'))) return {};
  // One find takes a whole run of what may stand before the "@" (words joined
  // by single "-", "+" or "."), and the rest of an address when an "@" and
  // the rest follow it. An address can only start where such a run starts:
  // the same run from a later word of it ends where it ends.
  static const IcuRegex kRunThenAddress(
      QStringLiteral("\\w++(?:[-+.]\\w++)*+(@\\w+(?:[-.]\\w+)*.\\w+(?:[-.]\\w+)*)?"));
  QStringList out;
  for (const IcuRegex::Match& m : kRunThenAddress.matches(text))
    if (!m.groups.value(1).isEmpty()) out.append(m.groups.value(0));
  return out;
}

QString CustomMethod::transformString(const QString& text, const QMap<QString, QString>& emojiDic) {
  static const IcuRegex kEmoji(kEmojiPattern);
  const QStringList markers = kEmoji.findAll(text);
  if (markers.isEmpty()) return text;
  QString out = text;
  for (const QString& marker : markers) {
    const int at = int(out.indexOf(marker));
    auto it = emojiDic.constFind(marker);
    if (at < 0 || it == emojiDic.constEnd()) continue;
    out.replace(at, marker.size(), QStringLiteral("<img src='%1' width='16' height='16'>").arg(*it));
  }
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
