/*
 * Holds a text with a list of format ranges and paints both through a QTextLayout. The setters
 * build a format for one aspect and hand it to addRange, which checks the range, appends it and
 * asks for a repaint. The text must be set first, as the ranges are checked against it.
 */
#include "views/AttributedLabel.h"

#include <QPainter>

AttributedLabel::AttributedLabel(const QRectF& frame, QWidget* parent) : Label(frame, parent) {}

void AttributedLabel::setText(const QString& text) {
  Label::setText(text);
  // With an empty text there is no attString_, so validRange refuses whatever the setters pass.
  if (text.isEmpty()) attString_.reset();
  else attString_ = AttributedString{text, {}};
  update();
}

bool AttributedLabel::validRange(qint64 from, qint64 length) const {
  if (!attString_) return false;
  const qint64 n = attString_->text.size();
  // Ranges are refused, not clipped: in a text of 5, from 3 with length 2 passes, but length 3
  // would end at 6 and fails.
  return from >= 0 && from < n && length >= 0 && from + length <= n;
}

void AttributedLabel::addRange(qint64 from, qint64 length, const QTextCharFormat& f) {
  if (!validRange(from, length) || length == 0) return;
  QTextLayout::FormatRange r;
  r.start = int(from);
  r.length = int(length);
  r.format = f;
  attString_->ranges.append(r);
  update();
}

void AttributedLabel::setColor(const QColor& color, qint64 from, qint64 length) {
  QTextCharFormat f;
  f.setForeground(color);
  addRange(from, length, f);
}

void AttributedLabel::setFont(const QFont& font, qint64 from, qint64 length) {
  // The text is drawn at the label's own scale, so the font is used at its
  // given size (the tablet doubles it and draws at half scale: the same size).
  QTextCharFormat f;
  // All font properties are written, underline included, so in formatAt a font set after a style
  // on the same characters replaces its underline.
  f.setFont(font, QTextCharFormat::FontPropertiesAll);
  addRange(from, length, f);
}

void AttributedLabel::setStyle(qint64 style, qint64 from, qint64 length) {
  QTextCharFormat f;
  // Style 0 writes an explicit "no underline", which in formatAt overrides an earlier one.
  f.setFontUnderline(style != 0);
  if (style == 9) f.setUnderlineStyle(QTextCharFormat::DashUnderline);
  addRange(from, length, f);
}

QTextCharFormat AttributedLabel::formatAt(qint64 index) const {
  QTextCharFormat out;
  if (!attString_) return out;
  for (const auto& r : attString_->ranges)
    if (index >= r.start && index < r.start + r.length) out.merge(r.format);
  return out;
}

void AttributedLabel::drawText(QPainter& p, const QRectF& r) {
  if (!attString_) return;
  // Only the part of the text a label lays out, with the ranges inside it.
  const QString& shown = shownText();
  QTextLayout layout(shown, font());
  QList<QTextLayout::FormatRange> ranges;
  for (QTextLayout::FormatRange range : attString_->ranges) {
    if (range.start >= shown.size()) continue;
    // With 10 characters shown, a range from 8 with length 5 is cut to 2. The loop works on
    // copies, so attString_ keeps the full range.
    range.length = int(qMin<qsizetype>(range.length, shown.size() - range.start));
    ranges << range;
  }
  layout.setFormats(ranges);
  QTextOption opt(textAlignment() | Qt::AlignVCenter);
  opt.setWrapMode(numberOfLines() == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(opt);
  layout.beginLayout();
  qreal h = 0;
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // The width comes before the height is read, because it decides how much text the line takes.
    line.setLineWidth(r.width());
    line.setPosition(QPointF(0, h));
    h += line.height();
  }
  layout.endLayout();
  p.setPen(textColor());
  // Centres the block: 30 points of lines in a height of 40 start 5 down. Taller text runs over
  // equally at top and bottom.
  layout.draw(&p, QPointF(r.x(), r.y() + (r.height() - h) / 2));
}
