/*
 * Keeps a stack of view controllers and shows the top one's view below a title bar. Push, pop and
 * setViewControllers change the stack first and then, if the view is loaded, hand the old and new
 * top to transition, which swaps the views, updates the bar and reports appearance. Before the
 * view is loaded they change only the controllers, and loadView later shows whichever is on top.
 * The bar reports a back tap by a signal, which the controller answers with an animated pop. The
 * stack holds QPointers, so a controller deleted elsewhere turns null in it and is skipped by the
 * getters.
 */
#include "platform/ui/NavigationController.h"

#include <QPainter>

#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/Window.h"

namespace {
// Made at the first call rather than before main, since a QPixmap needs a QGuiApplication. Each
// bar copies it when constructed, so setting a new default leaves existing bars as they are.
QPixmap& defaultBarImage() {
  static QPixmap pm;
  return pm;
}
}  // namespace

NavigationBar::NavigationBar(QWidget* parent) : View(parent), bg_(defaultBarImage()) {
  setBackgroundColor(UIColor::rgb255(94, 216, 219));
  title_ = new Label(this);
  title_->setFont(UIFont::boldSystemFont(20));
  title_->setTextColor(QColor(255, 255, 255));
  title_->setTextAlignment(Qt::AlignHCenter);
  back_ = new Button(this);
  back_->setImageNamed(QStringLiteral("navigation_back"));
  back_->addTarget(this, [this](Button*) { emit backTapped(); });
  EscapeKey::tapsButton(back_);
  back_->hide();
}

void NavigationBar::setDefaultBackgroundImage(const QPixmap& pm) { defaultBarImage() = pm; }

void NavigationBar::setBackgroundImage(const QPixmap& pm) {
  bg_ = pm;
  update();
}

void NavigationBar::showItem(const NavigationItem& item, bool canGoBack) {
  // Hides the previous item's views only while they are still children of this bar; one that has
  // since been moved to another parent is left alone.
  for (QWidget* w : {left_.data(), right_.data(), titleView_.data()})
    if (w && w->parentWidget() == this) w->hide();
  left_ = item.leftBarButtonItem;
  right_ = item.rightBarButtonItem;
  titleView_ = item.titleView;
  const int w = width() > 0 ? width() : Window::kWidth;
  title_->setFrame(QRectF(w / 2.0 - 200, 0, 400, kHeight));
  title_->setText(item.title);
  title_->setVisible(!titleView_);
  if (titleView_) {
    // Changing a widget's parent hides it, and the loop above may have hidden this same view, so
    // show() is needed after placing it. The same holds for the left and right items.
    titleView_->setParent(this);
    titleView_->move((w - titleView_->width()) / 2, (kHeight - titleView_->height()) / 2);
    titleView_->show();
  }
  back_->setFrame(QRectF(4, 0, 44, kHeight));
  // A left item takes the place of the back button, even when there is something to go back to.
  back_->setVisible(canGoBack && !left_ && !item.hidesBackButton);
  if (left_) {
    left_->setParent(this);
    left_->move(8, (kHeight - left_->height()) / 2);
    left_->show();
  }
  if (right_) {
    right_->setParent(this);
    right_->move(w - right_->width() - 8, (kHeight - right_->height()) / 2);
    right_->show();
  }
}

void NavigationBar::paintEvent(QPaintEvent* e) {
  // The app's bar picture, when its catalogue has one, drawn when the bar is
  // first painted (most bars are hidden).
  if (bg_.isNull() && UIImage::exists(QStringLiteral("navigationBar_bg")))
    bg_ = UIImage::named(QStringLiteral("navigationBar_bg"));
  if (bg_.isNull()) {
    View::paintEvent(e);
    return;
  }
  QPainter p(this);
  p.drawPixmap(QRectF(rect()), bg_, QRectF(QPointF(0, 0), bg_.size()));
}

NavigationController::NavigationController(ViewController* root, QObject* parent) : ViewController(parent) {
  if (root) setViewControllers({root});
}

