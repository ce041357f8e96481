/*
 * Turns window events and the application's quit into signals sent only when the state changes.
 * watch hooks up both sources, and eventFilter translates window events into enterBackground and
 * enterForeground. Repeated events are dropped by the checks on state_, and nothing leaves
 * Terminated.
 */
#include "platform/AppLifecycle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "platform/Log.h"

AppLifecycle* AppLifecycle::shared() {
  static AppLifecycle* instance = new AppLifecycle();
  return instance;
}

void AppLifecycle::watch(QWidget* window) {
  if (window_) window_->removeEventFilter(this);
  window_ = window;
  if (window) window->installEventFilter(this);
  static bool quitHooked = false;
  // If no application object exists yet, the hook is left to a later call of watch; once made, it
  // is not repeated.
  if (!quitHooked && QCoreApplication::instance()) {
    quitHooked = true;
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { terminate(); });
  }
}

bool AppLifecycle::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    switch (event->type()) {
      case QEvent::WindowStateChange:
        if (window_->windowState() & Qt::WindowMinimized) enterBackground();
        else enterForeground();
        break;
      case QEvent::Hide:
        // A hide by the program itself counts at once; one from the window system counts only if
        // the window is minimised.
        if (!event->spontaneous() || window_->isMinimized()) enterBackground();
        break;
      case QEvent::Show:
        enterForeground();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

int AppLifecycle::beginBackgroundTask() {
  ++tasks_;
  return nextTask_++;
}

void AppLifecycle::endBackgroundTask(int id) {
  if (id > 0 && tasks_ > 0) --tasks_;
}

void AppLifecycle::enterBackground() {
  if (state_ != State::Active) return;
  // Set before the signal, so slots that ask for state() see the new one.
  state_ = State::Background;
  qCInfo(lcPlatform) << "entering the background";
  emit didEnterBackground();
}

void AppLifecycle::enterForeground() {
  if (state_ != State::Background) return;
  state_ = State::Active;
  qCInfo(lcPlatform) << "returning to the foreground";
  emit willEnterForeground();
}

void AppLifecycle::terminate() {
  if (state_ == State::Terminated) return;
  state_ = State::Terminated;
  qCInfo(lcPlatform) << "terminating";
  emit willTerminate();
}
