/*
 * Slides a notice banner in and out and passes the turn from one banner to the next under the same
 * parent. show either drops the banner at once or stores its drop in the nextTopAlertBlock of the
 * banner already there and hides that one; hide runs the stored block when its animation ends.
 * dropped_ and hiding_ are never set back, so a banner serves once and then deletes itself.
 */
#include "study/TopAlertView.h"

#include "platform/ui/Animator.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"

TopAlertView* TopAlertView::showWithText(const QString& text, Block doBlock, QWidget* parentView) {
  auto* banner = new TopAlertView(text);
  banner->doBlock = std::move(doBlock);
  if (parentView) {
    // Attached before show, which finds the other banners through the parent.
    View::addSubviewTo(parentView, banner);
    banner->raise();
  }
  banner->show();
  return banner;
}

TopAlertView* TopAlertView::viewWithParentView(QWidget* parentView, TopAlertView* cur) {
  if (!parentView) return nullptr;
  for (QObject* child : parentView->children()) {
    auto* banner = qobject_cast<TopAlertView*>(child);
    if (banner && banner != cur) return banner;
  }
  return nullptr;
}

TopAlertView::TopAlertView(const QString& text, QWidget* parent) : View(parent) {
  setObjectName(QStringLiteral("topAlertView"));
  hideTimer_.setSingleShot(true);
  connect(&hideTimer_, &QTimer::timeout, this, &TopAlertView::hide);
  setText(text);
}

void TopAlertView::setText(const QString& text) {
  // This resets a changed duration, so set it after the text and before drop, which reads it once
  // for the timer.
  duration = 3;
  setFrame(QRectF(0, 0, 1024, kHeight));
  setBackgroundColor(QColor::fromRgbF(0.99f, 0.74f, 0.24f, 1.0f));
  setUserInteractionEnabled(false);
  if (!label_) {
    label_ = new Label(QRectF(0, 0, 1024, kHeight), this);
    label_->setBackgroundColor(QColor(0, 0, 0, 0));
    label_->setTextColor(Qt::white);
    label_->setTextAlignment(Qt::AlignCenter);
    label_->setFont(UIFont::systemFont(16));
    label_->setNumberOfLines(1);
  }
  label_->setText(text);
}

QString TopAlertView::text() const { return label_ ? label_->text() : QString(); }

void TopAlertView::drop() {
  // A second drop would move the banner another 60 points down.
  if (hiding_ || dropped_) return;
  dropped_ = true;
  const QRectF to(x(), y() + kDrop, width(), height());
  QPointer<TopAlertView> self(this);
  Animator::animate(0.5, [self, to] { if (self) Animator::setFrame(self, to); }, {}, QEasingCurve::OutBack);
  // The timer starts together with the animation, so the default 3000 ms include the half second
  // of dropping.
  hideTimer_.start(int(duration * 1000));
}

void TopAlertView::show() {
  View::show();
  // Banners that never dropped give their turn to this one.
  if (QWidget* parent = parentWidget())
    for (QObject* child : parent->children()) {
      auto* waiting = qobject_cast<TopAlertView*>(child);
      if (!waiting || waiting == this || waiting->dropped_ || waiting->hiding_) continue;
      // Set before the deferred deletion so that a drop still stored in another banner's block
      // returns at once.
      waiting->hiding_ = true;
      View::removeFromSuperview(waiting);
      waiting->deleteLater();
    }
  TopAlertView* other = viewWithParentView(parentWidget(), this);
  if (other) {
    QPointer<TopAlertView> self(this);
    // This replaces the block of a banner that was waiting before.
    other->nextTopAlertBlock = [self] {
      if (self) self->drop();
    };
    // If the other banner is already rising this call does nothing, yet the block still runs,
    // because it is read at the end of that animation.
    other->hide();
    return;
  }
  drop();
}

void TopAlertView::hide() {
  if (hiding_) return;
  hiding_ = true;
  hideTimer_.stop();
  QPointer<TopAlertView> self(this);
  const QRectF to(x(), y() - kDrop, width(), height());
  // Ends a drop still in progress, so that two animations don't both set the frame.
  Animator::cancelAnimations(this);
  Animator::animate(
      0.2, [self, to] { if (self) Animator::setFrame(self, to); },
      [self](bool) {
        if (!self) return;
        if (self->nextTopAlertBlock) {
          Block next = std::move(self->nextTopAlertBlock);
          self->nextTopAlertBlock = nullptr;
          next();
        }
        View::removeFromSuperview(self);
        self->deleteLater();
      });
  // This runs as the banner starts to rise, not when it has gone.
  if (dismissBlock) {
    Block dismiss = std::move(dismissBlock);
    dismissBlock = nullptr;
    dismiss();
  }
}
