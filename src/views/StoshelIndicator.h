#pragma once
#include "platform/ui/ImageView.h"

// The animated busy picture of the progress overlays: 16 frames
// "indicator_1" to "indicator_16", one cycle every 0.8 s, animating from the start.
class StoshelIndicator : public ImageView {
  Q_OBJECT
 public:
  explicit StoshelIndicator(QWidget* parent = nullptr);
};

// The three-frame busy picture of the first-launch scene loading.
class WaitIndicator : public ImageView {
  Q_OBJECT
 public:
  explicit WaitIndicator(QWidget* parent = nullptr);
};
