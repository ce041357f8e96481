#include "views/TapSeriesGuard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>

namespace {
int seriesInterval() { return qMax(400, QGuiApplication::styleHints()->mouseDoubleClickInterval()); }
}  // namespace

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
  guard->restart();
  // What opened the pane may have kept the event loop busy (building the pane,
  // sending its request): the series is measured from when taps can arrive.
  // Taps queued meanwhile are of the series whatever their delay.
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
  // Ends by itself after a pause without taps.
  QTimer::singleShot(seriesInterval() + 50, this, [this] {
    if (!swallowingRelease_ && !waitingForLoop_ && sinceLastTap_.elapsed() > seriesInterval()) finish();
  });
}

void TapSeriesGuard::finish() {
  if (done_) return;
  done_ = true;
  qApp->removeEventFilter(this);
  deleteLater();
}

bool TapSeriesGuard::inArea(QObject* receiver) const {
  auto* w = qobject_cast<QWidget*>(receiver);
  return w && area_ && (w == area_ || area_->isAncestorOf(w));
}

bool TapSeriesGuard::eventFilter(QObject* watched, QEvent* event) {
  if (done_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (!inArea(watched)) return false;
      if (!waitingForLoop_ && sinceLastTap_.elapsed() > seriesInterval()) {
        finish();
        return false;
      }
      swallowingRelease_ = true;
      restart();
      return true;
    case QEvent::MouseButtonRelease:
      if (!swallowingRelease_ || !inArea(watched)) return false;
      swallowingRelease_ = false;
      restart();
      return true;
    default:
      return false;
  }
}
