#include "platform/ui/Carousel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QTimeLine>
#include <QWheelEvent>
#include <QtMath>
#include <algorithm>

#include "platform/ui/ImageView.h"

namespace {
constexpr qreal kTapSlop = 10;
constexpr qreal kPerspective = 1024;
constexpr int kSlideMs = 350;
constexpr int kSlideFrameMs = 40;  // a slide draws 25 frames a second
}  // namespace

Carousel::Carousel(const QRectF& frame, QWidget* parent) : View(frame, parent) {
  holder_ = new QWidget(this);
  holder_->hide();
}

Carousel::~Carousel() = default;

void Carousel::reloadData() {
  QList<QWidget*> reusable = views_.values();
  views_.clear();
  snapshots_.clear();
  stale_.clear();
  count_ = dataSource_ ? qMax<qint64>(0, dataSource_->numberOfItemsInCarousel(this)) : 0;
  for (qint64 i = 0; i < count_; ++i) {
    QWidget* reuse = reusable.isEmpty() ? nullptr : reusable.takeFirst();
    QWidget* v = dataSource_->viewForItemAtIndex(this, i, reuse);
    if (!v) continue;
    v->setParent(holder_);
    views_.insert(i, v);
    watchItem(v);
  }
  for (QWidget* w : reusable) w->deleteLater();
  if (count_ == 0) offset_ = 0;
  else offset_ = wrap_ ? wrapped(offset_) : qBound<qreal>(0, offset_, count_ - 1);
  lastIndex_ = currentItemIndex();
  update();
}

void Carousel::watchItem(QWidget* view) {
  QList<ImageView*> images = view->findChildren<ImageView*>();
  if (auto* own = qobject_cast<ImageView*>(view)) images.prepend(own);
  for (ImageView* image : images)
    connect(image, &ImageView::pictureChanged, this, &Carousel::itemPictureChanged, Qt::UniqueConnection);
}

void Carousel::itemPictureChanged() {
  // The item whose view holds the image view that changed.
  QWidget* w = qobject_cast<QWidget*>(sender());
  while (w && w->parentWidget() != holder_) w = w->parentWidget();
  if (!w) return;
  qint64 index = -1;
  for (auto it = views_.cbegin(); it != views_.cend(); ++it)
    if (it.value() == w) index = it.key();
  if (index < 0) return;
  stale_.insert(index);
  if (!isVisible()) return;  // caught up when shown again
  // An item on the carousel is taken again as its part is next painted
  // (several changes in one pass of the event loop make one new picture);
  // one out of sight, but around the current one, once the frames that
  // show something are out; any other when it comes around.
  for (const Placed& item : layoutItems()) {
    if (item.index != index) continue;
    if (item.area().intersects(rect())) {
      update(item.area());
      return;
    }
  }
  if (itemsAround().contains(index)) queueRefresh();
}

void Carousel::queueRefresh() {
  if (aroundQueued_) return;
  aroundQueued_ = true;
  QTimer::singleShot(0, this, &Carousel::refreshSnapshots);
}

bool Carousel::needsSnapshot(qint64 index) const {
  return views_.contains(index) && (!snapshots_.contains(index) || stale_.contains(index));
}

