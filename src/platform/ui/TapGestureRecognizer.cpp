/*
 * Recognises taps by filtering a view's mouse events: a left press starts tracking, too much
 * movement ends it, and a release counts one tap. Once enough taps follow quickly, fire() emits
 * the signal and then runs the action.
 */
#include "platform/ui/TapGestureRecognizer.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QWidget>

namespace {
constexpr qreal kSlop = 12;        // points a finger may move and still tap
constexpr qint64 kMultiTapMs = 350;
}  // namespace

TapGestureRecognizer::TapGestureRecognizer(Action action, QObject* parent)
    : QObject(parent), action_(std::move(action)) {}

void attachGestureRecognizer(QObject* recognizer, QPointer<QWidget>& current, QWidget* view) {
  if (current) current->removeEventFilter(recognizer);
  current = view;
  if (!view) return;
  // The view becomes the parent and so deletes the recogniser with itself.
  recognizer->setParent(view);
  view->installEventFilter(recognizer);
  view->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void TapGestureRecognizer::attachTo(QWidget* view) { attachGestureRecognizer(this, view_, view); }

void TapGestureRecognizer::fire() {
  emit recognized();
  if (action_) action_(this);
}

bool TapGestureRecognizer::eventFilter(QObject* watched, QEvent* event) {
  if (watched != view_ || !enabled_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() != Qt::LeftButton) return false;
      if (shouldReceive_ && !shouldReceive_(this)) return false;
      tracking_ = true;
      pressPos_ = me->position();
      // Taking the press keeps it from the view's own handler.
      return true;
    }
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(event);
      // The distance is the sum of both axes: 8 across and 5 down make 13 and cancel the tap, even
      // if the finger returns.
      if (tracking_ && (me->position() - pressPos_).manhattanLength() > kSlop) tracking_ = false;
      return false;
    }
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (!tracking_ || me->button() != Qt::LeftButton) return false;
      tracking_ = false;
      if ((me->position() - pressPos_).manhattanLength() > kSlop) return true;
      location_ = me->position();
      const qint64 now = QDateTime::currentMSecsSinceEpoch();
      // With two taps required, releases 200 ms apart count 1, then 2 and fire; 400 ms apart, the
      // second counts as 1 again.
      tapCount_ = (now - lastTapMs_ <= kMultiTapMs) ? tapCount_ + 1 : 1;
      lastTapMs_ = now;
      if (tapCount_ >= tapsRequired_) {
        // Starting over keeps a third quick tap from firing a double tap again.
        tapCount_ = 0;
        fire();
      }
      return true;
    }
    default:
      return false;
  }
}

void addGestureRecognizer(QWidget* view, TapGestureRecognizer* recognizer) {
  if (view && recognizer) recognizer->attachTo(view);
}
