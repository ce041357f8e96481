/*
 * Collects property changes made by the setters during a callback and plays them as one Qt
 * animation group. animateWithDelay puts a Transaction on g_open and runs the callback, in which
 * the setters reach record and append to it; runTransaction then either applies the values or
 * builds the group. With no transaction open, record writes the value through applyNow. g_active
 * names the animation entitled to write a property of a widget, and replacing, cancelling and
 * finishing work by changing that table. The slide and fade helpers are built on animate.
 */
#include "platform/ui/Animator.h"

#include <QHash>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <vector>

#include "platform/ui/View.h"

namespace {

// The widget is held by QPointer because it may be destroyed between the recording and the run;
// the change is then skipped.
struct Change {
  QPointer<QWidget> widget;
  QByteArray property;  // "geometry", "alpha", "backgroundColor"
  QVariant to;
};

struct Transaction {
  std::vector<Change> changes;
};

// A stack, innermost transaction last, so nested animate calls collect separately. The pointers
// refer to locals of animateWithDelay and are valid only until its pop_back.
std::vector<Transaction*> g_open;
// One frame of an animation at sixty frames a second.
constexpr int kFrameMs = 16;
double g_speed = 1.0;
// Counts groups, one per transaction that got one, from their start to their finished signal, the
// delay included. Changes applied without a group are not counted.
int g_running = 0;
// (widget, property) -> running animation
QHash<QPair<QObject*, QByteArray>, QPointer<QVariantAnimation>> g_active;

void applyNow(QWidget* w, const QByteArray& prop, const QVariant& v) {
  if (!w) return;
  if (prop == "geometry") {
    w->setGeometry(v.toRect());
  } else if (prop == "alpha") {
    View::setAlphaOf(w, v.toReal());
  } else if (prop == "backgroundColor") {
    if (auto* view = qobject_cast<View*>(w)) view->setBackgroundColor(v.value<QColor>());
  }
}

// A property other than geometry and alpha is read as the background colour; a widget that is not
// a View then gives an invalid QVariant.
QVariant currentValue(QWidget* w, const QByteArray& prop) {
  if (prop == "geometry") return w->geometry();
  if (prop == "alpha") return View::alphaOf(w);
  if (auto* view = qobject_cast<View*>(w)) return view->backgroundColor();
  return QVariant();
}

// Inside a transaction the value is only stored and the widget stays as it is. Outside one, the
// running animation loses its entry before the value is written, otherwise its next step would
// overwrite the value.
void record(QWidget* w, const QByteArray& prop, const QVariant& to) {
  if (!w) return;
  if (g_open.empty()) {
    auto it = g_active.find(qMakePair(static_cast<QObject*>(w), prop));
    if (it != g_active.end()) {
      if (it.value()) it.value()->stop();
      g_active.erase(it);
    }
    applyNow(w, prop, to);
    return;
  }
  g_open.back()->changes.push_back({w, prop, to});
}

void runTransaction(Transaction& t, int ms, int delayMs, QEasingCurve::Type curve, Animator::Completion completion) {
  // Both must be zero for the direct path: a change with a delay but no duration still needs the
  // group to wait for it.
  if (ms <= 0 && delayMs <= 0) {
    for (const Change& c : t.changes) {
      auto it = g_active.find(qMakePair(static_cast<QObject*>(c.widget.data()), c.property));
      if (it != g_active.end()) {
        if (it.value()) it.value()->stop();
        g_active.erase(it);
      }
      applyNow(c.widget, c.property, c.to);
    }
    // Posted rather than called, so the code after the caller's animate call runs before the
    // completion, as it does with a real animation.
    if (completion) QTimer::singleShot(0, [completion] { completion(true); });
    return;
  }
  auto* group = new QParallelAnimationGroup();
  // Shared by the handlers of the children and of the group, which run after this function has
  // returned.
  auto finishedAll = std::make_shared<bool>(true);
  for (const Change& c : t.changes) {
    QWidget* w = c.widget;
    if (!w) continue;
    const auto key = qMakePair(static_cast<QObject*>(w), c.property);
    auto* anim = new QVariantAnimation();
    anim->setStartValue(currentValue(w, c.property));
    anim->setEndValue(c.to);
    // A zero duration with a delay becomes 1 ms, so the child still has a step that carries the
    // end value.
    anim->setDuration(qMax(1, ms));
    anim->setEasingCurve(curve);
    QPointer<QWidget> guard(w);
    const QByteArray prop = c.property;
    // Only the animation that holds the property writes it: a group restarts a
    // child that was stopped on its own, so a replaced animation (or one
    // overtaken by a change without animation) is kept from writing instead.
    QObject::connect(anim, &QVariantAnimation::valueChanged, anim, [guard, prop, key, anim](const QVariant& v) {
      if (guard && g_active.value(key) == anim) applyNow(guard, prop, v);
    });
    // A replaced animation stops early: the transaction then did not finish.
    QObject::connect(anim, &QAbstractAnimation::stateChanged, anim,
                     [anim, finishedAll](QAbstractAnimation::State now, QAbstractAnimation::State) {
                       // An animation of 300 ms stopped at 120 ms clears the flag; one that ran
                       // out stands at 300 and leaves it set.
                       if (now == QAbstractAnimation::Stopped && anim->currentTime() < anim->duration())
                         *finishedAll = false;
                     });
    if (delayMs > 0) {
      // A delayed change takes the property over only when its delay ends,
      // from where the property stands then: an animation still running
      // meanwhile (a fade-in before a delayed fade-out) plays to its end.
      auto* seq = new QSequentialAnimationGroup();
      seq->addPause(delayMs);
      seq->addAnimation(anim);
      QObject::connect(seq, &QSequentialAnimationGroup::currentAnimationChanged, anim,
                       [anim, guard, prop, key](QAbstractAnimation* current) {
                         // The signal also reports the pause as current; only the switch to anim
                         // itself counts.
                         if (current != anim || !guard) return;
                         if (auto old = g_active.value(key); old && old != anim) old->stop();
                         // The start value read when the animation was built is out of date after
                         // the delay, so it is read again, once the old animation has been
                         // stopped.
                         anim->setStartValue(currentValue(guard, prop));
                         g_active.insert(key, anim);
                       });
      group->addAnimation(seq);
    } else {
      // If one transaction sets the same property twice, the second change takes the entry here.
      // The first animation still plays in the group, but its values are dropped, so the last
      // change wins.
      if (auto old = g_active.value(key)) old->stop();
      g_active.insert(key, anim);
      group->addAnimation(anim);
    }
  }
  // No change was recorded, or none of the widgets is left. The completion then does not wait for
  // the duration but comes on the next turn.
  if (group->animationCount() == 0) {
    delete group;
    if (completion) QTimer::singleShot(0, [completion] { completion(true); });
    return;
  }
  ++g_running;
  QObject::connect(group, &QAbstractAnimation::finished, group, [group, completion, finishedAll] {
    --g_running;
    // Drops entries whose animation is gone or belongs to this group, either directly or, when
    // delayed, inside a sequential group. A property taken over by a later transaction has an
    // animation of another group and keeps its entry.
    for (auto it = g_active.begin(); it != g_active.end();) {
      if (!it.value() || it.value()->group() == group ||
          (it.value()->group() && it.value()->group()->group() == group))
        it = g_active.erase(it);
      else
        ++it;
    }
    // The group is still emitting its signal here, so it may only be deleted later. The completion
    // comes last, when the table is tidy, so it can start new animations without their entries
    // being swept away.
    group->deleteLater();
    if (completion) completion(*finishedAll);
  });
  // The first step taken after the start stays below the group's end: a group of 300 ms goes to 16
  // ms, one of 10 ms to 9.
  group->start();
  // Qt moves a started animation first at a tick of its timer, a frame or two
  // later; the first step is taken at once instead, so that the frame that
  // follows the change already shows it moving. (A delayed change waits.)
  if (delayMs <= 0 && group->state() == QAbstractAnimation::Running)
    group->setCurrentTime(qMin(kFrameMs, group->duration() - 1));
}

}  // namespace

