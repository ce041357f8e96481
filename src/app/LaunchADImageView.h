#pragma once
#include <QPointer>

#include "platform/ui/ImageView.h"

class Button;

// The full-screen picture of the launch advertisement with its skip button;
// `times` is the number the button shows (4 with a picture, else 0).
class LaunchADImageView : public ImageView {
  Q_OBJECT
 public:
  LaunchADImageView(const QRectF& frame, const QPixmap& image, QWidget* parent = nullptr);

  bool hasPicture() const { return hasPicture_; }
  // Gives a view made without a picture its picture (read after the view was
  // made): from then on it counts, takes touches and shows it.
  void setPicture(const QPixmap& image);
  qint64 times = 0;
  Button* timesButton();
  // "跳过 %ld" with the current `times`.
  void showTimes();

 private:
  QPointer<Button> timesButton_;
  bool hasPicture_ = false;
};
