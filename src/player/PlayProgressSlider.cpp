/*
 * Turns presses and moves of the mouse into a value from 0 to 1 and draws that value. The mouse
 * handlers convert x with valueAt and then go through the simulate methods, so real and simulated
 * touches emit the same signals in the same order. Drawing and conversion both rest on thumbSize,
 * which keeps the thumb's centre where the pointer is. setValue emits nothing, so moving the thumb
 * from code does not look like a touch.
 */
#include "player/PlayProgressSlider.h"

#include <QMouseEvent>
#include <QPainter>

PlayProgressSlider::PlayProgressSlider(const QRectF& frame, QWidget* parent) : View(frame, parent) {}

void PlayProgressSlider::setValue(float value) {
  value = qBound(0.0f, value, 1.0f);
  if (value == value_) return;
  value_ = value;
  update();
}

// A picture taller than the slider is shrunk in proportion; without a picture a square of the
// slider's height is assumed.
QSizeF PlayProgressSlider::thumbSize() const {
  QSizeF size = thumb_.isNull() ? QSizeF(height(), height()) : thumb_.deviceIndependentSize();
  if (size.height() > height()) size.scale(QSizeF(height(), height()), Qt::KeepAspectRatio);
  return size;
}

float PlayProgressSlider::valueAt(qreal x) const {
  const qreal thumb = thumbSize().width();
  const qreal track = width() - thumb;
  if (track <= 0) return 0;
  // The thumb's centre travels from half a thumb to the width less half a thumb: width 220 and
  // thumb 20 give a track of 200, so x = 110 is 0.5 and x = 5 is held at 0.
  return float(qBound(0.0, (x - thumb / 2) / track, 1.0));
}

void PlayProgressSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSizeF thumbSize = this->thumbSize();
  const qreal track = width() - thumbSize.width();
  const qreal cx = thumbSize.width() / 2 + track * value_;
  const qreal th = qMin<qreal>(trackHeight_, height());
  const QRectF bar(0, (height() - th) / 2, width(), th);
  if (!maxTrack_.isNull()) p.drawPixmap(bar, maxTrack_, maxTrack_.rect());
  if (!minTrack_.isNull() && cx > 0) {
    p.save();
    // The played picture is clipped at the thumb's centre, not squeezed, so it stays aligned with
    // the track under it.
    p.setClipRect(QRectF(0, 0, cx, height()));
    p.drawPixmap(bar, minTrack_, minTrack_.rect());
    p.restore();
  }
  if (!thumb_.isNull()) {
    p.drawPixmap(QRectF(cx - thumbSize.width() / 2, (height() - thumbSize.height()) / 2, thumbSize.width(),
                        thumbSize.height()),
                 thumb_, thumb_.rect());
  }
}

void PlayProgressSlider::simulateTouchDown(float value) {
  // Set before the signal, so a touchDown listener already sees isTracking, but still reads the
  // old value.
  tracking_ = true;
  emit touchDown();
  setValue(value);
}

void PlayProgressSlider::simulateDrag(float value) {
  setValue(value);
  emit dragged();
}

void PlayProgressSlider::simulateTouchUp(float value) {
  setValue(value);
  // Cleared before touchUp, whose listeners then read the final value with tracking over.
  tracking_ = false;
  emit touchUp();
}

void PlayProgressSlider::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  simulateTouchDown(valueAt(e->position().x()));
}

void PlayProgressSlider::mouseMoveEvent(QMouseEvent* e) {
  if (!tracking_) return;
  simulateDrag(valueAt(e->position().x()));
}

void PlayProgressSlider::mouseReleaseEvent(QMouseEvent* e) {
  if (!tracking_) return;
  simulateTouchUp(valueAt(e->position().x()));
}