void Animator::animate(double seconds, const std::function<void()>& changes, Completion completion,
                       QEasingCurve::Type curve) {
  animateWithDelay(seconds, 0, changes, std::move(completion), curve);
}

void Animator::animateWithDelay(double seconds, double delaySeconds, const std::function<void()>& changes,
                                Completion completion, QEasingCurve::Type curve) {
  Transaction t;
  g_open.push_back(&t);
  if (changes) changes();
  // Closed before the run: applying a value can call setters again, for instance from a resize
  // handler, and these must not append to the list being walked.
  g_open.pop_back();
  // The speed factor scales duration and delay alike: 0.3 seconds become 300 ms at factor 1 and
  // 150 ms at 0.5. At factor 0 both are 0 and the changes apply directly.
  const int ms = qRound(seconds * 1000 * g_speed);
  const int delay = qRound(delaySeconds * 1000 * g_speed);
  runTransaction(t, ms, delay, curve, std::move(completion));
}

void Animator::setFrame(QWidget* w, const QRectF& f) {
  record(w, "geometry",
         QRect(qRound(f.x()), qRound(f.y()), qMax(0, qRound(f.width())), qMax(0, qRound(f.height()))));
}

void Animator::setAlpha(QWidget* w, qreal alpha) { record(w, "alpha", qBound<qreal>(0, alpha, 1)); }

