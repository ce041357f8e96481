#include "views/TapSeriesGuard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>

namespace {
int seriesInterval() { return qMax(400, QGuiApplication::styleHints()->mouseDoubleClickInterval()); }

bool isTap(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
         type == QEvent::MouseButtonRelease;
}

// Time stamps of the last press and of the last press or release the
// application was given. The window gets each tap first, with the stamp the
// window system gave it; a scroll view may hold a press back and hand its
// widgets a copy without a stamp later. Zero while unknown.
quint64 lastPressStamp = 0;
quint64 lastTapStamp = 0;

void noteTap(const QEvent* event) {
  const quint64 stamp = static_cast<const QInputEvent*>(event)->timestamp();
  if (!stamp) return;
  lastTapStamp = stamp;
  if (event->type() != QEvent::MouseButtonRelease) lastPressStamp = stamp;
}

// Watches every tap from the application's start, after any guard had its say.
class TapClock : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (isTap(event->type())) noteTap(event);
    return false;
  }
};

void startTapClock() {
  auto* clock = new TapClock;
  clock->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(clock);
}
}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startTapClock)

TapSeriesGuard::TapSeriesGuard(QWidget* area) : QObject(area), area_(area) {
  setObjectName(QStringLiteral("TapSeriesGuard"));
  qApp->installEventFilter(this);
}

void TapSeriesGuard::cover(QWidget* area) {
  if (!area || !qApp) return;
  TapSeriesGuard* guard = nullptr;
  for (auto* g : area->findChildren<TapSeriesGuard*>(QString(), Qt::FindDirectChildrenOnly))
    if (!g->done_) guard = g;
  if (!guard) guard = new TapSeriesGuard(area);
  guard->lastOfSeries_ = lastTapStamp;  // the opening tap
  guard->restart();
  // What opened the pane may keep the event loop busy (building the pane,
  // sending its request); the guard stays at least until the loop is free.
  guard->waitingForLoop_ = true;
  QTimer::singleShot(0, guard, [guard] {
    guard->waitingForLoop_ = false;
    guard->restart();
  });
}

bool TapSeriesGuard::isGuarding(const QWidget* area) {
  if (!area) return false;
  for (auto* g : area->findChildren<TapSeriesGuard*>(QString(), Qt::FindDirectChildrenOnly))
    if (!g->done_) return true;
  return false;
}

void TapSeriesGuard::restart() {
  sinceLastTap_.restart();
  quietFor_.restart();
  if (!ticker_.isActive()) {
    sinceTick_.start();
    ticker_.start(kTickMs, this);
  }
}

void TapSeriesGuard::timerEvent(QTimerEvent* event) {
  if (event->timerId() != ticker_.timerId()) return QObject::timerEvent(event);
  // Ends by itself after a pause without taps. A tick that comes late found
  // the loop busy, and taps made meanwhile may still wait to be delivered;
  // while a finger is down, a scroll view may be holding its press back:
  // either way the pause starts again. A release that never came (the finger
  // is up) keeps it no longer, and a finger resting on the screen keeps it
  // for a few seconds at most.
  const bool fingerDown = QGuiApplication::mouseButtons() != Qt::NoButton;
  if (sinceTick_.restart() > 2 * kTickMs || fingerDown) quietFor_.restart();
  const bool quiet = quietFor_.elapsed() > seriesInterval();
  if ((!waitingForLoop_ && quiet) || sinceLastTap_.elapsed() > 10 * seriesInterval()) finish();
}

void TapSeriesGuard::finish() {
  if (done_) return;
  done_ = true;
  ticker_.stop();
  qApp->removeEventFilter(this);
  deleteLater();
}

bool TapSeriesGuard::inArea(QObject* receiver) const {
  auto* w = qobject_cast<QWidget*>(receiver);
  return w && area_ && (w == area_ || area_->isAncestorOf(w));
}

bool TapSeriesGuard::pressFollowsWithinInterval(const QEvent* press) const {
  // Stamps are milliseconds of the window system's clock, which wraps at
  // 32 bits on X. A press handed on without a stamp is the one the window got
  // last, if that came after the series' last tap. Without stamps to compare,
  // the delivery times decide: taps that came while the loop was still busy
  // with the opening tap belong to the series.
  const quint32 gap = quint32(lastPressStamp) - quint32(lastOfSeries_);
  const bool stamped = static_cast<const QInputEvent*>(press)->timestamp() != 0;
  if (lastPressStamp && lastOfSeries_ && gap < (1u << 31) && (stamped || gap > 0))
    return gap <= quint32(seriesInterval());
  return waitingForLoop_ || sinceLastTap_.elapsed() <= seriesInterval();
}

bool TapSeriesGuard::eventFilter(QObject* watched, QEvent* event) {
  if (done_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (!inArea(watched)) return false;
      noteTap(event);
      if (!pressFollowsWithinInterval(event)) {
        finish();
        return false;
      }
      lastOfSeries_ = lastTapStamp;
      swallowingRelease_ = true;
      restart();
      return true;
    case QEvent::MouseButtonRelease:
      if (!swallowingRelease_ || !inArea(watched)) return false;
      noteTap(event);
      lastOfSeries_ = lastTapStamp;
      swallowingRelease_ = false;
      restart();
      return true;
    default:
      return false;
  }
}
