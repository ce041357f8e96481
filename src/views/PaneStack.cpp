/*
 * Sets up a stack of sliding panes on a screen and moves its view above or below the content as
 * panes come and go. install() leaves the stack at the back. After that the caller has to run
 * willInsert(), willRemove() and didRemove() around each change of panes, as nothing here watches
 * the stack.
 */
#include "views/PaneStack.h"

#include "platform/ui/StackedViewController.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/View.h"
#include "views/ShadowView.h"

namespace PaneStack {

StackedViewController* install(ViewController* owner, StackedViewDelegate* delegate, QWidget* view, const QRectF& frame,
                               QPointer<ViewController>* root) {
  auto* rootPane = new ViewController(owner);
  auto* rootView = new View(frame);
  rootView->setBackgroundColor(UIColor::clear());
  rootPane->setView(rootView);
  if (root) *root = rootPane;
  auto* stack = new StackedViewController(rootPane, owner);
  stack->setFrame(frame.toRect());
  stack->setLeftInset(124);
  stack->setLargeLeftInset(204);
  stack->setDelegate(delegate);
  owner->addChildViewController(stack);
  View::addSubviewTo(view, stack->view());
  stack->view()->lower();
  return stack;
}

void willInsert(StackedViewController* stack, int tagBase, ShadowViewDelegate* owner) {
  ShadowView::dimBeforeInsert(stack, tagBase, owner, QSize(1024, 624));
  if (stack && stack->isViewLoaded()) stack->view()->raise();
}

void willRemove(StackedViewController* stack, int tagBase) { ShadowView::undimBeforeRemove(stack, tagBase, true); }

void didRemove(StackedViewController* stack, QWidget* view, const QString& background) {
  if (stack && stack->viewControllers().isEmpty() && stack->isViewLoaded()) {
    // The background is lowered after the stack and so ends beneath it; in the other order it
    // would lie over the stack.
    stack->view()->lower();
    if (QWidget* pattern = view->findChild<QWidget*>(background, Qt::FindDirectChildrenOnly)) pattern->lower();
  }
}

}  // namespace PaneStack
