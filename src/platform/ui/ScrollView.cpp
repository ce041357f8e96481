/*
 * Turns drags, wheel events and calls from the owner into one content offset, and moves the child
 * widget that holds the subviews to match. Drags and flicks run through QScroller, which asks for
 * the range with ScrollPrepare and sends positions with Scroll; the wheel sets the offset directly
 * or turns pages on a separate animation. All of these paths end in applyOffset, which moves the
 * content before it tells the subclass, the signal and the delegate. The flags dragging_,
 * decelerating_ and animating_ keep what is under way, so that a scroller coming to rest is told
 * as the right kind of ending.
 */
#include "platform/ui/ScrollView.h"

#include <QScrollEvent>
#include <QScrollPrepareEvent>
#include <QScroller>
#include <QScrollerProperties>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

namespace {
// A scroll bar drawn over the content. Mouse events pass through it, so a press on it still
// reaches the row or button below.
class Indicator : public View {
 public:
  explicit Indicator(QWidget* parent) : View(parent) {
    setBackgroundColor(QColor(0, 0, 0, 90));
    setCornerRadius(1.5);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }
};

// The wheel's push past an edge is kept with its sign (down positive), so
// that each way is told once a gesture: a gesture that pushes at the top and
// then runs down to the end still loads more there.
void movedAlong(WheelScroll& w, qreal along) {
  // Moving off the edge pushed at starts over; moving on its way (into the
  // room made for what the push asked) does not tell again.
  if (std::signbit(w.pushed) != std::signbit(along)) w.pushTold = false;
  // A zero that keeps its sign: no distance is pushed yet, but the direction stays known for the
  // next comparison.
  w.pushed = std::copysign(0.0, along);
}

// Adds up the push at an edge and returns true once, when the sum first exceeds distance. With a
// distance of 65, pushes of 40, 40 and 40 give false, true (80) and false; a push the other way
// starts again from zero.
bool pushedPast(WheelScroll& w, qreal along, qreal distance) {
  if (std::signbit(w.pushed) != std::signbit(along)) {
    w.pushed = std::copysign(0.0, along);
    w.pushTold = false;
  }
  w.pushed += along;
  if (w.pushTold || qAbs(w.pushed) <= distance) return false;
  w.pushTold = true;
  return true;
}
}  // namespace

namespace {
// The page turns of the wheel run on an animation of their own, not on the
// kinetic scroller: while the scroller moves, its gesture handling swallows
// the wheel events that reach the view, and a second notch right after the
// first would be lost.
QVariantAnimation* wheelTurnOf(ScrollView* view) {
  // Null until wheelPage has made the animation at the first page turn. It is found by its object
  // name, so the name here and there must stay the same.
  return view->findChild<QVariantAnimation*>(QStringLiteral("wheelTurn"), Qt::FindDirectChildrenOnly);
}
// Stopping a turn midway does not emit finished, so the caller has to clear animating_ itself.
void stopWheelTurn(ScrollView* view) {
  if (QVariantAnimation* turn = wheelTurnOf(view)) turn->stop();
}
}  // namespace

ScrollView::ScrollView(QWidget* parent) : View(parent) {
  content_ = new QWidget(this);
  content_->setAttribute(Qt::WA_NoSystemBackground);
  content_->show();
  // Made after content_, so the bars are stacked above it.
  indicatorV_ = new Indicator(this);
  indicatorH_ = new Indicator(this);
  indicatorTimer_ = new QTimer(this);
  indicatorTimer_->setSingleShot(true);
  connect(indicatorTimer_, &QTimer::timeout, this, [this] {
    indicatorV_->hide();
    indicatorH_->hide();
  });
  QScroller::grabGesture(this, QScroller::LeftMouseButtonGesture);
  QScroller* s = QScroller::scroller(this);
  connect(s, &QScroller::stateChanged, this, [this](QScroller::State st) {
    switch (st) {
      case QScroller::Dragging:
        stopWheelTurn(this);
        // A drag is announced once, until it has ended. One that catches a running deceleration or
        // animation clears those flags without their end calls.
        if (!dragging_) {
          cancelContentTouch();
          dragging_ = true;
          decelerating_ = false;
          animating_ = false;
          emit willBeginDragging();
          if (delegate_) delegate_->scrollViewWillBeginDragging(this);
        }
        break;
      case QScroller::Scrolling:
        // Scrolling also comes from scrollTo, with no drag before it; only a released drag counts
        // as the start of a deceleration.
        if (dragging_) {
          dragging_ = false;
          decelerating_ = true;
          emit didEndDragging(true);
          if (delegate_) delegate_->scrollViewDidEndDragging(this, true);
        }
        break;
      case QScroller::Inactive:
        // At most one ending is told, by what was under way: a drag let go without speed, a flick
        // that ran out, or an animated setContentOffset.
        if (dragging_) {
          dragging_ = false;
          emit didEndDragging(false);
          if (delegate_) delegate_->scrollViewDidEndDragging(this, false);
        } else if (decelerating_) {
          decelerating_ = false;
          emit didEndDecelerating();
          if (delegate_) delegate_->scrollViewDidEndDecelerating(this);
        } else if (animating_) {
          animating_ = false;
          pageTarget_ = -1;
          if (delegate_) delegate_->scrollViewDidEndScrollingAnimation(this);
        }
        break;
      case QScroller::Pressed:
        break;
    }
  });
  updateScrollerProperties();
}

