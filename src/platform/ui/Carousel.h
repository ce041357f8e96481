#pragma once
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QSet>

#include "platform/ui/View.h"
#include "platform/ui/WheelScroll.h"

class Carousel;
class QTimeLine;

class CarouselDataSource {
 public:
  virtual ~CarouselDataSource() = default;
  virtual qint64 numberOfItemsInCarousel(Carousel*) = 0;
  // The view of an item; reusingView is a view made earlier that may be filled again (or null).
  virtual QWidget* viewForItemAtIndex(Carousel*, qint64 index, QWidget* reusingView) = 0;
};

class CarouselDelegate {
 public:
  virtual ~CarouselDelegate() = default;
  virtual void carouselDidSelectItemAtIndex(Carousel*, qint64) {}
  virtual void carouselCurrentItemIndexDidChange(Carousel*) {}
};

// A row of item views that scrolls by whole items, in a plain line or as a
// cover flow (the current item faces the viewer, its neighbours turn towards
// the centre and stand further back). With wrap-around the last item is
// followed by the first. A tap on an item tells the delegate; it does not
// scroll the item to the centre. A sideways wheel (or Shift with the wheel)
// moves by one item a notch; an upright wheel goes to the view around.
//
// Items are drawn from pictures taken of their views at their size on
// screen. A frame waits only for the pictures of the items it shows; those
// of the other items around the current one (a slide or a drag shows them
// next) are taken once it is out. A picture is taken again only when an
// image view inside the item shows something new, and only while the
// carousel is on screen; a hidden carousel does no work and catches up when
// it is shown again. While the items move (a slide of about a third of a
// second, at most 25 frames a second, or a finger dragging them) the
// pictures are drawn without smoothing; the carousel at rest is drawn
// smoothly once.
class Carousel : public View {
  Q_OBJECT
 public:
  enum class Type { Linear, CoverFlow };
  explicit Carousel(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~Carousel() override;

  void setDataSource(CarouselDataSource* ds) { dataSource_ = ds; }
  void setDelegate(CarouselDelegate* d) { delegate_ = d; }
  void setType(Type t) { type_ = t; update(); }
  void setItemWidth(qreal w) { itemWidth_ = w; update(); }
  // Distance between item centres in item widths (cover flow: beyond the first neighbour).
  void setSpacing(qreal s) { spacing_ = s; update(); }
  // How far neighbours turn, as a fraction of a right angle.
  void setTilt(qreal t) { tilt_ = t; update(); }
  void setWrapEnabled(bool on) { wrap_ = on; update(); }

  void reloadData();
  qint64 numberOfItems() const { return count_; }
  qint64 currentItemIndex() const;
  void scrollToItemAtIndex(qint64 index, bool animated);
  QWidget* itemViewAtIndex(qint64 index) const { return views_.value(index); }
  bool isDragging() const { return dragging_; }
  // Moving to an item by itself (after a swipe or scrollToItemAtIndex).
  bool isScrolling() const;
  // The item drawn at a point of the carousel, or -1.
  qint64 indexOfItemAtPoint(const QPointF& p) const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  struct Placed {
    qint64 index;
    qreal depth;
    QTransform transform;
    QSizeF size;
    // The part of the carousel the item covers.
    QRect area() const { return transform.mapRect(QRectF(QPointF(0, 0), size)).toAlignedRect(); }
  };
  QList<Placed> layoutItems() const;
  qreal wrapped(qreal offset) const;
  void setOffset(qreal o);
  void animateTo(qreal target);
  void stopMotion();
  void refreshSnapshots();
  bool needsSnapshot(qint64 index) const;
  void takeSnapshot(qint64 index);
  QList<qint64> itemsAround() const;
  void queueRefresh();
  void watchItem(QWidget* view);
  void itemPictureChanged();
  qreal pixelsPerItem() const;

  CarouselDataSource* dataSource_ = nullptr;
  CarouselDelegate* delegate_ = nullptr;
  Type type_ = Type::Linear;
  qreal itemWidth_ = 300;
  qreal spacing_ = 1.0;
  qreal tilt_ = 0.5;
  bool wrap_ = false;
  qint64 count_ = 0;
  qreal offset_ = 0;  // in items; the current item is round(offset_)
  qint64 lastIndex_ = 0;
  QHash<qint64, QWidget*> views_;
  QHash<qint64, QPixmap> snapshots_;
  QSet<qint64> stale_;  // items whose pictures changed since they were taken
  bool aroundQueued_ = false;
  QWidget* holder_ = nullptr;  // keeps item views out of sight
  QPointer<QTimeLine> anim_;
  bool pressed_ = false;
  bool dragging_ = false;
  QPointF pressPos_;
  qreal pressOffset_ = 0;
  qreal dragItems_ = 0;
  WheelScroll wheel_;
  qreal wheelTarget_ = 0;
};
