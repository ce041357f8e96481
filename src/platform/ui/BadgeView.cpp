/*
 * Draws a rounded badge at the top right of its widget. Setters that can change whether the badge
 * shows go through refresh, which decides visibility and asks for a repaint; colour setters only
 * repaint.
 */
#include "platform/ui/BadgeView.h"

#include <QFontMetricsF>
#include <QPainter>

#include "platform/ui/UIFont.h"

BadgeView::BadgeView(QWidget* parent) : View(parent), font_(UIFont::boldSystemFont(12)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  refresh();
}

void BadgeView::setBadgeText(const QString& t) {
  text_ = t;
  refresh();
}
void BadgeView::setFillColor(const QColor& c) {
  fill_ = c;
  update();
}
void BadgeView::setStrokeColor(const QColor& c) {
  stroke_ = c;
  update();
}
void BadgeView::setTextColor(const QColor& c) {
  textColor_ = c;
  update();
}
void BadgeView::setFont(const QFont& f) {
  font_ = f;
  refresh();
}
void BadgeView::setHidesWhenZero(bool on) {
  hidesWhenZero_ = on;
  refresh();
}
void BadgeView::setShowsDot(bool on) {
  dot_ = on;
  refresh();
}

QSize BadgeView::badgeSize() const {
  if (text_.isEmpty() && dot_) return QSize(12, 12);
  const QFontMetricsF fm(font_);
  const int h = qCeil(fm.height()) + 4;
  // The width is never below the height, so short texts give a circle: at height 19, a text 5 wide
  // gives 19 by 19, one 30 wide gives 42 by 19.
  return QSize(qMax(h, qCeil(fm.horizontalAdvance(text_)) + 12), h);
}

void BadgeView::refresh() {
  // An empty text counts as zero unless the dot is on.
  const bool zero = text_.isEmpty() ? !dot_ : text_ == "0";
  setVisible(!(hidesWhenZero_ && zero));
  update();
}

void BadgeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(paintAlpha());
  const QSize s = badgeSize();
  const QRectF r(width() - s.width(), 0, s.width(), s.height());
  // The pen of 1.5 reaches 0.75 beyond the outline, which this inset of 1 keeps inside the badge.
  const QRectF body = r.adjusted(1, 1, -1, -1);
  p.setPen(stroke_.alpha() ? QPen(stroke_, 1.5) : Qt::NoPen);
  p.setBrush(fill_);
  p.drawRoundedRect(body, body.height() / 2, body.height() / 2);
  if (text_.isEmpty()) return;
  p.setPen(textColor_);
  p.setFont(font_);
  p.drawText(r, Qt::AlignCenter, text_);
}
