/*
 * Paints four small controls (slider, progress bar, switch and page dots) and handles the mouse
 * for the slider and the switch. Slider and ProgressView share drawTrack, and both remember what
 * they last painted so that changes under half a device pixel cost no repaint. Slider computes its
 * geometry as if horizontal and converts only when painting and when reading the mouse. Values set
 * from code run no callback; the mouse handlers call onValueChanged after storing the new value.
 */
#include "platform/ui/Slider.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
// Draws a track picture stretched over r, or a rounded bar of the colour.
void drawTrack(QPainter& p, const QRectF& r, const QPixmap& pm, const QColor& c) {
  // Skips the filled part when it is empty, as at the minimum value.
  if (r.width() <= 0) return;
  if (!pm.isNull()) {
    // The source rectangle is in the picture's own pixels, hence size() here, while layout uses
    // deviceIndependentSize(): a 44 pixel wide picture at ratio 2 is laid out 22 wide.
    p.drawPixmap(r, pm, QRectF(QPointF(0, 0), pm.size()));
    return;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}
}  // namespace

Slider::Slider(const QRectF& frame, QWidget* parent) : View(frame, parent) {}

QSizeF Slider::thumbSize() const { return thumb_.isNull() ? QSizeF(22, 22) : thumb_.deviceIndependentSize(); }

// The track is inset by half a thumb at both ends, so the thumb stays inside the view at the
// extremes. With a length of 200 and the default 22 wide thumb it runs from 11 to 189.
QRectF Slider::trackRect() const {
  const qreal h = !maxTrack_.isNull() ? maxTrack_.deviceIndependentSize().height() : 4;
  const qreal inset = thumbSize().width() / 2;
  const QSizeF space = trackSpace();
  return QRectF(inset, (space.height() - h) / 2, qMax<qreal>(0, space.width() - 2 * inset), h);
}

qreal Slider::thumbPosition() const {
  const QRectF t = trackRect();
  // Equal limits would divide by zero, so the thumb then stays at the start. On a track from 11 to
  // 189 with limits 0 and 1, the value 0.25 puts it at 55.5.
  const qreal frac = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
  return t.left() + t.width() * frac;
}

void Slider::setValue(float v, bool) {
  // The value is stored even when the repaint is skipped. Since the comparison is with the last
  // painted place, not the last value, small steps add up: at ratio 1, steps of 0.2 pixels repaint
  // on the third. paintedAt_ is negative until the first paint, which lets every update through.
  value_ = qBound(min_, v, max_);
  // A play position moves the thumb by a fraction of a pixel at a time: draw
  // again only once it has moved by half a pixel since it was drawn.
  if (paintedAt_ >= 0 && qAbs(thumbPosition() - paintedAt_) * devicePixelRatioF() < 0.5) return;
  update();
}

// The inverse of thumbPosition. A place beyond the track gives a value outside the limits, which
// setValue then clamps.
float Slider::valueAt(qreal x) const {
  const QRectF t = trackRect();
  if (t.width() <= 0) return min_;
  return min_ + float((x - t.left()) / t.width()) * (max_ - min_);
}

void Slider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintBackground(p);
  p.setOpacity(paintAlpha());
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (vertical_) {
    // Drawn as the horizontal slider, turned so that its start is at the bottom.
    p.translate(0, height());
    // A point (a, b) of the horizontal slider lands at (b, height - a), the same mapping that
    // along() undoes for the mouse.
    p.rotate(-90);
  }
  const QRectF t = trackRect();
  const qreal x = thumbPosition();
  paintedAt_ = x;
  drawTrack(p, t, maxTrack_, maxColor_);
  // Laid over the full track, up to the thumb's centre.
  drawTrack(p, QRectF(t.left(), t.top(), x - t.left(), t.height()), minTrack_, minColor_);
  const QSizeF ts = thumbSize();
  QRectF thumb(x - ts.width() / 2, (trackSpace().height() - ts.height()) / 2, ts.width(), ts.height());
  if (vertical_) {
    // The thumb's picture stays upright.
    const QPointF c = p.transform().map(thumb.center());
    // The centre has to be mapped before this, while the rotation is still in force.
    p.resetTransform();
    thumb = QRectF(c.x() - ts.width() / 2, c.y() - ts.height() / 2, ts.width(), ts.height());
  }
  if (!thumb_.isNull()) {
    p.drawPixmap(thumb, thumb_, QRectF(QPointF(0, 0), thumb_.size()));
  } else {
    p.setPen(QPen(QColor(0, 0, 0, 30), 1));
    p.setBrush(Qt::white);
    p.drawEllipse(thumb.adjusted(1, 1, -1, -1));
  }
}

