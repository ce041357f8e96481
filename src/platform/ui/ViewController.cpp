#include "platform/ui/ViewController.h"

#include <QWidget>

#include "platform/ui/Animator.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/MemoryUse.h"

ViewController::ViewController(QObject* parent) : QObject(parent) {}

ViewController::~ViewController() {
  if (presented_ && presented_->parent() == this) presented_->setParent(nullptr);
  // The title bar items belong to the controller; a navigation bar only shows
  // them, so they go with it (items placed in a view of their own stay there).
  for (QPointer<QWidget>* item :
       {&navigationItem_.titleView, &navigationItem_.leftBarButtonItem, &navigationItem_.rightBarButtonItem}) {
    QWidget* w = item->data();
    if (w && (!w->parentWidget() || qobject_cast<NavigationBar*>(w->parentWidget()))) delete w;
  }
  if (view_) delete view_.data();
  // Pictures only this screen showed are let go.
  UIImage::trimUnusedSoon();
  ImageLoader::trimUnusedSoon();
}

QWidget* ViewController::view() {
  if (!view_ && !loading_) {
    loading_ = true;
    loadView();
    if (!view_) setView(new View());
    loading_ = false;
    viewDidLoad();
  }
  return view_;
}

void ViewController::loadView() {
  auto* v = new View();
  v->setBackgroundColor(QColor(255, 255, 255));
  v->resize(Window::kWidth, Window::kHeight);
  setView(v);
}

void ViewController::setView(QWidget* v) {
  if (view_ == v) return;
  if (view_) delete view_.data();
  view_ = v;
}

void ViewController::setTitle(const QString& t) { navigationItem_.title = t; }

QList<ViewController*> ViewController::childViewControllers() const {
  QList<ViewController*> out;
  for (const auto& c : children_)
    if (c) out << c;
  return out;
}

void ViewController::addChildViewController(ViewController* child) {
  if (!child || child == this) return;
  if (child->parent_ == this) return;
  child->removeFromParentViewController();
  child->willMoveToParentViewController(this);
  child->parent_ = this;
  children_.append(child);
  if (!child->parent()) child->setParent(this);
  child->didMoveToParentViewController(this);
}

void ViewController::removeFromParentViewController() {
  if (!parent_) return;
  willMoveToParentViewController(nullptr);
  parent_->children_.removeAll(QPointer<ViewController>(this));
  parent_ = nullptr;
  didMoveToParentViewController(nullptr);
}

NavigationController* ViewController::navigationController() const {
  for (ViewController* p = parent_; p; p = p->parent_)
    if (auto* nav = qobject_cast<NavigationController*>(p)) return nav;
  if (presenting_) return nullptr;
  return nullptr;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  if (appearing) {
    if (appearState_ == AppearState::Appearing || appearState_ == AppearState::Appeared) return;
    view();
    appearState_ = AppearState::Appearing;
    viewWillAppear(animated);
  } else {
    if (appearState_ == AppearState::Disappearing || appearState_ == AppearState::Disappeared) return;
    appearState_ = AppearState::Disappearing;
    viewWillDisappear(animated);
  }
  // Children whose views lie inside this view appear with it when they are
  // shown, and every child that is on screen disappears with it (also one
  // whose view was hidden meanwhile).
  for (ViewController* c : childViewControllers()) {
    if (!c->isViewLoaded() || !view_ || !view_->isAncestorOf(c->view_)) continue;
    if (appearing ? !c->view_->isHidden() : c->isAppearing()) c->beginAppearanceTransition(appearing, animated);
  }
}

void ViewController::endAppearanceTransition() {
  if (appearState_ == AppearState::Appearing) {
    appearState_ = AppearState::Appeared;
    viewDidAppear(false);
  } else if (appearState_ == AppearState::Disappearing) {
    appearState_ = AppearState::Disappeared;
    viewDidDisappear(false);
    // What the screen drew and held can go back to the system.
    MemoryUse::giveBackWhenAtRest();
  } else {
    return;
  }
  for (ViewController* c : childViewControllers()) c->endAppearanceTransition();
}

void ViewController::presentViewController(ViewController* vc, bool animated, std::function<void()> completion) {
  if (!vc || vc == this) return;
  if (presented_) {
    // Like the tablet: a controller presents one controller at a time; the
    // presented one presents the next.
    presented_->presentViewController(vc, animated, std::move(completion));
    return;
  }
  QWidget* host = Window::hostFor(view());
  if (!host) return;
  presented_ = vc;
  vc->presenting_ = this;
  if (!vc->parent()) vc->setParent(this);
  QWidget* v = vc->view();
  v->setParent(host);
  v->setGeometry(host->rect());
  // What lies under a presented controller is out of Escape's reach; the
  // controller may say what Escape does to it.
  EscapeKey::setBarrier(v);
  // On top before it is told it appears: what it shows over the window as it
  // appears (an alert) lies above it, as alerts lie above every screen.
  v->raise();
  const bool fade = animated && vc->transition_ != TransitionStyle::None;
  vc->beginAppearanceTransition(true, fade);
  const bool coversPresenter = vc->presentation_ == PresentationStyle::FullScreen;
  if (coversPresenter) beginAppearanceTransition(false, fade);
  QPointer<ViewController> self(this);
  QPointer<ViewController> guard(vc);
  auto done = [self, guard, coversPresenter, completion](bool) {
    if (guard) guard->endAppearanceTransition();
    if (self && coversPresenter) {
      self->endAppearanceTransition();
    }
    if (completion) completion();
  };
  if (!fade) {
    v->show();
    View::setAlphaOf(v, 1);
    done(true);
    return;
  }
  if (vc->transition_ == TransitionStyle::CrossDissolve) {
    Animator::fadeIn(v, 0.3, done);
  } else {
    v->show();
    Animator::slideIn(v, Animator::Edge::Bottom, 0.3, done);
  }
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
  ViewController* target = presented_ ? presented_.data() : this;
  ViewController* presenter = target->presenting_;
  if (!presenter) {
    if (completion) completion();
    return;
  }
  // Whatever the presented controller presents goes with it.
  if (target->presented_) target->presented_->dismissViewControllerAnimated(false);
  QWidget* v = target->view_;
  const bool fade = animated && target->transition_ != TransitionStyle::None;
  const bool coveredPresenter = target->presentation_ == PresentationStyle::FullScreen;
  target->beginAppearanceTransition(false, fade);
  if (coveredPresenter) presenter->beginAppearanceTransition(true, fade);
  presenter->presented_ = nullptr;
  target->presenting_ = nullptr;
  QPointer<ViewController> guard(target);
  QPointer<ViewController> pguard(presenter);
  auto done = [guard, pguard, coveredPresenter, completion](bool) {
    if (guard) {
      guard->endAppearanceTransition();
      if (guard->view_) {
        guard->view_->hide();
        View::setAlphaOf(guard->view_, 1);
        guard->view_->setParent(nullptr);
      }
      if (guard->parent() == pguard.data()) guard->deleteLater();
    }
    if (pguard && coveredPresenter) pguard->endAppearanceTransition();
    if (completion) completion();
  };
  if (!v || !fade) {
    done(true);
    return;
  }
  if (target->transition_ == TransitionStyle::CrossDissolve) Animator::fadeOut(v, 0.3, done);
  else Animator::slideOut(v, Animator::Edge::Bottom, 0.3, done);
}
