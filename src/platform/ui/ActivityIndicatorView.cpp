/*
 * Draws twelve spokes around the centre and moves the brightest one on every 80 ms, a full turn in
 * 960 ms. animating_ keeps what the caller asked for, while the timer runs only when the view is
 * visible too; the show and hide events bring the two together.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <QPainter>
#include <QtMath>

ActivityIndicatorView::ActivityIndicatorView(Style style, QWidget* parent) : View(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setStyle(style);
  connect(&timer_, &QTimer::timeout, this, [this] {
    step_ = (step_ + 1) % 12;
    update();
  });
  hide();
}

void ActivityIndicatorView::setStyle(Style s) {
  style_ = s;
  // Replaces a colour given with setColor, so setColor has to come after setStyle.
  color_ = s == Style::Gray ? QColor(128, 128, 128) : QColor(255, 255, 255);
  const int d = s == Style::WhiteLarge ? 37 : 20;
  resize(d, d);
  update();
}

void ActivityIndicatorView::setColor(const QColor& c) {
  color_ = c;
  update();
}

void ActivityIndicatorView::startAnimating() {
  animating_ = true;
  timer_.setInterval(80);
  show();
  // Inside a hidden parent, show() does not make the view visible; showEvent starts the timer
  // later.
  if (isVisible()) timer_.start();
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  timer_.stop();
  if (hidesWhenStopped_) hide();
}

void ActivityIndicatorView::showEvent(QShowEvent* e) {
  View::showEvent(e);
  if (animating_ && !timer_.isActive()) timer_.start();
}

void ActivityIndicatorView::hideEvent(QHideEvent* e) {
  View::hideEvent(e);
  timer_.stop();
}

void ActivityIndicatorView::setHidesWhenStopped(bool on) {
  hidesWhenStopped_ = on;
  if (!on) show();
  else if (!isAnimating()) hide();
}

void ActivityIndicatorView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(paintAlpha());
  const qreal r = qMin(width(), height()) / 2.0;
  p.translate(width() / 2.0, height() / 2.0);
  const qreal len = r * 0.45;
  const qreal w = qMax<qreal>(2, r * 0.18);
  for (int i = 0; i < 12; ++i) {
    QColor c = color_;
    // Opacity rises from spoke step_ round to the one before it: at step_ 3, spoke 3 gets 0.2 and
    // spoke 2 gets 0.2 + 0.8 * 11 / 11 = 1.
    c.setAlphaF(0.2 + 0.8 * ((12 + i - step_) % 12) / 11.0);
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap));
    const qreal a = (i * 30 - 90) * M_PI / 180;
    p.drawLine(QPointF(qCos(a) * (r - len), qSin(a) * (r - len)), QPointF(qCos(a) * (r - w), qSin(a) * (r - w)));
  }
}
