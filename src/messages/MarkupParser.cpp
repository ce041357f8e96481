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
  s.replace(QLatin1String("&amp"), QLatin1String("&"));
  return s;
}

QString MarkupParser::escapeText(const QString& text) {
  QString s = text;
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
  return colours.value(name);
}

AttributedString MarkupParser::attrStringFromMarkup(const QString& markup) {
  AttributedString out;
  // "\z", the very end: "\Z" would stop before a last line end and lose it.
  static const QString kSplit = QStringLiteral("(.*?)(<[^>]*+>|\\z)");
  for (const IcuRegex::Match& m : IcuRegex(kSplit, IcuRegex::CaseInsensitive | IcuRegex::DotAll).matches(markup)) {
    const QString whole = m.groups.value(0);
    const QStringList parts = whole.split(QLatin1Char('<'));
    const QString text = parts.value(0);
    if (!text.isEmpty()) {
      QTextCharFormat f;
      f.setForeground(color);
      f.setFontFamilies({font});
      f.setFontPointSize(kFontSize);
      f.setProperty(AttributedString::StrokeColor, QVariant::fromValue(strokeColor));
      f.setProperty(AttributedString::StrokeWidth, double(strokeWidth));
      if (strokeWidth != 0) f.setTextOutline(QPen(strokeColor, qAbs(strokeWidth) * kFontSize / 100.0));
      out.append(escapedString(text), f);
    }
    if (parts.size() < 2) continue;
    const QString tag = parts.value(1);
    if (tag.startsWith(QLatin1String("font")))
      applyFontTag(tag);
    else if (tag.startsWith(QLatin1String("img")))
      appendImageTag(out, tag);
  }
  out.append(QStringLiteral(" "));
  return out;
}

void MarkupParser::applyFontTag(const QString& tag) {
  for (const QString& v : IcuRegex(QStringLiteral("(?<=strokeColor=['\"])\\w+")).findAll(tag)) {
    if (v == QLatin1String("none")) {
      strokeWidth = 0;
    } else {
      strokeWidth = -2;
      // A name the platform does not know leaves the stroke colour as it was.
      const QColor c = namedColor(v);
      if (c.isValid()) strokeColor = c;
    }
  }
  for (const QString& v : IcuRegex(QStringLiteral("(?<=color=['\"])\\w+")).findAll(tag)) {
    const QColor c = namedColor(v);
    if (c.isValid()) color = c;
  }
  for (const QString& v : IcuRegex(QStringLiteral("(?<=face=['\"])[^['\"]]+")).findAll(tag)) font = v;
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
  return ok ? int(qBound(qlonglong(INT_MIN), v, qlonglong(INT_MAX))) : 0;
}
}  // namespace

void MarkupParser::appendImageTag(AttributedString& out, const QString& tag) {
  const int width = leadingInt(IcuRegex(QStringLiteral("(?<=width=['\"])[^['\"]]+")).lastMatch(tag));
  const int height = leadingInt(IcuRegex(QStringLiteral("(?<=height=['\"])[^['\"]]+")).lastMatch(tag));
  const QString fileName = IcuRegex(QStringLiteral("(?<=src=['\"])[^['\"]]+")).lastMatch(tag);
  images.append({{QStringLiteral("width"), width},
                 {QStringLiteral("height"), height},
                 {QStringLiteral("fileName"), fileName},
                 {QStringLiteral("location"), out.length()}});
  out.appendRunDelegate(QChar(kPlaceholder), QSizeF(width, height));
}
