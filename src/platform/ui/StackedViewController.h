#pragma once
#include <QList>
#include <QPointer>
#include <QRect>

#include "platform/ui/StackedViewDelegate.h"
#include "platform/ui/ViewController.h"

// The stacked-panes container: a root pane filling the area and panes pushed
// over it that slide in from the right and stand at its right edge (never
// further left than leftInset). The delegate hears before each insert, before
// and after each removal, so that it can put a dimming layer under each pane.
// Pushed panes without a QObject parent belong to the stack and are deleted
// after they are popped.
class StackedViewController : public ViewController {
  Q_OBJECT
 public:
  explicit StackedViewController(ViewController* root, QObject* parent = nullptr);

  void setDelegate(StackedViewDelegate* d) { delegate_ = d; }
  StackedViewDelegate* delegate() const { return delegate_; }
  void setLeftInset(int x) { leftInset_ = x; }
  int leftInset() const { return leftInset_; }
  void setLargeLeftInset(int x) { largeLeftInset_ = x; }
  int largeLeftInset() const { return largeLeftInset_; }
  void setFrame(const QRect& frame);

  ViewController* rootViewController() const { return root_; }
  // The pushed panes, bottom first (the root not included).
  QList<ViewController*> viewControllers() const;
  ViewController* topViewController() const;
  // Panes on the stack, the root included.
  int paneCount() const;

  // Pushes vc; with fromViewController given, the panes above it are removed first.
  void pushViewController(ViewController* vc, ViewController* fromViewController, bool animated);
  void pushViewController(ViewController* vc, bool animated) { pushViewController(vc, nullptr, animated); }
  void popViewControllerAnimated(bool animated);
  void popToRootViewControllerAnimated(bool animated);
  void popToViewController(ViewController* vc, bool animated);

 protected:
  void loadView() override;

 private:
  void removeTop(bool animated);
  QRect frameForPane(ViewController* vc) const;
  QPointer<ViewController> root_;
  QList<QPointer<ViewController>> panes_;
  StackedViewDelegate* delegate_ = nullptr;
  int leftInset_ = 0;
  int largeLeftInset_ = 0;
  QRect frame_{0, 0, 1024, 624};
};
