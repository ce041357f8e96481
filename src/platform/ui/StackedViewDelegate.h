#pragma once

class StackedViewController;
class ViewController;

// What the owner of a pane stack hears (all optional).
class StackedViewDelegate {
 public:
  virtual ~StackedViewDelegate() = default;
  virtual void stackedViewWillInsertViewController(StackedViewController*, ViewController*) {}
  virtual void stackedViewWillRemoveViewController(StackedViewController*, ViewController*) {}
  virtual void stackedViewDidRemoveViewController(StackedViewController*, ViewController*) {}
};
