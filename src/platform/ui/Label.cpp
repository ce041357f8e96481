/*
 * Measures and draws plain text on a View, as one elided line or as wrapped lines. The setters
 * store a value and ask for a repaint; painting then runs from paintEvent through drawText, which
 * takes its font from effectiveFont and its placed lines from laidOut. laidOut compares its kept
 * layout with the present values by itself, so the setters need not clear it. textRectForBounds
 * and sizeThatFits measure afresh and leave that layout alone, sharing layoutLines with it for
 * wrapped text.
 */
#include "platform/ui/Label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include "platform/ui/UIFont.h"

Label::Label(QWidget* parent) : View(parent), font_(UIFont::systemFont(17)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

Label::Label(const QRectF& frame, QWidget* parent) : Label(parent) { setFrame(frame); }

void Label::setText(const QString& t) {
  if (t == text_) return;
  text_ = t;
  shown_ = t.left(kMaxLaidOutCharacters);
  // The cut counts UTF-16 units, so it can fall inside a surrogate pair; the lone first half is
  // then dropped, which leaves 3999 units. The size test must come first, as it also keeps back()
  // from being called on an empty string.
  if (shown_.size() < t.size() && shown_.back().isHighSurrogate()) shown_.chop(1);
  update();
}

void Label::setFont(const QFont& f) {
  font_ = f;
  update();
}

void Label::setTextColor(const QColor& c) {
  color_ = c;
  update();
}

void Label::setHighlightedTextColor(const QColor& c) {
  highlightedColor_ = c;
  update();
}

void Label::setHighlighted(bool on) {
  if (highlighted_ == on) return;
  highlighted_ = on;
  update();
}

void Label::setTextAlignment(Qt::Alignment a) {
  // Vertical flags are dropped: Qt::AlignCenter is kept as Qt::AlignHCenter.
  align_ = a & Qt::AlignHorizontal_Mask;
  update();
}

void Label::setNumberOfLines(int n) {
  lines_ = qMax(0, n);
  update();
}

void Label::setShadow(const QColor& color, const QPointF& offset) {
  shadowColor_ = color;
  shadowOffset_ = offset;
  update();
}

void Label::setAdjustsFontSizeToFitWidth(bool on, qreal minimumSize) {
  shrink_ = on;
  minSize_ = minimumSize;
  update();
}

QFont Label::effectiveFont(qreal width) const {
  if (!shrink_ || lines_ != 1) return font_;
  QFont f = font_;
  // A font set in points has no pixel size (-1), so its rounded point size is the starting number.
  // The loop goes down a pixel at a time and stops at the minimum even if the text is still too
  // wide; laidOut then elides it.
  int px = f.pixelSize() > 0 ? f.pixelSize() : qRound(f.pointSizeF());
  while (px > minSize_ && QFontMetricsF(f).horizontalAdvance(shown_) > width) {
    --px;
    f.setPixelSize(px);
  }
  return f;
}

namespace {
// Lays the text out in lines of the given width; answers the lines' texts.
QStringList layoutLines(const QString& text, const QFont& font, qreal width, int maxLines, bool* truncated) {
  QStringList out;
  *truncated = false;
  const QStringList paragraphs = text.split('\n');
  for (const QString& para : paragraphs) {
    QTextLayout layout(para, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    int made = 0;
    for (;;) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      // Tested only after another line could be made, so truncated means that text is left over:
      // with maxLines 2, text that wraps into two lines leaves it false, and a third line sets it.
      if (maxLines > 0 && out.size() == maxLines) {
        *truncated = true;
        break;
      }
      out << para.mid(line.textStart(), line.textLength());
      ++made;
    }
    layout.endLayout();
    // An empty paragraph is one empty line (whether or not the layout made one for it).
    if (para.isEmpty() && made == 0 && !(maxLines > 0 && out.size() == maxLines)) out << QString();
    if (*truncated) break;
  }
  return out;
}
}  // namespace

QRectF Label::textRectForBounds(const QRectF& bounds, int n) const {
  if (shown_.isEmpty()) return QRectF(bounds.x(), bounds.center().y(), 0, 0);
  const QFont f = effectiveFont(bounds.width());
  const QFontMetricsF fm(f);
  qreal w = 0;
  int count = 1;
  if (n == 1) {
    w = qMin(bounds.width(), fm.horizontalAdvance(shown_));
  } else {
    bool truncated = false;
    const QStringList lines = layoutLines(shown_, f, bounds.width(), n, &truncated);
    for (const QString& l : lines) w = qMax(w, qMin(bounds.width(), fm.horizontalAdvance(l)));
    count = qMax(1, int(lines.size()));
  }
  // Height and widths are capped to the bounds before placing: in bounds from 0 to 200, centred
  // text 80 wide starts at (200 - 80) / 2 = 60.
  qreal h = qMin(bounds.height(), fm.lineSpacing() * count);
  qreal x = bounds.x();
  if (align_ & Qt::AlignHCenter) x = bounds.x() + (bounds.width() - w) / 2;
  else if (align_ & Qt::AlignRight) x = bounds.right() - w;
  return QRectF(x, bounds.y() + (bounds.height() - h) / 2, w, h);
}

QSize Label::sizeThatFits(const QSize& size) const {
  const QFontMetricsF fm(font_);
  if (lines_ == 1) return QSize(qCeil(fm.horizontalAdvance(shown_)), qCeil(fm.height()));
  bool truncated = false;
  // Without a width, paragraphs get 10000 pixels, so in practice they break only at newlines. The
  // measuring uses font_, not the shrunk font.
  const qreal width = size.width() > 0 ? size.width() : 10000;
  const QStringList lines = layoutLines(shown_, font_, width, lines_, &truncated);
  qreal w = 0;
  for (const QString& l : lines) w = qMax(w, fm.horizontalAdvance(l));
  return QSize(qCeil(w), qCeil(fm.lineSpacing() * qMax(1, int(lines.size()))));
}

void Label::sizeToFit() {
  const QSize s = sizeThatFits(QSize(width(), 0));
  resize(s);
}

void Label::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintBackground(p);
  if (shown_.isEmpty()) return;
  p.setOpacity(paintAlpha());
  p.setRenderHint(QPainter::TextAntialiasing);
  drawText(p, QRectF(rect()));
}