ScrollView::ScrollView(const QRectF& frame, QWidget* parent) : ScrollView(parent) { setFrame(frame); }

ScrollView::~ScrollView() { QScroller::ungrabGesture(this); }

QScroller* ScrollView::scroller() const { return QScroller::scroller(const_cast<ScrollView*>(this)); }

void ScrollView::updateScrollerProperties() {
  QScrollerProperties p = scroller()->scrollerProperties();
  p.setScrollMetric(QScrollerProperties::MousePressEventDelay, delaysTouches_ ? 0.15 : 0.0);
  p.setScrollMetric(QScrollerProperties::DragStartDistance, 0.002);
  p.setScrollMetric(QScrollerProperties::OvershootDragResistanceFactor, 0.45);
  p.setScrollMetric(QScrollerProperties::OvershootDragDistanceFactor, 0.35);
  p.setScrollMetric(QScrollerProperties::OvershootScrollDistanceFactor, 0.1);
  p.setScrollMetric(QScrollerProperties::OvershootScrollTime, 0.35);
  p.setScrollMetric(QScrollerProperties::DecelerationFactor, 0.2);
  p.setScrollMetric(QScrollerProperties::AxisLockThreshold, 0.6);
  p.setScrollMetric(QScrollerProperties::SnapTime, 0.3);
  p.setScrollMetric(QScrollerProperties::FrameRate, QScrollerProperties::Fps60);
  // Bounces switched off wins over the flags of both axes. Otherwise an axis without its always
  // flag bounces only when its content is larger than the view.
  auto policy = [&](bool always, bool enabled) {
    if (!bounces_ || !enabled) return QScrollerProperties::OvershootAlwaysOff;
    return always ? QScrollerProperties::OvershootAlwaysOn : QScrollerProperties::OvershootWhenScrollable;
  };
  p.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy, QVariant::fromValue(policy(bounceV_, true)));
  p.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy, QVariant::fromValue(policy(bounceH_, true)));
  scroller()->setScrollerProperties(p);
}

void ScrollView::setScrollEnabled(bool on) {
  scrollEnabled_ = on;
  // Ends the scroll under way; new ones are turned down in event() and wheelEvent().
  if (!on) stopScrolling();
}
void ScrollView::setBounces(bool on) {
  bounces_ = on;
  updateScrollerProperties();
}
void ScrollView::setAlwaysBounceVertical(bool on) {
  bounceV_ = on;
  updateScrollerProperties();
}
void ScrollView::setAlwaysBounceHorizontal(bool on) {
  bounceH_ = on;
  updateScrollerProperties();
}
void ScrollView::setDelaysContentTouches(bool on) {
  delaysTouches_ = on;
  updateScrollerProperties();
}

void ScrollView::setPagingEnabled(bool on) {
  paging_ = on;
  if (on && width() > 0) {
    scroller()->setSnapPositionsX(width(), 0);
  } else {
    scroller()->setSnapPositionsX(QList<qreal>());
  }
}

void ScrollView::cancelContentTouch() {
  // A press that reached a button or row before the drag began is cancelled,
  // so it neither stays highlighted nor runs its action.
  QWidget* target = View::touchedView();
  // Only a press inside this view is cancelled; a touched view elsewhere keeps its press.
  if (!target || !isAncestorOf(target)) return;
  if (auto* v = qobject_cast<View*>(target)) v->touchesCancelled();
}

// Stops the scroller only, not a wheel page turn. The change to Inactive runs the state handler,
// so the delegate may be called from here.
void ScrollView::stopScrolling() {
  if (scroller()->state() != QScroller::Inactive) scroller()->stop();
}

