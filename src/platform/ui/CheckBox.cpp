/*
 * Paints a box, a tick and a title by hand and flips the state when the mouse is released over the
 * widget. The appearance setters store a value and schedule a repaint, which reads all of them
 * afresh. The size is fitted once, in the constructor, from the title and the font.
 */
#include "platform/ui/CheckBox.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "platform/ui/UIFont.h"
#include "platform/ui/OneChangePerTapSeries.h"

namespace {
constexpr qreal kBox = 18;
constexpr qreal kGap = 6;
}  // namespace

CheckBox::CheckBox(const QString& title, QWidget* parent) : View(parent), title_(title), font_(UIFont::systemFont(14)) {
  setBackgroundColor(QColor(0, 0, 0, 0));
  resize(sizeThatFits());
  OneChangePerTapSeries::install(this);
}

void CheckBox::setChecked(bool on, bool notify) {
  // Setting the present state neither repaints nor notifies. The new state is stored before the
  // callback, so a handler already reads it from isChecked().
  if (checked_ == on) return;
  checked_ = on;
  update();
  if (notify && onValueChanged) onValueChanged(this);
}

// The font changes what sizeThatFits() returns but not the widget's current size; a caller that
// wants the new fit resizes it.
void CheckBox::setTitleFont(const QFont& f) {
  font_ = f;
  update();
}
void CheckBox::setTitleColor(const QColor& c) {
  titleColor_ = c;
  update();
}
void CheckBox::setBoxBorder(qreal width, const QColor& color) {
  borderWidth_ = width;
  borderColor_ = color;
  update();
}
void CheckBox::setCheckColor(const QColor& c) {
  checkColor_ = c;
  update();
}
void CheckBox::setBoxFill(const QColor& checked, const QColor& unchecked) {
  fillChecked_ = checked;
  fillUnchecked_ = unchecked;
  update();
}
void CheckBox::setBoxCornerRadius(qreal r) {
  boxRadius_ = r;
  update();
}

QSize CheckBox::sizeThatFits() const {
  const QFontMetricsF fm(font_);
  // The spare 2 pixels outweigh the cut to whole pixels: a title 50.6 wide in a font 17 high gives
  // 76 x 22.
  return QSize(int(kBox + kGap + fm.horizontalAdvance(title_) + 2), int(qMax(kBox, fm.height()) + 4));
}

void CheckBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset by a pixel on the left, as the border pen straddles the edge: the 18-pixel slot holds a
  // 16-pixel box.
  const QRectF box(1, (height() - kBox) / 2, kBox - 2, kBox - 2);
  p.setPen(QPen(borderColor_, borderWidth_));
  p.setBrush(checked_ ? fillChecked_ : fillUnchecked_);
  p.drawRoundedRect(box, boxRadius_, boxRadius_);
  if (checked_) {
    QPainterPath tick;
    // The tick's points are fractions of the box, so it scales with kBox; here its x runs through
    // 4.2, 7.72 and 14.12.
    tick.moveTo(box.left() + box.width() * 0.2, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.75);
    tick.lineTo(box.left() + box.width() * 0.82, box.top() + box.height() * 0.28);
    p.setPen(QPen(checkColor_, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
  }
  p.setPen(titleColor_);
  p.setFont(font_);
  p.drawText(QRectF(kBox + kGap, 0, width() - kBox - kGap, height()), Qt::AlignVCenter | Qt::AlignLeft, title_);
}

// Accepting the press makes this widget receive the matching release.
void CheckBox::mousePressEvent(QMouseEvent* e) { e->accept(); }

void CheckBox::mouseReleaseEvent(QMouseEvent* e) {
  // Letting go outside the widget leaves the state as it was.
  if (rect().contains(e->position().toPoint())) setChecked(!checked_, true);
}