void Carousel::takeSnapshot(qint64 index) {
  QWidget* v = views_.value(index);
  if (!v) return;
  stale_.remove(index);
  // At the size the item shows in the middle: no item is drawn larger.
  const qreal dpr = devicePixelRatioF();
  QPixmap pm(v->size() * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  v->render(&pm, QPoint(), QRegion(), QWidget::DrawChildren);
  snapshots_.insert(index, pm);
}

QList<qint64> Carousel::itemsAround() const {
  QList<qint64> out;
  if (count_ == 0) return out;
  const qint64 cur = currentItemIndex();
  for (qint64 d = -2; d <= 2; ++d) {
    qint64 i = cur + d;
    if (wrap_) i = ((i % count_) + count_) % count_;
    if (i >= 0 && i < count_ && !out.contains(i)) out << i;
  }
  return out;
}

// Takes the pictures of the items around the current one that are missing or
// changed (a slide or a drag shows them next), while the carousel is on
// screen; a hidden carousel leaves them for when it is shown.
void Carousel::refreshSnapshots() {
  aroundQueued_ = false;
  if (!isVisible()) return;
  // (An item on the carousel whose picture changed has its part painted
  // again: that frame shows it.)
  for (qint64 i : itemsAround())
    if (needsSnapshot(i)) takeSnapshot(i);
}

qreal Carousel::wrapped(qreal o) const {
  if (count_ <= 0) return 0;
  o = std::fmod(o, qreal(count_));
  if (o < 0) o += count_;
  return o;
}

qint64 Carousel::currentItemIndex() const {
  if (count_ == 0) return -1;
  qint64 i = qRound64(offset_);
  return wrap_ ? ((i % count_) + count_) % count_ : qBound<qint64>(0, i, count_ - 1);
}

qreal Carousel::pixelsPerItem() const {
  return type_ == Type::CoverFlow ? itemWidth_ * qMax<qreal>(0.1, spacing_) : itemWidth_ * spacing_;
}

QList<Carousel::Placed> Carousel::layoutItems() const {
  QList<Placed> out;
  const qreal cx = width() / 2.0, cy = height() / 2.0;
  for (auto it = views_.cbegin(); it != views_.cend(); ++it) {
    qreal o = it.key() - offset_;
    if (wrap_ && count_ > 0) {
      while (o > count_ / 2.0) o -= count_;
      while (o < -count_ / 2.0) o += count_;
    }
    if (qAbs(o) > 3) continue;
    const QSizeF s = it.value()->size();
    QTransform t;
    qreal depth = 0;
    if (type_ == Type::CoverFlow) {
      const qreal p = qBound<qreal>(-1, o, 1);
      const qreal x = (0.25 * p + spacing_ * o) * itemWidth_;
      depth = itemWidth_ / 2 * qAbs(p);
      const qreal scale = kPerspective / (kPerspective + depth);
      t.translate(cx + x, cy);
      t.scale(scale, scale);
      t.rotate(tilt_ * 90 * p, Qt::YAxis);
    } else {
      t.translate(cx + o * itemWidth_ * spacing_, cy);
      depth = qAbs(o);
    }
    t.translate(-s.width() / 2, -s.height() / 2);
    out.append(Placed{it.key(), depth + qAbs(o) * 0.001, t, s});
  }
  // Farthest first, so nearer items lie on top.
  std::sort(out.begin(), out.end(), [](const Placed& a, const Placed& b) { return a.depth > b.depth; });
  return out;
}

void Carousel::paintEvent(QPaintEvent* e) {
  View::paintEvent(e);
  const QList<Placed> items = layoutItems();
  // The frame waits only for the pictures it shows; those of the other items
  // around the current one are taken once it is out.
  const QRegion painted = e->region();
  for (const Placed& item : items)
    if (needsSnapshot(item.index) && painted.intersects(item.area())) takeSnapshot(item.index);
  for (qint64 i : itemsAround()) {
    if (!needsSnapshot(i)) continue;
    queueRefresh();
    break;
  }
  QPainter p(this);
  // Smoothing the turned items costs several times a plain draw: moving
  // frames go by too fast to show the difference.
  const bool moving = dragging_ || isScrolling();
  p.setRenderHint(QPainter::SmoothPixmapTransform, !moving);
  p.setRenderHint(QPainter::Antialiasing, !moving);
  for (const Placed& item : items) {
    auto it = snapshots_.constFind(item.index);
    if (it == snapshots_.cend()) continue;
    p.setTransform(item.transform);
    p.drawPixmap(QRectF(QPointF(0, 0), item.size), *it, QRectF(QPointF(0, 0), it->size()));
  }
}

qint64 Carousel::indexOfItemAtPoint(const QPointF& pt) const {
  const QList<Placed> items = layoutItems();
  for (int i = items.size() - 1; i >= 0; --i) {
    const QPolygonF shape = items[i].transform.map(QPolygonF(QRectF(QPointF(0, 0), items[i].size)));
    if (shape.containsPoint(pt, Qt::OddEvenFill)) return items[i].index;
  }
  return -1;
}

void Carousel::setOffset(qreal o) {
  offset_ = wrap_ ? wrapped(o) : qBound<qreal>(-0.4, o, qMax<qreal>(0, count_ - 1) + 0.4);
  const qint64 cur = currentItemIndex();
  if (cur != lastIndex_) {
    lastIndex_ = cur;
    if (delegate_) delegate_->carouselCurrentItemIndexDidChange(this);
  }
  update();
}

void Carousel::stopMotion() {
  if (!anim_) return;
  anim_->stop();
  anim_->deleteLater();
  anim_ = nullptr;
}

void Carousel::animateTo(qreal target) {
  stopMotion();
  const qreal start = offset_;
  // With wrap-around the offset may step across the end; animate the raw distance.
  qreal end = target;
  if (wrap_ && count_ > 0) {
    qreal d = target - offset_;
    while (d > count_ / 2.0) d -= count_;
    while (d < -count_ / 2.0) d += count_;
    end = offset_ + d;
  }
  auto* a = new QTimeLine(kSlideMs, this);
  a->setUpdateInterval(kSlideFrameMs);
  a->setEasingCurve(QEasingCurve::OutCubic);
  connect(a, &QTimeLine::valueChanged, this, [this, start, end](qreal v) { setOffset(start + (end - start) * v); });
  connect(a, &QTimeLine::finished, this, [this, a, target] {
    if (anim_ == a) anim_ = nullptr;
    a->deleteLater();
    // At rest: drawn once more, smoothly.
    setOffset(target);
  });
  anim_ = a;
  a->start();
}

void Carousel::scrollToItemAtIndex(qint64 index, bool animated) {
  if (count_ == 0) return;
  index = wrap_ ? ((index % count_) + count_) % count_ : qBound<qint64>(0, index, count_ - 1);
  // Out of sight there is nothing to animate: the carousel just moves on.
  if (animated && isVisible()) animateTo(index);
  else setOffset(index);
}

void Carousel::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || count_ == 0) return;
  stopMotion();
  pressed_ = true;
  dragging_ = false;
  pressPos_ = e->position();
  pressOffset_ = offset_;
  dragItems_ = 0;
}