void NavigationController::loadView() {
  auto* v = new View();
  v->setBackgroundColor(QColor(255, 255, 255));
  v->resize(Window::kWidth, Window::kHeight);
  // The view must be set before contentRect() is used below, as that takes its size from view().
  setView(v);
  bar_ = new NavigationBar(v);
  bar_->setGeometry(0, 0, v->width(), NavigationBar::kHeight);
  bar_->setVisible(!barHidden_);
  connect(bar_, &NavigationBar::backTapped, this, [this] { popViewControllerAnimated(true); });
  if (ViewController* top = topViewController()) {
    QWidget* tv = top->view();
    tv->setParent(v);
    tv->setGeometry(contentRect());
    tv->show();
    bar_->showItem(top->navigationItem(), stack_.size() > 1);
  }
}

NavigationBar* NavigationController::navigationBar() {
  // Called for its effect: bar_ is null until loadView has run.
  view();
  return bar_;
}

QRect NavigationController::contentRect() const {
  QWidget* v = const_cast<NavigationController*>(this)->view();
  // With the bar shown, a view of 1024 by 768 leaves a rectangle at y 44 that is 724 high.
  return barHidden_ ? v->rect() : QRect(0, NavigationBar::kHeight, v->width(), v->height() - NavigationBar::kHeight);
}

QList<ViewController*> NavigationController::viewControllers() const {
  QList<ViewController*> out;
  for (const auto& p : stack_)
    if (p) out << p;
  return out;
}

ViewController* NavigationController::topViewController() const {
  for (int i = stack_.size() - 1; i >= 0; --i)
    if (stack_[i]) return stack_[i];
  return nullptr;
}

ViewController* NavigationController::visibleViewController() const {
  ViewController* top = topViewController();
  ViewController* p = presentedViewController();
  return p ? p : top;
}

// The second argument is ignored, so the change is immediate. Only the top view is resized here;
// the others get their rectangle from transition when they come back to the top.
void NavigationController::setNavigationBarHidden(bool hidden, bool) {
  barHidden_ = hidden;
  if (!isViewLoaded()) return;
  bar_->setVisible(!hidden);
  if (ViewController* top = topViewController()) top->view()->setGeometry(contentRect());
}

void NavigationController::pushViewController(ViewController* vc, bool animated) {
  if (!vc || stack_.contains(QPointer<ViewController>(vc))) return;
  // Read before the append, after which the top would already be vc.
  ViewController* from = topViewController();
  stack_.append(vc);
  addChildViewController(vc);
  if (!isViewLoaded()) return;
  transition(from, vc, true, animated, {});
}

ViewController* NavigationController::popViewControllerAnimated(bool animated) {
  if (stack_.size() <= 1) return nullptr;
  ViewController* top = topViewController();
  stack_.removeLast();
  if (isViewLoaded()) transition(top, topViewController(), false, animated, {top});
  return top;
}

void NavigationController::popToRootViewControllerAnimated(bool animated) {
  if (stack_.size() <= 1) return;
  popToViewController(stack_.first(), animated);
}

void NavigationController::popToViewController(ViewController* vc, bool animated) {
  const int idx = stack_.indexOf(QPointer<ViewController>(vc));
  // Nothing happens for a controller that is not in the stack or is already its last entry.
  if (idx < 0 || idx == stack_.size() - 1) return;
  ViewController* top = topViewController();
  QList<ViewController*> removed;
  // Popping A, B, C, D to B collects D and C, but only D, the old top, slides out; C is just
  // released at the end.
  while (stack_.size() > idx + 1) {
    if (stack_.last()) removed << stack_.last();
    stack_.removeLast();
  }
  if (isViewLoaded()) transition(top, vc, false, animated, removed);
}

