/*
 * Shows a controller's view in a box with an arrow that points at an anchor rectangle. Presenting
 * turns the anchor into host coordinates, moves the content's view into the box and calls
 * showOver(), which runs layoutBox(). That places the box and records the arrow's side in actual_,
 * which paintEvent() then reads. Only a close through onOutsideTouch reports to onDidDismiss.
 */
#include "platform/ui/Popover.h"

#include <QPainter>
#include <QPainterPath>

#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {
constexpr int kPopoverArrow = 13;
constexpr int kPad = 6;
}  // namespace

Popover::Popover(ViewController* content, QWidget* parent) : OverlayView(parent), content_(content) {
  box_ = new View(this);
  box_->setCornerRadius(12);
  setBox(box_);
  setClosesOnOutsideTouch(true);
  onOutsideTouch = [this] {
    if (onDidDismiss) onDidDismiss(this);
  };
  // A controller without a parent is adopted and dies with the popover; one that has a parent
  // stays with its owner.
  if (content && !content->parent()) content->setParent(this);
}

Popover::~Popover() {
  // A content controller that belongs to someone else keeps its view.
  if (content_ && content_->parent() != this && content_->isViewLoaded() &&
      content_->view()->parentWidget() == box_) {
    // The view has to leave the box here, because the base destructor deletes the box together
    // with its children. The test on parentWidget() above leaves alone a view that has since moved
    // elsewhere.
    content_->view()->hide();
    content_->view()->setParent(nullptr);
  }
}

void Popover::presentPopoverFromRect(const QRect& rect, QWidget* inView, ArrowDirection dir, bool animated) {
  QWidget* host = Window::hostFor(inView);
  // showOver() gives the overlay the host's rectangle, so host coordinates are also the overlay's
  // own. Without a view to map from, the rectangle is taken as it stands.
  const QPoint tl = inView && host && inView != host ? inView->mapTo(host, rect.topLeft()) : rect.topLeft();
  anchor_ = QRect(tl, rect.size());
  dir_ = dir;
  if (content_) {
    QWidget* v = content_->view();
    // The view must be in the box before showOver(), whose layoutBox() sets its geometry relative
    // to the box.
    v->setParent(box_);
    content_->beginAppearanceTransition(true, animated);
  }
  showOver(host, animated);
  if (content_) content_->endAppearanceTransition();
}

void Popover::dismissPopoverAnimated(bool animated) {
  if (content_) {
    content_->beginAppearanceTransition(false, animated);
    content_->endAppearanceTransition();
  }
  dismissOverlay(animated);
}

void Popover::layoutBox() {
  box_->setBackgroundColor(boxColor_);
  const QSize s(contentSize_.width() + 2 * kPad, contentSize_.height() + 2 * kPad);
  ArrowDirection d = dir_;
  if (d == ArrowDirection::Any) {
    // The side with more room wins. In an overlay 700 high with an anchor from 500 to 540, 500
    // above beats 160 below, so the box goes above. A tie goes below, and Left or Right must be
    // asked for.
    d = anchor_.top() > height() - anchor_.bottom() ? ArrowDirection::Down : ArrowDirection::Up;
  }
  actual_ = d;
  QPoint tl;
  switch (d) {
    case ArrowDirection::Down:  // box above the anchor, arrow pointing down at it
      tl = QPoint(anchor_.center().x() - s.width() / 2, anchor_.top() - kPopoverArrow - s.height());
      break;
    case ArrowDirection::Up:
    case ArrowDirection::Any:
      tl = QPoint(anchor_.center().x() - s.width() / 2, anchor_.bottom() + kPopoverArrow);
      break;
    case ArrowDirection::Left:
      tl = QPoint(anchor_.right() + kPopoverArrow, anchor_.center().y() - s.height() / 2);
      break;
    case ArrowDirection::Right:
      tl = QPoint(anchor_.left() - kPopoverArrow - s.width(), anchor_.center().y() - s.height() / 2);
      break;
  }
  // The box keeps 6 px from the edges. If it is too large for that, the inner qMax stops the upper
  // limit from falling under the lower one: width 300 with a box of 332 gives -38, raised to 6.
  tl.setX(qBound(6, tl.x(), qMax(6, width() - s.width() - 6)));
  tl.setY(qBound(6, tl.y(), qMax(6, height() - s.height() - 6)));
  box_->setGeometry(QRect(tl, s));
  if (content_ && content_->isViewLoaded()) {
    content_->view()->setGeometry(kPad, kPad, contentSize_.width(), contentSize_.height());
    content_->view()->show();
  }
  update();
}

void Popover::paintEvent(QPaintEvent* e) {
  OverlayView::paintEvent(e);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QRectF b = box_->geometry();
  p.setBrush(QColor(0, 0, 0, 30));
  // A soft shadow, a little larger than the box and lower; the box is a child widget and paints
  // over it.
  p.drawRoundedRect(b.adjusted(-3, -2, 3, 5), 14, 14);
  p.setBrush(boxColor_);
  QPainterPath arrow;
  const QPointF c = anchor_.center();
  switch (actual_) {
    case ArrowDirection::Down: {
      // The tip follows the anchor even when the box was pushed aside, but stays 20 px from the
      // box's ends. With the box's left at 6 and the anchor's centre at 10, the tip is at 26 and
      // its base runs from 13 to 39, clear of the rounded corner.
      const qreal x = qBound(b.left() + 20, c.x(), b.right() - 20);
      // The base reaches 1 px into the box so that no seam shows between them.
      arrow.moveTo(x - kPopoverArrow, b.bottom() - 1);
      arrow.lineTo(x, b.bottom() + kPopoverArrow);
      arrow.lineTo(x + kPopoverArrow, b.bottom() - 1);
      break;
    }
    case ArrowDirection::Up:
    case ArrowDirection::Any: {
      const qreal x = qBound(b.left() + 20, c.x(), b.right() - 20);
      arrow.moveTo(x - kPopoverArrow, b.top() + 1);
      arrow.lineTo(x, b.top() - kPopoverArrow);
      arrow.lineTo(x + kPopoverArrow, b.top() + 1);
      break;
    }
    case ArrowDirection::Left: {
      const qreal y = qBound(b.top() + 20, c.y(), b.bottom() - 20);
      arrow.moveTo(b.left() + 1, y - kPopoverArrow);
      arrow.lineTo(b.left() - kPopoverArrow, y);
      arrow.lineTo(b.left() + 1, y + kPopoverArrow);
      break;
    }
    case ArrowDirection::Right: {
      const qreal y = qBound(b.top() + 20, c.y(), b.bottom() - 20);
      arrow.moveTo(b.right() - 1, y - kPopoverArrow);
      arrow.lineTo(b.right() + kPopoverArrow, y);
      arrow.lineTo(b.right() - 1, y + kPopoverArrow);
      break;
    }
  }
  p.drawPath(arrow);
}
