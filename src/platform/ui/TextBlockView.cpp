/*
 * Draws wrapped text from a cached layout shared by measuring and painting. heightForWidth() and
 * paintEvent() both go through layoutFor(), which builds the layout when the width differs or
 * invalidateLayout() has dropped it.
 */
#include "platform/ui/TextBlockView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>

TextBlockView::TextBlockView(const QRectF& frame, QWidget* parent) : View(frame, parent) {
  setUserInteractionEnabled(false);
}

TextBlockView::~TextBlockView() = default;

void TextBlockView::invalidateLayout() {
  layout_.reset();
  layoutWidth_ = -1;
  update();
}

void TextBlockView::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  invalidateLayout();
}

void TextBlockView::setFont(const QFont& font) {
  font_ = font;
  invalidateLayout();
}

void TextBlockView::setTextColor(const QColor& color) {
  color_ = color;
  // Colour is applied by the painter's pen, so the layout stays valid.
  update();
}

void TextBlockView::setLineSpacing(qreal spacing) {
  spacing_ = spacing;
  invalidateLayout();
}

void TextBlockView::setTextInset(qreal inset) {
  inset_ = inset;
  invalidateLayout();
}

const QTextLayout& TextBlockView::layoutFor(qreal width) const {
  if (layout_ && layoutWidth_ == width) return *layout_;
  QString shown = text_.left(kMaxShownCharacters);
  if (shown.size() < text_.size()) {
    // The cut may fall inside a surrogate pair; half a character must not stay before the
    // ellipsis.
    if (shown.back().isHighSurrogate()) shown.chop(1);
    shown += QChar(0x2026);
  }
  // QTextLayout handles a single paragraph, so line breaks are given as line separators.
  shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
  layout_ = std::make_unique<QTextLayout>(shown, font_);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout_->setTextOption(option);
  qreal y = 0;
  layout_->beginLayout();
  for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
    line.setLineWidth(qMax<qreal>(1, width - 2 * inset_));
    // Spacing goes between lines, not above the first: three lines of 20 with spacing 4 make 68,
    // and heightForWidth() adds the insets for 84.
    if (y > 0) y += spacing_;
    line.setPosition(QPointF(inset_, inset_ + y));
    y += line.height();
  }
  layout_->endLayout();
  charactersLaidOut_ += shown.size();
  layoutWidth_ = width;
  layoutHeight_ = y;
  return *layout_;
}

qreal TextBlockView::heightForWidth(qreal width) const {
  if (text_.isEmpty()) return 2 * inset_;
  layoutFor(width);
  return layoutHeight_ + 2 * inset_;
}

void TextBlockView::sizeToFit() { setFrame(QRectF(x(), y(), width(), heightForWidth(width()))); }

void TextBlockView::paintEvent(QPaintEvent* e) {
  View::paintEvent(e);
  if (text_.isEmpty()) return;
  QPainter p(this);
  p.setOpacity(paintAlpha());
  p.setPen(color_);
  // The exposed rectangle lets the layout skip lines outside it.
  layoutFor(width()).draw(&p, QPointF(0, 0), {}, QRectF(e->rect()));
}
