#pragma once
#include <QPointer>
#include <QRectF>
#include <QString>

class QWidget;
class ShadowViewDelegate;
class StackedViewController;
class StackedViewDelegate;
class ViewController;

// The pane stack of a full-area screen (the more-stories page, the square):
// panes slide in over the screen's content from the left, each over a dimming
// layer, and the stack lies behind the content while it holds only its root.
namespace PaneStack {

// Builds the stack (with an empty, clear root pane) over frame as a child of
// owner, adds its view to view behind the content, and returns it; root gets
// the root pane.
StackedViewController* install(ViewController* owner, StackedViewDelegate* delegate, QWidget* view, const QRectF& frame,
                               QPointer<ViewController>* root);
// Before a pane is inserted: dims below it and brings the stack to the front.
void willInsert(StackedViewController* stack, int tagBase, ShadowViewDelegate* owner);
// Before a pane is removed: takes its dimming layer away.
void willRemove(StackedViewController* stack, int tagBase);
// After a pane is removed: an emptied stack goes behind the content again,
// with the screen's background picture (the direct child named background)
// lowest of all.
void didRemove(StackedViewController* stack, QWidget* view, const QString& background);

}  // namespace PaneStack
