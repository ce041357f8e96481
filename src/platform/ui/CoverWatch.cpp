/*
 * Tells an owner when a widget becomes wholly hidden behind opaque views, and when it shows again.
 * The test starts from the widget's rectangle and subtracts what is painted above it, level by
 * level up to the window. While running, an event filter on the widget, its ancestors and the
 * views stacked above each of them queues a new check, which also renews the set of watched views.
 * The callback runs only when the answer changes.
 */
#include "platform/ui/CoverWatch.h"

#include <QEvent>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

namespace {

// Takes from region (in the coordinates of w's parent) what w and the opaque
// views inside it paint over.
void subtractOpaqueParts(const QWidget* w, QRegion& region) {
  if (w->isWindow() || w->isHidden()) return;
  const QRect g = w->geometry();
  if (!region.intersects(g)) return;
  if (CoverWatch::isOpaque(w)) {
    region -= g;
    return;
  }
  // A view drawn through an effect (a fade) lets what lies under it through.
  if (w->graphicsEffect()) return;
  // The region moves into w's own coordinates and is clipped to w, since children paint nothing
  // outside it.
  QRegion inside = region.translated(-g.topLeft()) & QRect(QPoint(0, 0), g.size());
  const QRegion before = inside;
  for (const QObject* child : w->children())
    if (child->isWidgetType()) subtractOpaqueParts(static_cast<const QWidget*>(child), inside);
  // Only what the children covered is taken out, moved back to the parent's coordinates. With w at
  // (100, 50) and an opaque child of 200 x 40 at its origin, that is the 200 x 40 part at (100,
  // 50).
  if (inside != before) region -= (before - inside).translated(g.topLeft());
}

bool coversEvent(QEvent::Type type) {
  switch (type) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ZOrderChange:
    case QEvent::ParentChange:
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
    // A new colour or alpha moves nothing, so a repaint is the hint that opacity may have changed.
    case QEvent::Paint:
      return true;
    default:
      return false;
  }
}

}  // namespace

CoverWatch::CoverWatch(QWidget* view, std::function<void(bool covered)> changed)
    : QObject(view), view_(view), changed_(std::move(changed)) {}

CoverWatch::~CoverWatch() { unwatch(); }

// An effect rules opacity out first, and a web view's answer is final. A View that fails its own
// test, for instance by having rounded corners, can still pass through the palette or attribute
// tests below.
bool CoverWatch::isOpaque(const QWidget* w) {
  if (w->graphicsEffect()) return false;
  if (const auto* web = qobject_cast<const WebView*>(w)) return web->isOpaque() && web->pageWidget();
  if (const auto* v = qobject_cast<const View*>(w))
    if (v->backgroundColor().alpha() == 255 && v->alpha() >= 1.0 && v->cornerRadius() <= 0) return true;
  if (w->autoFillBackground()) {
    const QBrush brush = w->palette().brush(w->backgroundRole());
    if (brush.style() == Qt::SolidPattern && brush.isOpaque()) return true;
  }
  return w->testAttribute(Qt::WA_OpaquePaintEvent);
}

bool CoverWatch::isCoveredByOpaqueViews(const QWidget* view) {
  if (!view || !view->isVisible()) return false;
  QRegion left(view->rect());
  for (const QWidget* w = view; !left.isEmpty() && !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
    const QWidget* parent = w->parentWidget();
    left.translate(w->pos());
    // Parts outside the parent cannot be seen, so a view moved wholly out of its parent also
    // counts as covered.
    left &= parent->rect();
    const QObjectList& around = parent->children();
    // Qt keeps children in stacking order, later ones on top, so only the siblings after w can
    // hide it.
    for (qsizetype i = around.indexOf(const_cast<QWidget*>(w)) + 1; i < around.size() && !left.isEmpty(); ++i)
      if (around.at(i)->isWidgetType()) subtractOpaqueParts(static_cast<const QWidget*>(around.at(i)), left);
  }
  return left.isEmpty();
}

void CoverWatch::start() {
  running_ = true;
  watchAround();
  check();
}

// A covered view is reported as uncovered on the way out, so the owner is not left in the covered
// state. A check still queued finds running_ false and does nothing.
void CoverWatch::stop() {
  running_ = false;
  unwatch();
  if (covered_) {
    covered_ = false;
    if (changed_) changed_(false);
  }
}

// Filters are changed only where the old and new sets differ; the QPointers turn null for views
// deleted in between.
void CoverWatch::watchAround() {
  // The view itself and the views around it, with what lies above each.
  QList<QPointer<QWidget>> now;
  for (QWidget* w = view_; w; w = w->parentWidget()) {
    now << w;
    if (w->isWindow() || !w->parentWidget()) break;
    const QObjectList& around = w->parentWidget()->children();
    for (qsizetype i = around.indexOf(w) + 1; i < around.size(); ++i)
      if (around.at(i)->isWidgetType()) now << static_cast<QWidget*>(around.at(i));
  }
  for (const QPointer<QWidget>& w : std::as_const(watched_))
    if (w && !now.contains(w)) w->removeEventFilter(this);
  for (const QPointer<QWidget>& w : std::as_const(now))
    if (!watched_.contains(w)) w->installEventFilter(this);
  watched_ = now;
}

void CoverWatch::unwatch() {
  for (const QPointer<QWidget>& w : std::as_const(watched_))
    if (w) w->removeEventFilter(this);
  watched_.clear();
}

bool CoverWatch::eventFilter(QObject*, QEvent* e) {
  if (running_ && coversEvent(e->type())) checkSoon();
  // The filter only observes: each event goes on to its receiver.
  return false;
}

void CoverWatch::checkSoon() {
  // Many views moving in one step (a slide) are looked at once.
  if (pending_) return;
  pending_ = true;
  QTimer::singleShot(0, this, [this] {
    pending_ = false;
    if (!running_) return;
    watchAround();
    check();
  });
}

void CoverWatch::check() {
  const bool covered = isCoveredByOpaqueViews(view_);
  if (covered == covered_) return;
  // Stored before the callback, so a handler that calls stop() finds the current state.
  covered_ = covered;
  if (changed_) changed_(covered);
}