void Animator::setBackgroundColor(QWidget* w, const QColor& color) {
  if (qobject_cast<View*>(w)) record(w, "backgroundColor", color);
}

void Animator::setCenter(QWidget* w, const QPointF& c) {
  if (!w) return;
  // Uses the widget's present size, not one set earlier in the same transaction. A widget 100 wide
  // centred at x 250 gets its left edge at 200.
  setFrame(w, QRectF(c.x() - w->width() / 2.0, c.y() - w->height() / 2.0, w->width(), w->height()));
}

// The frame at the time of the call is the destination. In a parent 800 wide, a view 200 wide
// starts at x 800 from the right and at x -200 from the left.
void Animator::slideIn(QWidget* w, Edge from, double seconds, Completion completion) {
  if (!w) return;
  const QRect end = w->geometry();
  QRect start = end;
  const QSize ps = w->parentWidget() ? w->parentWidget()->size() : end.size();
  switch (from) {
    case Edge::Left: start.moveLeft(-end.width()); break;
    case Edge::Right: start.moveLeft(ps.width()); break;
    case Edge::Top: start.moveTop(-end.height()); break;
    case Edge::Bottom: start.moveTop(ps.height()); break;
  }
  // Set directly and before animate, because the animation takes its start value from the geometry
  // it finds.
  w->setGeometry(start);
  w->show();
  animate(seconds, [&] { setFrame(w, end); }, std::move(completion), QEasingCurve::OutCubic);
}

// The frame stays beyond the edge after the view is hidden, so a later slideIn needs the frame set
// back first.
void Animator::slideOut(QWidget* w, Edge to, double seconds, Completion completion) {
  if (!w) return;
  QRect end = w->geometry();
  const QSize ps = w->parentWidget() ? w->parentWidget()->size() : end.size();
  switch (to) {
    case Edge::Left: end.moveLeft(-end.width()); break;
    case Edge::Right: end.moveLeft(ps.width()); break;
    case Edge::Top: end.moveTop(-end.height()); break;
    case Edge::Bottom: end.moveTop(ps.height()); break;
  }
  QPointer<QWidget> guard(w);
  animate(seconds, [&] { setFrame(w, end); },
          [guard, completion](bool f) {
            if (guard) guard->hide();
            if (completion) completion(f);
          },
          QEasingCurve::InCubic);
}

void Animator::fadeIn(QWidget* w, double seconds, Completion completion) {
  if (!w) return;
  // Made transparent before it is shown, so that it does not appear at its old alpha first.
  View::setAlphaOf(w, 0);
  w->show();
  animate(seconds, [&] { setAlpha(w, 1); }, std::move(completion));
}

void Animator::fadeOut(QWidget* w, double seconds, Completion completion) {
  if (!w) return;
  QPointer<QWidget> guard(w);
  animate(seconds, [&] { setAlpha(w, 0); },
          [guard, completion](bool f) {
            if (guard) {
              // Hidden first, then made opaque again; the other way round it could flash up at
              // full alpha.
              guard->hide();
              View::setAlphaOf(guard, 1);
            }
            if (completion) completion(f);
          });
}

void Animator::cancelAnimations(QWidget* w) {
  for (auto it = g_active.begin(); it != g_active.end();) {
    if (it.key().first == w) {
      if (it.value()) it.value()->stop();
      // Without its entry the animation can no longer write, even if its group starts it again.
      it = g_active.erase(it);
    } else {
      ++it;
    }
  }
}

bool Animator::isAnimating(QWidget* w) {
  for (auto it = g_active.cbegin(); it != g_active.cend(); ++it)
    if (it.key().first == w && it.value() && it.value()->state() == QAbstractAnimation::Running) return true;
  return false;
}

int Animator::runningCount() { return g_running; }
// Read when a transaction is closed, so animations already running keep their duration. Negative
// factors count as 0.
void Animator::setSpeedFactor(double f) { g_speed = qMax(0.0, f); }
double Animator::speedFactor() { return g_speed; }
