#pragma once
#include "platform/ui/ScrollView.h"

// A scroll view for horizontal shelves of buttons: buttons react at once, and
// a drag that starts on a button scrolls the shelf and cancels the button.
class ScrollViewDelay : public ScrollView {
  Q_OBJECT
 public:
  explicit ScrollViewDelay(const QRectF& frame = QRectF(), QWidget* parent = nullptr) : ScrollView(frame, parent) {
    setDelaysContentTouches(false);
  }
};
