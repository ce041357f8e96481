#include "views/VKPushedView.h"

#include "platform/ui/Label.h"
#include "platform/ui/UIColor.h"

VKPushedView::VKPushedView(const QRectF& frame, const QString& title, QWidget* parent)
    : View(frame, parent), title_(title) {
  titleLabel()->setText(title);
  setupView();
}

Label* VKPushedView::titleLabel() {
  if (!titleLabel_) {
    titleLabel_ = new Label(QRectF(0, 0, 824, 50), this);
    titleLabel_->setTextColor(QColor(255, 255, 255));
    titleLabel_->setTextAlignment(Qt::AlignHCenter);
  }
  return titleLabel_;
}

void VKPushedView::setupView() {
  setBackgroundColor(QColor(255, 255, 255));
  // Only the top-left corner is rounded: the tablet masks the box with a
  // rounded layer that reaches beyond the other three corners.
  setCornerRadius(20);
  setRoundedCorners(View::TopLeftCorner);
  strip_ = new View(QRectF(0, 0, 824, 50), this);
  strip_->setBackgroundColor(UIColor::rgb255(115, 225, 230));
  strip_->setCornerRadius(20);
  strip_->setRoundedCorners(View::TopLeftCorner);
  titleLabel()->setGeometry(strip_->geometry());
  titleLabel()->raise();
}

void VKPushedView::changeTitle(const QString& title) {
  title_ = title;
  titleLabel()->setText(title);
}
