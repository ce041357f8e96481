/*
 * Holds the launch advertisement's picture and makes its skip button once a picture arrives; the
 * caller runs the countdown by lowering times and calling showTimes().
 */
#include "app/LaunchADImageView.h"

#include "platform/ui/Button.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"

LaunchADImageView::LaunchADImageView(const QRectF& frame, const QPixmap& image, QWidget* parent)
    : ImageView(frame, parent) {
  setObjectName(QStringLiteral("launchADImageView"));
  // Without a picture the view is empty, transparent and lets touches pass.
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  setPicture(image);
}

void LaunchADImageView::setPicture(const QPixmap& image) {
  // A second picture is ignored, so a running countdown is not set back to 4.
  if (hasPicture_ || image.isNull()) return;
  hasPicture_ = true;
  // The attribute covers child widgets too: left on, the skip button would get no touches.
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  times = 4;
  setContentMode(ContentMode::ScaleAspectFill);
  setImage(image);
  timesButton();
}

Button* LaunchADImageView::timesButton() {
  if (!timesButton_) {
    timesButton_ = new Button(QRectF(924, 20, 80, 40), this);
    timesButton_->setObjectName(QStringLiteral("timesButton"));
    timesButton_->setBackgroundColor(UIColor::withAlpha(UIColor::black(), 0.3));
    timesButton_->setCornerRadius(3);
    timesButton_->setTitleColor(UIColor::white());
    timesButton_->setTitleFont(UIFont::boldSystemFont(17));
    // Hidden until the first countdown tick, which lowers times from 4 to 3, so 3 is the first
    // number seen.
    timesButton_->hide();
    showTimes();
  }
  return timesButton_;
}

void LaunchADImageView::showTimes() {
  if (timesButton_) timesButton_->setTitle(QStringLiteral("跳过 %1").arg(times));
}
