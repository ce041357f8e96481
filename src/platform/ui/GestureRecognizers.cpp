/*
 * Recognizes a long press and a quick stroke by filtering the mouse events of one view. Both let
 * the press through and remember where it began. The long press then waits on a timer, while the
 * stroke is judged as a whole at the release. A release that completes either gesture is
 * swallowed, so the view does not also handle it as a click.
 */
#include "platform/ui/GestureRecognizers.h"
#include "platform/ui/TapGestureRecognizer.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QWidget>

namespace {
constexpr qreal kStill = 10;         // points a held finger may drift
constexpr qreal kSwipeDistance = 50;  // points a swipe must travel
constexpr qint64 kSwipeMs = 500;      // within this time
}  // namespace

LongPressGestureRecognizer::LongPressGestureRecognizer(Action action, QObject* parent)
    : QObject(parent), action_(std::move(action)) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    fired_ = true;
    if (action_) action_(this);
  });
}

void LongPressGestureRecognizer::attachTo(QWidget* view) { attachGestureRecognizer(this, view_, view); }

bool LongPressGestureRecognizer::eventFilter(QObject* watched, QEvent* event) {
  if (watched != view_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() != Qt::LeftButton) return false;
      pos_ = me->position();
      fired_ = false;
      // Seconds become milliseconds: 0.5 gives 500. Starting a running timer restarts it, so a new
      // press counts from zero.
      timer_.start(qRound(duration_ * 1000));
      return false;
    }
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(event);
      // Drift is measured from the press, not from the last move, as the sum of both axes: 6
      // across and 5 down make 11, which cancels the press.
      if (timer_.isActive() && (me->position() - pos_).manhattanLength() > kStill) timer_.stop();
      return false;
    }
    case QEvent::MouseButtonRelease:
      timer_.stop();
      // A release that ends a long press is the gesture's, not the view's.
      if (fired_) {
        fired_ = false;
        return true;
      }
      return false;
    default:
      return false;
  }
}

SwipeGestureRecognizer::SwipeGestureRecognizer(Direction direction, Action action, QObject* parent)
    : QObject(parent), direction_(direction), action_(std::move(action)) {}

void SwipeGestureRecognizer::attachTo(QWidget* view) { attachGestureRecognizer(this, view_, view); }

bool SwipeGestureRecognizer::eventFilter(QObject* watched, QEvent* event) {
  if (watched != view_) return false;
  if (event->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(event);
    start_ = me->position();
    startMs_ = QDateTime::currentMSecsSinceEpoch();
    tracking_ = me->button() == Qt::LeftButton;
    return false;
  }
  if (event->type() != QEvent::MouseButtonRelease || !tracking_) return false;
  tracking_ = false;
  const QPointF d = static_cast<QMouseEvent*>(event)->position() - start_;
  if (QDateTime::currentMSecsSinceEpoch() - startMs_ > kSwipeMs) return false;
  bool hit = false;
  switch (direction_) {
    // The stroke must be long enough and at least twice as long as it strays sideways: 60 right
    // and 20 down passes, as 20 < 30, but 60 right and 35 down does not.
    case Direction::Right: hit = d.x() > kSwipeDistance && qAbs(d.y()) < d.x() / 2; break;
    case Direction::Left: hit = -d.x() > kSwipeDistance && qAbs(d.y()) < -d.x() / 2; break;
    case Direction::Down: hit = d.y() > kSwipeDistance && qAbs(d.x()) < d.y() / 2; break;
    case Direction::Up: hit = -d.y() > kSwipeDistance && qAbs(d.x()) < -d.y() / 2; break;
  }
  if (hit && action_) action_(this);
  return hit;
}
