#include "platform/ui/TextBlockView.h"

#include <QPainter>
#include <QTextLayout>

TextBlockView::TextBlockView(const QRectF& frame, QWidget* parent) : View(frame, parent) {
  setUserInteractionEnabled(false);
}

void TextBlockView::setText(const QString& text) {
  text_ = text;
  update();
}

void TextBlockView::setFont(const QFont& font) {
  font_ = font;
  update();
}

void TextBlockView::setTextColor(const QColor& color) {
  color_ = color;
  update();
}

void TextBlockView::setLineSpacing(qreal spacing) {
  spacing_ = spacing;
  update();
}

void TextBlockView::setTextInset(qreal inset) {
  inset_ = inset;
  update();
}

qreal TextBlockView::layout(qreal width, QTextLayout& tl) const {
  QString shown = text_;
  shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
  tl.setText(shown);
  tl.setFont(font_);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  tl.setTextOption(option);
  qreal y = 0;
  tl.beginLayout();
  for (QTextLine line = tl.createLine(); line.isValid(); line = tl.createLine()) {
    line.setLineWidth(qMax<qreal>(1, width - 2 * inset_));
    if (y > 0) y += spacing_;
    line.setPosition(QPointF(inset_, inset_ + y));
    y += line.height();
  }
  tl.endLayout();
  return y;
}

qreal TextBlockView::heightForWidth(qreal width) const {
  if (text_.isEmpty()) return 2 * inset_;
  QTextLayout tl;
  return layout(width, tl) + 2 * inset_;
}

void TextBlockView::sizeToFit() { setFrame(QRectF(x(), y(), width(), heightForWidth(width()))); }

void TextBlockView::paintEvent(QPaintEvent* e) {
  View::paintEvent(e);
  if (text_.isEmpty()) return;
  QPainter p(this);
  p.setOpacity(paintAlpha());
  p.setPen(color_);
  QTextLayout tl;
  layout(width(), tl);
  tl.draw(&p, QPointF(0, 0));
}
