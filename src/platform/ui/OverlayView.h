#pragma once
#include <functional>

#include "platform/ui/View.h"

// A layer over the whole window (or over a given view) that holds a box:
// alerts, action sheets, popovers. It dims what lies below by its background
// colour, fades in and out, and can close itself on a touch outside the box.
class OverlayView : public View {
  Q_OBJECT
 public:
  explicit OverlayView(QWidget* parent = nullptr);

  // Shows the overlay over host (null: the current window's root area, or a
  // window of its own when there is no window).
  void showOver(QWidget* host, bool animated);
  // Fades out, then deletes itself.
  void dismissOverlay(bool animated);
  bool isShown() const { return shown_; }
  void setClosesOnOutsideTouch(bool on) { closesOutside_ = on; }
  // The part that counts as inside (the box); set by subclasses.
  void setBox(QWidget* box) { box_ = box; }
  // Runs when the overlay closes because of a touch outside the box.
  std::function<void()> onOutsideTouch;

  // Overlays shown now (tests).
  static int shownCount();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  virtual void layoutBox() {}
  void layoutSubviews() override { layoutBox(); }

 private:
  QWidget* box_ = nullptr;
  bool shown_ = false;
  bool closesOutside_ = false;
};
