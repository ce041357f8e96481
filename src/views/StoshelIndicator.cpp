/*
 * Two busy pictures that start looping their numbered frames as soon as they are built.
 */
#include "views/StoshelIndicator.h"

#include "platform/ui/UIImage.h"

namespace {
// Frame numbers start at 1, and list.first() needs at least one; 16 frames in 0.8 s last 50 ms
// each.
void animate(ImageView* v, const QString& prefix, int frames) {
  v->setFrame(QRectF(0, 0, 75, 30));
  QList<QPixmap> list;
  for (int i = 1; i <= frames; ++i) list << UIImage::named(prefix + QString::number(i));
  v->setImage(list.first());
  v->setAnimationImages(list);
  v->setAnimationDuration(0.8);
  v->setAnimationRepeatCount(0);
  v->startAnimating();
}
}  // namespace

StoshelIndicator::StoshelIndicator(QWidget* parent) : ImageView(parent) { animate(this, "indicator_", 16); }

WaitIndicator::WaitIndicator(QWidget* parent) : ImageView(parent) { animate(this, "waitindicator_", 3); }
