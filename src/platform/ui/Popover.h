#pragma once
#include <QPointer>
#include <QSize>
#include <functional>

#include "platform/ui/OverlayView.h"

#include "platform/ui/ViewController.h"

// A box with an arrow that holds a controller's view, shown from a rectangle
// in a view; a touch outside closes it and runs onDidDismiss.
class Popover : public OverlayView {
  Q_OBJECT
 public:
  enum class ArrowDirection { Up, Down, Left, Right, Any };
  explicit Popover(ViewController* content, QWidget* parent = nullptr);
  ~Popover() override;

  void setPopoverContentSize(const QSize& s) { contentSize_ = s; }
  QSize popoverContentSize() const { return contentSize_; }
  ViewController* contentViewController() const { return content_; }
  void presentPopoverFromRect(const QRect& rect, QWidget* inView, ArrowDirection dir, bool animated);
  // Closes without running onDidDismiss (as the tablet does for code-driven dismissal).
  void dismissPopoverAnimated(bool animated);
  bool isPopoverVisible() const { return isShown(); }
  std::function<void(Popover*)> onDidDismiss;
  // Background colour of the box and arrow.
  void setBoxColor(const QColor& c) { boxColor_ = c; }

 protected:
  void layoutBox() override;
  void paintEvent(QPaintEvent* e) override;

 private:
  QPointer<ViewController> content_;
  QSize contentSize_{320, 320};
  QRect anchor_;
  ArrowDirection dir_ = ArrowDirection::Any;
  ArrowDirection actual_ = ArrowDirection::Up;
  View* box_ = nullptr;
  QColor boxColor_ = QColor(255, 255, 255);
};