void Carousel::mouseMoveEvent(QMouseEvent* e) {
  if (!pressed_) return;
  const qreal dx = e->position().x() - pressPos_.x();
  if (!dragging_ && qAbs(dx) > kTapSlop) dragging_ = true;
  if (dragging_) {
    dragItems_ = -dx / pixelsPerItem();
    setOffset(pressOffset_ + dragItems_);
  }
}

void Carousel::mouseReleaseEvent(QMouseEvent* e) {
  if (!pressed_) return;
  pressed_ = false;
  if (!dragging_) {
    const qint64 i = indexOfItemAtPoint(e->position());
    update();  // a press that stopped a slide leaves the items at rest
    if (i >= 0 && delegate_) delegate_->carouselDidSelectItemAtIndex(this, i);
    return;
  }
  dragging_ = false;
  // Paging: a swipe of a fifth of an item moves on by one item.
  const qreal moved = dragItems_;
  qreal target = std::round(pressOffset_);
  if (moved > 0.2) target += 1;
  else if (moved < -0.2) target -= 1;
  if (!wrap_) target = qBound<qreal>(0, target, count_ - 1);
  animateTo(wrap_ ? wrapped(target) : target);
}

bool Carousel::isScrolling() const { return anim_ && anim_->state() == QTimeLine::Running; }

void Carousel::wheelEvent(QWheelEvent* e) {
  e->ignore();
  const qreal dx = WheelScroll::distance(e).x();
  if (count_ == 0 || pressed_ || qFuzzyIsNull(dx)) return;
  wheel_.track(e);
  e->accept();
  const int step = wheel_.pageStep(dx, WheelScroll::isNotched(e));
  if (step == 0) return;
  // Notches that come while the last move runs go on from where it goes.
  const qreal from = isScrolling() ? wheelTarget_ : std::round(offset_);
  qreal target = from + step;
  if (!wrap_) target = qBound<qreal>(0, target, count_ - 1);
  else target = wrapped(target);
  wheelTarget_ = target;
  animateTo(target);
}
