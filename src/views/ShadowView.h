#pragma once
#include <QPointer>

#include "platform/ui/View.h"
#include "views/ShadowViewDelegate.h"

// The dimming layer under a pushed pane: black at 0.5 alpha, fading in over
// 0.3 s; a tap on it runs its owner's recogniser (which pops the top pane).
// Without a recogniser from the owner the layer only dims.
class ShadowView : public View {
  Q_OBJECT
 public:
  explicit ShadowView(const QRectF& frame, QWidget* parent = nullptr);

  void setDelegate(ShadowViewDelegate* d) { delegate_ = d; }
  ShadowViewDelegate* delegate() const { return delegate_; }
  void addShadowViewTo(QWidget* view);
  // Fades view out (0.3 s, or at once) and removes it from its parent; a
  // removed dimming layer deletes itself.
  void remove(QWidget* view, bool animated);

  QPointer<TapGestureRecognizer> singleRecognizer;

  // The owner's protocol of a pane stack, as every stack owner carries it out:
  // before a pane is inserted, a layer of the area's size tagged tagBase plus
  // the panes then on the stack (root included) goes onto the stack's view;
  // before a pane is removed, the layer tagged tagBase - 1 plus the panes then
  // on the stack is faded out and removed.
  static ShadowView* dimBeforeInsert(class StackedViewController* stack, int tagBase, ShadowViewDelegate* owner,
                                     const QSize& area);
  static void undimBeforeRemove(class StackedViewController* stack, int tagBase, bool animated);

 private:
  ShadowViewDelegate* delegate_ = nullptr;
};