void NavigationController::setViewControllers(const QList<ViewController*>& vcs, bool animated) {
  ViewController* from = topViewController();
  QList<ViewController*> removed;
  // Controllers that are also in the new list stay: going from A, B, C to A, D removes B and C and
  // slides D in over C.
  for (const auto& p : stack_)
    if (p && !vcs.contains(p.data())) removed << p;
  stack_.clear();
  for (ViewController* v : vcs) {
    stack_.append(v);
    addChildViewController(v);
  }
  ViewController* to = topViewController();
  if (!isViewLoaded()) {
    for (ViewController* r : removed) {
      r->removeFromParentViewController();
      if (r->parent() == this) r->deleteLater();
    }
    return;
  }
  // The top stays, so there is nothing to animate and the removed controllers are released here
  // instead of in transition.
  if (from == to) {
    for (ViewController* r : removed) {
      r->removeFromParentViewController();
      if (r->parent() == this) r->deleteLater();
    }
    return;
  }
  transition(from, to, true, animated, removed);
}

void NavigationController::transition(ViewController* from, ViewController* to, bool push, bool animated,
                                      QList<ViewController*> removed) {
  QWidget* host = view();
  // Read once and kept for done, so that each begin of an appearance change gets its matching end
  // even if the state changes during the animation.
  const bool onScreen = isAppearing();
  QWidget* toView = to ? to->view() : nullptr;
  if (toView) {
    toView->setParent(host);
    toView->setGeometry(contentRect());
  }
  if (onScreen) {
    if (from) from->beginAppearanceTransition(false, animated);
    if (to) to->beginAppearanceTransition(true, animated);
  }
  if (bar_) {
    bar_->raise();
    if (to) bar_->showItem(to->navigationItem(), stack_.size() > 1);
  }
  // done may run only when the animation ends, and by then any of these objects may have been
  // deleted, so it holds guarded pointers.
  QPointer<NavigationController> self(this);
  QPointer<ViewController> fromG(from), toG(to);
  QList<QPointer<ViewController>> removedG;
  for (ViewController* r : removed) removedG << r;
  auto done = [self, fromG, toG, removedG, onScreen](bool) {
    if (fromG && fromG != toG && fromG->isViewLoaded()) fromG->view()->hide();
    if (onScreen) {
      if (fromG) fromG->endAppearanceTransition();
      if (toG) toG->endAppearanceTransition();
    }
    for (const auto& r : removedG) {
      if (!r) continue;
      r->removeFromParentViewController();
      // Only controllers owned by this one are deleted; others are just detached. deleteLater
      // waits for the event loop, so the pointer that popViewControllerAnimated returns is still
      // alive when an unanimated pop returns.
      if (self && r->parent() == self.data()) r->deleteLater();
    }
  };
  if (!toView) {
    done(true);
    return;
  }
  toView->show();
  if (!animated || !from || !from->isViewLoaded()) {
    toView->raise();
    if (bar_) bar_->raise();
    done(true);
    return;
  }
  const QRect c = contentRect();
  QWidget* fromView = from->view();
  if (push) {
    toView->raise();
    // The new view starts one full width to the right, while the old one moves left by a third,
    // for a width of 1024 by 341 pixels.
    toView->setGeometry(c.translated(c.width(), 0));
    Animator::animate(0.3, [&] {
      Animator::setFrame(toView, c);
      Animator::setFrame(fromView, c.translated(-c.width() / 3, 0));
    }, [done, fromView = QPointer<QWidget>(fromView), c](bool f) {
      // The old view is put back in its place, so it is not left shifted when it is shown again.
      if (fromView) fromView->setGeometry(c);
      done(f);
    }, QEasingCurve::OutCubic);
  } else {
    // In a pop the leaving view must lie on top, as it slides away to the right and uncovers the
    // one below.
    fromView->raise();
    toView->setGeometry(c.translated(-c.width() / 3, 0));
    Animator::animate(0.3, [&] {
      Animator::setFrame(toView, c);
      Animator::setFrame(fromView, c.translated(c.width(), 0));
    }, [done, fromView = QPointer<QWidget>(fromView), c](bool f) {
      if (fromView) fromView->setGeometry(c);
      done(f);
    }, QEasingCurve::OutCubic);
  }
  // The raise calls above put a content view over the bar, so the bar is brought to the front
  // again.
  if (bar_) bar_->raise();
}
