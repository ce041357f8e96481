/*
 * Cuts a markup string into pieces of text and tag, and appends the text to an attributed string
 * in the style held by the parser's fields. A font tag rewrites those fields, so its effect lasts
 * into later pieces and later calls on the same parser. An image tag appends one placeholder and a
 * matching record to a list that grows from call to call. User text has to be escaped before it is
 * put into the markup; the escapes are undone only once the tags have been split off, so a "<" in
 * the text cannot start a tag.
 */
#include "messages/MarkupParser.h"

#include <QHash>
#include <climits>
#include <QPen>

#include "platform/IcuRegex.h"

MarkupParser::MarkupParser() = default;

QString MarkupParser::escapedString(const QString& text) {
  QString s = text;
  s.replace(QLatin1String("&lt"), QLatin1String("<"));
  s.replace(QLatin1String("&gt"), QLatin1String(">"));
  // Must come last: a typed "&lt" arrives as "&amplt" and has to end as "&lt". With "&amp"
  // replaced first it would turn into "<".
  s.replace(QLatin1String("&amp"), QLatin1String("&"));
  return s;
}

QString MarkupParser::escapeText(const QString& text) {
  QString s = text;
  // Must come first, or the "&" of a freshly written "&lt" would itself be escaped.
  s.replace(QLatin1Char('&'), QLatin1String("&amp"));
  s.replace(QLatin1Char('<'), QLatin1String("&lt"));
  s.replace(QLatin1Char('>'), QLatin1String("&gt"));
  return s;
}

QColor MarkupParser::namedColor(const QString& name) {
  static const QHash<QString, QColor> colours = {
      {QStringLiteral("black"), QColor(0, 0, 0)},
      {QStringLiteral("darkGray"), QColor(85, 85, 85)},
      {QStringLiteral("lightGray"), QColor(170, 170, 170)},
      {QStringLiteral("white"), QColor(255, 255, 255)},
      {QStringLiteral("gray"), QColor(128, 128, 128)},
      {QStringLiteral("red"), QColor(255, 0, 0)},
      {QStringLiteral("green"), QColor(0, 255, 0)},
      {QStringLiteral("blue"), QColor(0, 0, 255)},
      {QStringLiteral("cyan"), QColor(0, 255, 255)},
      {QStringLiteral("yellow"), QColor(255, 255, 0)},
      {QStringLiteral("magenta"), QColor(255, 0, 255)},
      {QStringLiteral("orange"), QColor(255, 128, 0)},
      {QStringLiteral("purple"), QColor(128, 0, 128)},
      {QStringLiteral("brown"), QColor(153, 102, 51)},
      {QStringLiteral("clear"), QColor(0, 0, 0, 0)},
  };
  // Names are case-sensitive; an unknown one gives an invalid QColor, which callers test with
  // isValid().
  return colours.value(name);
}