// The offsets allowed at rest, as a rectangle from the least to the greatest. With height 400,
// content 1000 and insets of 20 above and 50 below, y runs from -20 to 650. Content of 300 would
// end at -50, so the maximum is raised to -20 and the range has no height.
QRectF ScrollView::maxRange() const {
  const qreal minX = -inset_.left();
  const qreal minY = -inset_.top();
  const qreal maxX = qMax(minX, contentSize_.width() + inset_.right() - width());
  const qreal maxY = qMax(minY, contentSize_.height() + inset_.bottom() - height());
  return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

void ScrollView::setContentSize(const QSizeF& size) {
  contentSize_ = size;
  content_->resize(qMax(width(), qCeil(size.width())), qMax(height(), qCeil(size.height())));
  // A moving scroller still holds the old range; this makes it ask again through ScrollPrepare.
  if (scroller()->state() != QScroller::Inactive) scroller()->resendPrepareEvent();
  contentOffsetChanged();
}

void ScrollView::setContentInset(const QMargins& inset) {
  inset_ = inset;
  if (scroller()->state() != QScroller::Inactive) scroller()->resendPrepareEvent();
}

void ScrollView::setContentOffset(const QPointF& offset, bool animated) {
  if (QVariantAnimation* turn = wheelTurnOf(this); turn && turn->state() == QAbstractAnimation::Running) {
    // The stopped turn does not emit finished, so its state is cleared here and the delegate hears
    // no end for it.
    turn->stop();
    animating_ = false;
    pageTarget_ = -1;
  }
  if (animated) {
    animating_ = true;
    scroller()->scrollTo(offset, 300);
    return;
  }
  // The scroller is stopped first, or its next Scroll event would overwrite the offset set here.
  stopScrolling();
  applyOffset(offset);
}

void ScrollView::scrollRectToVisible(const QRectF& r, bool animated) {
  QPointF o = offset_;
  if (r.bottom() > o.y() + height()) o.setY(r.bottom() - height());
  // The top is checked after the bottom, so a rectangle taller than the view shows its top: with
  // height 400 and offset 0, one from 300 to 900 first gives 500, then 300. Left and right work
  // the same way.
  if (r.top() < o.y()) o.setY(r.top());
  if (r.right() > o.x() + width()) o.setX(r.right() - width());
  if (r.left() < o.x()) o.setX(r.left());
  const QRectF range = maxRange();
  o.setX(qBound(range.left(), o.x(), range.right()));
  o.setY(qBound(range.top(), o.y(), range.bottom()));
  setContentOffset(o, animated);
}

// The only place that changes offset_. It does not bound the value, because a bounce has to go
// past the edges; callers that must stay in range bound it beforehand.
void ScrollView::applyOffset(const QPointF& p) {
  if (p == offset_ && content_->pos() == QPoint(-qRound(p.x()), -qRound(p.y()))) return;
  offset_ = p;
  content_->move(-qRound(p.x()), -qRound(p.y()));
  // Before the signal and the delegate, so that listeners find the subclass already laid out for
  // the new offset.
  contentOffsetChanged();
  // An offset set by code shows no bars; the wheel path calls showIndicators itself.
  if (dragging_ || decelerating_) showIndicators();
  emit didScroll();
  if (delegate_) delegate_->scrollViewDidScroll(this);
}

void ScrollView::showIndicators() {
  const qreal h = height(), w = width();
  if (showsV_ && contentSize_.height() > h + 1) {
    // With height 400, content 1000 and offset 300 the bar is 160 long, has 236 to travel and
    // stands halfway, at y 120. The size check above keeps the divisor over 1, and the bounded
    // fraction holds the bar in place during a bounce.
    const qreal len = qMax<qreal>(30, h * h / contentSize_.height());
    const qreal travel = h - len - 4;
    const qreal frac = qBound<qreal>(0, offset_.y() / (contentSize_.height() - h), 1);
    indicatorV_->setGeometry(int(w - 5), int(2 + travel * frac), 3, int(len));
    indicatorV_->show();
    indicatorV_->raise();
  }
  if (showsH_ && contentSize_.width() > w + 1) {
    const qreal len = qMax<qreal>(30, w * w / contentSize_.width());
    const qreal travel = w - len - 4;
    const qreal frac = qBound<qreal>(0, offset_.x() / (contentSize_.width() - w), 1);
    indicatorH_->setGeometry(int(2 + travel * frac), int(h - 5), int(len), 3);
    indicatorH_->show();
    indicatorH_->raise();
  }
  // Each call restarts the timer, so the bars go half a second after the last movement.
  indicatorTimer_->start(500);
}

void ScrollView::resizeEvent(QResizeEvent* e) {
  View::resizeEvent(e);
  content_->resize(qMax(width(), qCeil(contentSize_.width())), qMax(height(), qCeil(contentSize_.height())));
  if (paging_) setPagingEnabled(true);
  contentOffsetChanged();
}

void ScrollView::wheelEvent(QWheelEvent* e) {
  // Ignored unless a branch below accepts it, so each early return hands the wheel on to the view
  // around.
  e->ignore();
  if (!scrollEnabled_ || dragging_) return;
  const QPointF d = WheelScroll::distance(e);
  wheel_.track(e);
  const QRectF range = maxRange();
  const bool alongX = range.width() > 0.5, alongY = range.height() > 0.5;
  if (paging_) {
    // An upright wheel is taken as a sideways one only if the owner asked for it and the event has
    // no sideways part of its own.
    const QPointF turn = uprightTurnsPages_ && qFuzzyIsNull(d.x()) ? QPointF(d.y(), 0) : d;
    if (alongX && wheelPage(turn, WheelScroll::isNotched(e))) e->accept();
    return;
  }
  // Each axis moves within its bounds; an axis that does not scroll leaves
  // its part of the wheel to the view around.
  QPointF o = offset_;
  if (alongX && !qFuzzyIsNull(d.x())) o.setX(qBound(range.left(), o.x() + d.x(), range.right()));
  if (alongY && !qFuzzyIsNull(d.y())) o.setY(qBound(range.top(), o.y() + d.y(), range.bottom()));
  if (o != offset_) {
    stopScrolling();
    applyOffset(o);
    showIndicators();
    // A real move sets the push back to zero. At 580 in a range ending at 600, a step of 60 moves
    // 20, and the other 40 does not count as pushing.
    if (!qFuzzyIsNull(d.y())) movedAlong(wheel_, d.y());
    e->accept();
    return;
  }
  // At an edge: pushing on counts like a pull, once per gesture.
  if (!alongY && !bounceV_) return;
  const bool pastBottom = d.y() > 0 && offset_.y() >= range.bottom() - 0.5;
  const bool pastTop = d.y() < 0 && offset_.y() <= range.top() + 0.5;
  if (!pastBottom && !pastTop) return;
  // The event stays ignored even when the signal is sent, so the view around may scroll as well.
  if (pushedPast(wheel_, d.y(), kWheelPullDistance))
    emit wheelPulledPastEdge(pastBottom ? Qt::BottomEdge : Qt::TopEdge);
}


// Turns pages by the sideways distance and returns whether the event was used up.
bool ScrollView::wheelPage(const QPointF& d, bool notched) {
  const qreal amount = qFuzzyIsNull(d.x()) ? 0 : d.x();
  const int step = wheel_.pageStep(amount, notched);
  // Sideways motion too small for a step is still used up, so the view around does not move in the
  // middle of a gesture.
  if (step == 0) return !qFuzzyIsNull(amount);
  const qreal w = width();
  if (w <= 0) return false;
  // Steps taken while the last turn still runs go on from where it goes.
  const bool turning = animating_ && pageTarget_ >= 0;
  // At rest the nearest page is the start: with width 320, offset 330 counts as 320, and one step
  // goes to 640. A second step during that turn starts from 640 and goes to 960, wherever the
  // content is by then.
  const qreal from = turning ? pageTarget_ : qRound(offset_.x() / w) * w;
  const QRectF range = maxRange();
  const qreal to = qBound(range.left(), from + step * w, range.right());
  // Already on the first or last page: false lets the wheel go on to the view around. The 1 is
  // added because qFuzzyCompare does not work against zero.
  if (qFuzzyCompare(to + 1, offset_.x() + 1) && !turning) return false;
  // Must come before animating_ and pageTarget_ are set: the scroller's change to Inactive can
  // clear both.
  stopScrolling();
  QVariantAnimation* turn = wheelTurnOf(this);
  if (!turn) {
    turn = new QVariantAnimation(this);
    turn->setObjectName(QStringLiteral("wheelTurn"));
    turn->setDuration(300);
    turn->setEasingCurve(QEasingCurve::OutCubic);
    connect(turn, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& x) { applyOffset(QPointF(x.toReal(), offset_.y())); });
    connect(turn, &QVariantAnimation::finished, this, [this] {
      animating_ = false;
      pageTarget_ = -1;
      if (delegate_) delegate_->scrollViewDidEndScrollingAnimation(this);
    });
  }
  // Cut short without finished, so several quick notches give the delegate one end call, after the
  // last turn.
  turn->stop();
  pageTarget_ = to;
  animating_ = true;
  // Starts from where the content is now, so a turn that replaces another does not jump.
  turn->setStartValue(offset_.x());
  turn->setEndValue(to);
  turn->start();
  return true;
}

bool ScrollView::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::ScrollPrepare: {
      // Refusing the prepare event keeps the scroller from starting.
      if (!scrollEnabled_) {
        e->ignore();
        return true;
      }
      auto* se = static_cast<QScrollPrepareEvent*>(e);
      se->setViewportSize(size());
      se->setContentPosRange(maxRange());
      se->setContentPos(offset_);
      se->accept();
      return true;
    }
    case QEvent::Scroll: {
      auto* se = static_cast<QScrollEvent*>(e);
      // The overshoot comes apart from the position; adding it takes offset_ outside maxRange
      // during a bounce, such as position 0 and overshoot -40 giving -40.
      applyOffset(se->contentPos() + se->overshootDistance());
      return true;
    }
    default:
      return View::event(e);
  }
}
