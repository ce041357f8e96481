#pragma once
#include <QColor>
#include <QList>
#include <QString>
#include <QVariantMap>

#include "platform/ui/AttributedString.h"

// Turns the chat's small tag markup into an attributed string: text runs
// styled by the parser's current font, colour and stroke; "<font ...>" tags
// change that style for everything after them (in this and later
// conversions); "<img src='..' width='..' height='..'>" tags become a
// placeholder character "－" with a run delegate of that size, recorded in
// images. Other tags are dropped. Text reaches the markup escaped: "&lt",
// "&gt" and "&amp" stand for "<", ">" and "&".
class MarkupParser {
 public:
  MarkupParser();

  QString font = QStringLiteral("ArialMT");
  QColor color = QColor(0, 0, 0);
  QColor strokeColor = QColor(255, 255, 255);
  float strokeWidth = 0;
  // Placeholder records ("width", "height", "fileName", "location"), of every
  // conversion made with this parser.
  QList<QVariantMap> images;

  AttributedString attrStringFromMarkup(const QString& markup);
  // "&lt" to "<", then "&gt" to ">", then "&amp" to "&" (no ";" consumed).
  static QString escapedString(const QString& text);
  // Text as text: "&" to "&amp", "<" to "&lt", ">" to "&gt", so that it
  // passes through the markup unchanged.
  static QString escapeText(const QString& text);
  // The platform's named colours (black, darkGray ... clear); invalid for other names.
  static QColor namedColor(const QString& name);

  static constexpr ushort kPlaceholder = 0xFF0D;  // "－"
  static constexpr qreal kFontSize = 24;

 private:
  void applyFontTag(const QString& tag);
  void appendImageTag(AttributedString& out, const QString& tag);
};
