#include "platform/ui/FadeEffect.h"

#include <QPainter>
#include <QPixmapCache>

FadeEffect::FadeEffect(QObject* parent) : QGraphicsEffect(parent) {}

void FadeEffect::setOpacity(qreal opacity) {
  opacity = qBound<qreal>(0, opacity, 1);
  if (qFuzzyCompare(opacity_, opacity)) return;
  opacity_ = opacity;
  // Asks for a repaint as the effect's own: the picture stays good.
  update();
}

void FadeEffect::sourceChanged(ChangeFlags) { picture_ = QPixmap(); }

bool FadeEffect::pictureIsCurrent(const QTransform& transform) const {
  // Qt keeps its copy of the source's picture in the pixmap cache until the
  // source is marked for repaint; ours is detached once it has let go.
  return !picture_.isNull() && !picture_.isDetached() && transform == transform_;
}

void FadeEffect::draw(QPainter* painter) {
  if (opacity_ <= 0) return;
  if (opacity_ >= 1) {
    drawSource(painter);
    return;
  }
  const QTransform transform = painter->worldTransform();
  if (!pictureIsCurrent(transform)) {
    picture_ = QPixmap();
    // Qt's copy must fit in the pixmap cache, or it is dropped at once and
    // every step paints the subtree again.
    const QRectF area = sourceBoundingRect(Qt::DeviceCoordinates);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int kilobytes = int(area.width() * area.height() * ratio * ratio * 4 / 1024) + 1;
    if (QPixmapCache::cacheLimit() < 3 * kilobytes) QPixmapCache::setCacheLimit(3 * kilobytes);
    picture_ = sourcePixmap(Qt::DeviceCoordinates, &offset_, QGraphicsEffect::NoPad);
    transform_ = transform;
  }
  if (picture_.isNull()) return;
  painter->save();
  painter->setWorldTransform(QTransform());
  painter->setOpacity(opacity_);
  painter->drawPixmap(offset_, picture_);
  painter->restore();
}
