#include "views/ShadowView.h"

#include "platform/ui/Animator.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "views/TapSeriesGuard.h"

ShadowView::ShadowView(const QRectF& frame, QWidget* parent) : View(frame, parent) {
  setObjectName("ShadowView");
  setBackgroundColor(QColor(0, 0, 0, 128));
  setAlpha(0);
}

void ShadowView::addShadowViewTo(QWidget* view) {
  TapGestureRecognizer* rec = delegate_ ? delegate_->getRecognizer() : nullptr;
  singleRecognizer = rec;
  if (rec) {
    rec->setNumberOfTapsRequired(1);
    addGestureRecognizer(this, rec);
  }
  View::addSubviewTo(view, this);
  // Escape closes the pane above as a tap on the dimming does.
  EscapeKey::setAction(this, [this] {
    if (singleRecognizer) singleRecognizer->fire();
  });
  Animator::animate(0.3, [this] { Animator::setAlpha(this, 1); });
}

void ShadowView::remove(QWidget* view, bool animated) {
  if (!view) return;
  // A layer on its way out no longer answers to its tag, so a new pane's
  // layer with the same tag is the one found.
  View::setTagOf(view, -1);
  view->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto finish = [](QWidget* w) {
    w->hide();
    View::removeFromSuperview(w);
    if (qobject_cast<ShadowView*>(w)) w->deleteLater();
  };
  if (!animated) {
    Animator::cancelAnimations(view);
    finish(view);
    return;
  }
  QPointer<QWidget> guard(view);
  Animator::animate(0.3, [&] { Animator::setAlpha(view, 0); }, [guard, finish](bool) {
    if (guard) finish(guard);
  });
}

ShadowView* ShadowView::dimBeforeInsert(StackedViewController* stack, int tagBase, ShadowViewDelegate* owner,
                                       const QSize& area) {
  if (!stack) return nullptr;
  auto* layer = new ShadowView(QRectF(0, 0, area.width(), area.height()));
  layer->setTag(tagBase + stack->paneCount());
  layer->setDelegate(owner);
  layer->addShadowViewTo(stack->view());
  // The taps that follow the one that opened the pane, quick as a child's
  // double tap, neither close it on its dimming nor act inside it.
  TapSeriesGuard::cover(stack->view());
  return layer;
}

void ShadowView::undimBeforeRemove(StackedViewController* stack, int tagBase, bool animated) {
  if (!stack) return;
  // The layers lie directly on the stack's view; views inside the panes may
  // carry the same numbers as tags of their own.
  const int tag = tagBase - 1 + stack->paneCount();
  for (auto* shadow : stack->view()->findChildren<ShadowView*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (shadow->tag() == tag) {
      shadow->remove(shadow, animated);
      return;
    }
  }
}