void Label::drawText(QPainter& p, const QRectF& r) {
  const QFont f = effectiveFont(r.width());
  p.setFont(f);
  const QColor c = highlighted_ && highlightedColor_.isValid() ? highlightedColor_ : color_;
  const QFontMetricsF fm(f);
  for (const auto& [at, line] : laidOut(f, r)) {
    // drawText at a point takes the baseline, while laidOut gives the top of the line, hence the
    // ascent.
    const QPointF baseline = at + QPointF(0, fm.ascent());
    if (shadowColor_.isValid() && shadowColor_.alpha() > 0) {
      p.setPen(shadowColor_);
      p.drawText(baseline + shadowOffset_, line);
    }
    p.setPen(c);
    p.drawText(baseline, line);
  }
}

const QList<std::pair<QPointF, QString>>& Label::laidOut(const QFont& f, const QRectF& r) {
  // A label painted again with the same text, font and room (a view beside
  // or under it changed) keeps its lines: no eliding or measuring again.
  if (laid_.text == shown_ && laid_.rect == r && laid_.lines == lines_ && laid_.align == align_ && laid_.font == f)
    return laid_.runs;
  const QFontMetricsF fm(f);
  QStringList lines;
  if (lines_ == 1) {
    QString first = shown_;
    first.replace('\n', ' ');
    lines << fm.elidedText(first, Qt::ElideRight, r.width());
  } else {
    bool truncated = false;
    // Whole lines only, but at least one: a height of 50 with a line spacing of 20 gives 2, which
    // also caps a lines_ of 5.
    const int maxFit = qMax(1, int(r.height() / fm.lineSpacing()));
    const int max = lines_ == 0 ? maxFit : qMin(lines_, maxFit);
    lines = layoutLines(shown_, f, r.width(), max, &truncated);
    if (truncated && !lines.isEmpty()) {
      // The last shown line ends with an ellipsis.
      const int startOfLast = [&] {
        int pos = 0;
        for (int i = 0; i < lines.size() - 1; ++i) pos += lines[i].size();
        return pos;
      }();
      lines.last() = fm.elidedText(shown_.mid(startOfLast).replace('\n', ' '), Qt::ElideRight, r.width());
    }
  }
  laid_ = Layout{shown_, f, r, lines_, align_, {}};
  // The last line's leading is left out so that the block sits centred: two lines of spacing 20
  // and leading 2 take 38, and in a height of 50 they start at 6 and 26.
  const qreal total = fm.lineSpacing() * lines.size() - fm.leading();
  qreal y = r.y() + (r.height() - total) / 2;
  for (const QString& line : lines) {
    const qreal w = fm.horizontalAdvance(line);
    qreal x = r.x();
    if (align_ & Qt::AlignHCenter) x = r.x() + (r.width() - w) / 2;
    else if (align_ & Qt::AlignRight) x = r.right() - w;
    laid_.runs.append({QPointF(x, y), line});
    y += fm.lineSpacing();
  }
  return laid_.runs;
}
