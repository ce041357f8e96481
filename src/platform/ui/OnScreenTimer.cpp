/*
 * Starts and stops one QTimer from a single decision in follow(). A change of the wish, a show or
 * hide of the view and the app's moves to and from the background all lead there, and each time
 * the whole condition is worked out anew, so their order does not matter.
 */
#include "platform/ui/OnScreenTimer.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "platform/AppLifecycle.h"

OnScreenTimer::OnScreenTimer(QWidget* view, int intervalMs, std::function<void()> tick, QObject* parent)
    : QObject(parent), view_(view) {
  timer_ = new QTimer(this);
  timer_->setInterval(intervalMs);
  connect(timer_, &QTimer::timeout, this, [this, tick = std::move(tick)] {
    if (tick) tick();
  });
  // A view hears that it shows or hides also when a view around it does.
  if (view) view->installEventFilter(this);
  AppLifecycle* life = AppLifecycle::shared();
  connect(life, &AppLifecycle::didEnterBackground, this, &OnScreenTimer::follow);
  connect(life, &AppLifecycle::willEnterForeground, this, &OnScreenTimer::follow);
}

OnScreenTimer::~OnScreenTimer() {
  // The view may have been destroyed first, in which case the QPointer is null.
  if (view_) view_->removeEventFilter(this);
}

void OnScreenTimer::setWanted(bool wanted) {
  wanted_ = wanted;
  follow();
}

bool OnScreenTimer::isRunning() const { return timer_->isActive(); }

bool OnScreenTimer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) follow();
  return QObject::eventFilter(watched, event);
}

void OnScreenTimer::follow() {
  const bool run = wanted_ && view_ && view_->isVisible() && !view_->window()->isMinimized() &&
                   AppLifecycle::shared()->state() == AppLifecycle::State::Active;
  // Starting a QTimer that is already active would restart its interval, so repeated show events
  // could keep putting off the tick.
  if (run == timer_->isActive()) return;
  if (run)
    timer_->start();
  else
    timer_->stop();
}