void Slider::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // Set before the callbacks, so isTracking() is already true in onTouchDown, which runs before
  // the value moves.
  tracking_ = true;
  View::noteTouchBegan(this);
  if (onTouchDown) onTouchDown(this);
  setValue(valueAt(along(e->position())));
  if (continuous_ && onValueChanged) onValueChanged(this);
}

void Slider::mouseMoveEvent(QMouseEvent* e) {
  if (!tracking_) return;
  setValue(valueAt(along(e->position())));
  if (continuous_ && onValueChanged) onValueChanged(this);
}

void Slider::mouseReleaseEvent(QMouseEvent* e) {
  if (!tracking_) return;
  tracking_ = false;
  View::noteTouchEnded(this);
  setValue(valueAt(along(e->position())));
  // A slider that is not continuous reports once, here. A continuous one has reported during the
  // drag, and its final value can be read in onTouchUp.
  if (!continuous_ && onValueChanged) onValueChanged(this);
  if (onTouchUp) onTouchUp(this);
}

// Ends the drag at the last value without onValueChanged, yet still runs onTouchUp to match
// onTouchDown. A release arriving later is ignored, as tracking_ is off.
void Slider::touchesCancelled() {
  if (!tracking_) return;
  tracking_ = false;
  View::noteTouchEnded(this);
  if (onTouchUp) onTouchUp(this);
}

ProgressView::ProgressView(const QRectF& frame, QWidget* parent) : View(frame, parent) {
  // Mouse events go through to whatever lies beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProgressView::setProgress(float p) {
  progress_ = qBound(0.0f, p, 1.0f);
  // At width 200 and ratio 1, going from 0.5 to 0.502 is 0.4 pixels and is skipped; 0.503 is 0.6
  // and repaints.
  if (paintedWidth_ >= 0 && qAbs(width() * progress_ - paintedWidth_) * devicePixelRatioF() < 0.5) return;
  update();
}

bool ProgressView::event(QEvent* e) {
  // Subclasses draw the bar their own way: note the width as any paint begins.
  if (e->type() == QEvent::Paint) paintedWidth_ = width() * progress_;
  return View::event(e);
}

void ProgressView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setOpacity(paintAlpha());
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  drawTrack(p, r, trackImage_, track_);
  drawTrack(p, QRectF(r.left(), r.top(), r.width() * progress_, r.height()), progressImage_, tint_);
}

Switch::Switch(const QRectF& frame, QWidget* parent) : View(frame, parent) {
  if (frame.isEmpty()) resize(51, 31);
}

void Switch::setOn(bool on, bool) {
  on_ = on;
  update();
}

// Accepted so that the press does not travel on to the parent; the switch flips on release.
void Switch::mousePressEvent(QMouseEvent* e) { e->accept(); }

void Switch::mouseReleaseEvent(QMouseEvent* e) {
  // Dragging off the switch before letting go leaves it as it was.
  if (!rect().contains(e->position().toPoint())) return;
  setOn(!on_);
  if (onValueChanged) onValueChanged(this);
}

void Switch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(paintAlpha());
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setPen(Qt::NoPen);
  p.setBrush(on_ ? onColor_ : QColor(220, 228, 232));
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  // At 51 by 31 the body is 49 by 29 and the knob 25 across, with its left edge at 3 when off and
  // 23 when on.
  const qreal d = r.height() - 4;
  const qreal x = on_ ? r.right() - 2 - d : r.left() + 2;
  p.setBrush(QColor(0, 0, 0, 25));
  // The shadow lies one pixel lower and is drawn first, so only its lower rim shows under the
  // knob.
  p.drawEllipse(QRectF(x, r.top() + 3, d, d));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(x, r.top() + 2, d, d));
}

PageControl::PageControl(const QRectF& frame, QWidget* parent) : View(frame, parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PageControl::paintEvent(QPaintEvent*) {
  if (pages_ == 0 || (hidesSingle_ && pages_ == 1)) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(paintAlpha());
  const qreal d = 8, gap = 9;
  // The current dot is 6 wider than the others, whichever it is, so the row keeps its length when
  // the page changes. Three pages take 24 + 18 + 6 = 48, which starts at x 26 in a width of 100.
  const qreal total = pages_ * d + (pages_ - 1) * gap + 6;
  qreal x = (width() - total) / 2;
  p.setPen(Qt::NoPen);
  for (int i = 0; i < pages_; ++i) {
    const bool cur = i == current_;
    const qreal w = cur ? d + 6 : d;
    p.setBrush(cur ? currentDot_ : dot_);
    p.drawRoundedRect(QRectF(x, (height() - d) / 2, w, d), d / 2, d / 2);
    x += w + gap;
  }
}
