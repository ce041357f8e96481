#pragma once
#include <QMargins>
#include <QPixmap>

#include "platform/ui/View.h"

// A picture stretched to the view's size with fixed caps: the corners keep
// their size, the edges stretch along one axis and the middle along both
// (the tablet's resizable images with cap insets).
class StretchableImageView : public View {
  Q_OBJECT
 public:
  explicit StretchableImageView(const QRectF& frame, QWidget* parent = nullptr);
  // caps in points: top, left, bottom, right.
  void setImage(const QPixmap& image, const QMargins& caps);
  QPixmap image() const { return image_; }
  QMargins capInsets() const { return caps_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QPixmap image_;
  QMargins caps_;
};
