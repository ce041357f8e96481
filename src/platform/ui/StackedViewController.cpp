/*
 * Keeps a root view and a list of panes over it, sliding panes in and out at the right. Pushing
 * appends to panes_; every pop goes through removeTop, which shortens the list at once and leaves
 * detaching the view and releasing the pane to a callback that runs when the slide ends. The
 * entries are QPointers, so a pane destroyed elsewhere leaves a null entry, which the accessors
 * skip and removeTop discards.
 */
#include "platform/ui/StackedViewController.h"

#include "platform/ui/Animator.h"
#include "platform/ui/View.h"

StackedViewController::StackedViewController(ViewController* root, QObject* parent)
    : ViewController(parent), root_(root) {
  if (root) addChildViewController(root);
}

void StackedViewController::loadView() {
  auto* v = new View();
  v->setGeometry(frame_);
  setView(v);
  if (root_) {
    QWidget* rv = root_->view();
    rv->setParent(v);
    rv->move(0, 0);
    // A root view that already has a width keeps its own size.
    if (rv->width() == 0) rv->resize(frame_.size());
    rv->show();
  }
}

void StackedViewController::setFrame(const QRect& frame) {
  frame_ = frame;
  // Before the view is loaded the frame is only stored, and loadView applies it.
  if (isViewLoaded()) view()->setGeometry(frame);
}

QList<ViewController*> StackedViewController::viewControllers() const {
  QList<ViewController*> out;
  for (const auto& p : panes_)
    if (p) out << p;
  return out;
}

ViewController* StackedViewController::topViewController() const {
  for (int i = panes_.size() - 1; i >= 0; --i)
    if (panes_[i]) return panes_[i];
  return root_;
}

int StackedViewController::paneCount() const { return int(viewControllers().size()) + (root_ ? 1 : 0); }

QRect StackedViewController::frameForPane(ViewController* vc) const {
  QWidget* host = const_cast<StackedViewController*>(this)->view();
  QWidget* v = vc->view();
  // A pane without a width fills the host up to the inset. With a host of 1024 and an inset of 70
  // it gets 954 at x 70, while a pane 500 wide stands at x 524.
  const int w = v->width() > 0 ? qMin(v->width(), host->width()) : host->width() - leftInset_;
  const int h = v->height() > 0 ? v->height() : host->height();
  const int x = qMax(leftInset_, host->width() - w);
  return QRect(x, 0, w, h);
}

void StackedViewController::pushViewController(ViewController* vc, ViewController* from, bool animated) {
  // A pane can be on the stack only once, and the root is never pushed.
  if (!vc || vc == root_ || panes_.contains(QPointer<ViewController>(vc))) return;
  if (from) {
    // Panes above the given one go first (without animation).
    const int idx = from == root_ ? -1 : int(panes_.indexOf(QPointer<ViewController>(from)));
    // For the root idx is -1, so all panes go. A pane not on the stack gives -1 as well, hence
    // this test, which then leaves the stack alone. With three panes and the lowest given, idx is
    // 0 and the upper two are removed.
    if (from == root_ || idx >= 0)
      while (panes_.size() > idx + 1) removeTop(false);
  }
  QWidget* host = view();
  if (delegate_) delegate_->stackedViewWillInsertViewController(this, vc);
  addChildViewController(vc);
  panes_.append(vc);
  QWidget* v = vc->view();
  const QRect end = frameForPane(vc);
  v->setParent(host);
  v->setGeometry(end);
  v->raise();
  // Kept for the callback, so that the end call matches the begin call even if the stack's own
  // state changes during the slide.
  const bool onScreen = isAppearing();
  if (onScreen) vc->beginAppearanceTransition(true, animated);
  QPointer<ViewController> guard(vc);
  auto done = [guard, onScreen](bool) {
    if (guard && onScreen) guard->endAppearanceTransition();
  };
  if (animated) {
    // Starts just past the host's right edge.
    v->move(host->width(), end.y());
    v->show();
    Animator::animate(0.3, [&] { Animator::setFrame(v, end); }, done, QEasingCurve::OutCubic);
  } else {
    v->show();
    done(true);
  }
}

void StackedViewController::removeTop(bool animated) {
  if (panes_.isEmpty()) return;
  QPointer<ViewController> top = panes_.last();
  if (!top) {
    panes_.removeLast();
    return;
  }
  if (delegate_) delegate_->stackedViewWillRemoveViewController(this, top);
  // Removed before the slide starts, so the loops that call this come to an end and paneCount() is
  // right at once.
  panes_.removeLast();
  const bool onScreen = top->isAppearing();
  if (onScreen) top->beginAppearanceTransition(false, animated);
  QPointer<StackedViewController> self(this);
  // Holds the stack and the pane by QPointer, as either may be destroyed before the slide ends.
  auto done = [self, top, onScreen](bool) {
    if (!top) return;
    if (onScreen) top->endAppearanceTransition();
    if (top->isViewLoaded()) {
      top->view()->hide();
      top->view()->setParent(nullptr);
    }
    top->removeFromParentViewController();
    if (self && self->delegate_) self->delegate_->stackedViewDidRemoveViewController(self, top);
    // A pane with another QObject parent is left to that parent. Deletion waits for the event
    // loop, so code still running with the pane can finish.
    if (top->parent() == self.data()) top->deleteLater();
  };
  if (animated && top->isViewLoaded()) {
    QWidget* v = top->view();
    QRect end = v->geometry();
    end.moveLeft(view()->width());
    Animator::animate(0.3, [&] { Animator::setFrame(v, end); }, done, QEasingCurve::InCubic);
  } else {
    done(true);
  }
}

void StackedViewController::popViewControllerAnimated(bool animated) { removeTop(animated); }

// When animated, the panes slide out together, since the loop does not wait for one slide before
// starting the next.
void StackedViewController::popToRootViewControllerAnimated(bool animated) {
  while (!panes_.isEmpty()) removeTop(animated);
}

void StackedViewController::popToViewController(ViewController* vc, bool animated) {
  // The root maps to -1, which removes every pane; a controller that is not on the stack returns
  // below without removing anything.
  const int idx = vc == root_ ? -1 : int(panes_.indexOf(QPointer<ViewController>(vc)));
  if (vc != root_ && idx < 0) return;
  while (panes_.size() > idx + 1) removeTop(animated);
}