AttributedString MarkupParser::attrStringFromMarkup(const QString& markup) {
  AttributedString out;
  // The markup in pieces, each its text up to a tag and the tag: from a "<"
  // to the first ">" after it. A "<" with no ">" after it leaves the rest as
  // one last piece.
  const QStringView all(markup);
  for (qsizetype from = 0; from < all.size();) {
    const qsizetype open = all.indexOf(QLatin1Char('<'), from);
    const qsizetype close = open < 0 ? -1 : all.indexOf(QLatin1Char('>'), open + 1);
    const qsizetype end = close < 0 ? all.size() : close + 1;
    const QStringView text = all.sliced(from, (open < 0 ? end : open) - from);
    from = end;
    // The text is appended before its piece's tag is read, so in "a<font color='red'>b" only "b"
    // turns red.
    if (!text.isEmpty()) {
      QTextCharFormat f;
      f.setForeground(color);
      f.setFontFamilies({font});
      f.setFontPointSize(kFontSize);
      f.setProperty(AttributedString::StrokeColor, QVariant::fromValue(strokeColor));
      f.setProperty(AttributedString::StrokeWidth, double(strokeWidth));
      // The width is a percentage of the font size: -2 at size 24 gives a pen of 0.48.
      if (strokeWidth != 0) f.setTextOutline(QPen(strokeColor, qAbs(strokeWidth) * kFontSize / 100.0));
      out.append(escapedString(text.toString()), f);
    }
    if (open < 0) continue;
    // The tag is what follows the piece's "<" up to the next "<" or the
    // piece's end (">" included).
    const QStringView rest = all.sliced(open + 1, end - open - 1);
    const qsizetype nextOpen = rest.indexOf(QLatin1Char('<'));
    const QString tag = (nextOpen < 0 ? rest : rest.first(nextOpen)).toString();
    if (tag.startsWith(QLatin1String("font")))
      applyFontTag(tag);
    else if (tag.startsWith(QLatin1String("img")))
      appendImageTag(out, tag);
  }
  // Even empty markup yields one character; being last, the space shifts no recorded location.
  out.append(QStringLiteral(" "));
  return out;
}

void MarkupParser::applyFontTag(const QString& tag) {
  // The lookbehinds leave only the value as the match. An empty value such as strokeColor=''
  // matches nothing and changes nothing.
  static const IcuRegex kStrokeColor(QStringLiteral("(?<=strokeColor=['\"])\\w+"));
  static const IcuRegex kColor(QStringLiteral("(?<=color=['\"])\\w+"));
  static const IcuRegex kFace(QStringLiteral("(?<=face=['\"])[^['\"]]+"));
  for (const QString& v : kStrokeColor.findAll(tag)) {
    if (v == QLatin1String("none")) {
      strokeWidth = 0;
    } else {
      // Set before the name is looked up, so an unknown name still turns the outline on, in the
      // previous colour.
      strokeWidth = -2;
      // A name the platform does not know leaves the stroke colour as it was.
      const QColor c = namedColor(v);
      if (c.isValid()) strokeColor = c;
    }
  }
  for (const QString& v : kColor.findAll(tag)) {
    const QColor c = namedColor(v);
    if (c.isValid()) color = c;
  }
  for (const QString& v : kFace.findAll(tag)) font = v;
}

namespace {
// The integer a text starts with ("16px" gives 16; no digits give 0).
int leadingInt(const QString& text) {
  const QString t = text.trimmed();
  int i = 0;
  if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) ++i;
  while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) ++i;
  bool ok = false;
  const qlonglong v = t.left(i).toLongLong(&ok);
  // "3000000000" is clamped to INT_MAX; a lone sign, or a number too long for 64 bits, gives 0.
  return ok ? int(qBound(qlonglong(INT_MIN), v, qlonglong(INT_MAX))) : 0;
}
}  // namespace

void MarkupParser::appendImageTag(AttributedString& out, const QString& tag) {
  static const IcuRegex kWidth(QStringLiteral("(?<=width=['\"])[^['\"]]+"));
  static const IcuRegex kHeight(QStringLiteral("(?<=height=['\"])[^['\"]]+"));
  static const IcuRegex kSrc(QStringLiteral("(?<=src=['\"])[^['\"]]+"));
  const int width = leadingInt(kWidth.lastMatch(tag));
  const int height = leadingInt(kHeight.lastMatch(tag));
  const QString fileName = kSrc.lastMatch(tag);
  // Recorded before the placeholder is appended, so the location is the placeholder's own index: 2
  // for an image after "ab". It counts from the start of this conversion, although the list also
  // holds earlier ones; prepareLabels notes the list's size beforehand to pick out its own
  // records.
  images.append({{QStringLiteral("width"), width},
                 {QStringLiteral("height"), height},
                 {QStringLiteral("fileName"), fileName},
                 {QStringLiteral("location"), out.length()}});
  out.appendRunDelegate(QChar(kPlaceholder), QSizeF(width, height));
}
