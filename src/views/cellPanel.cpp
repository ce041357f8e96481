/*
 * Lays out two or three buttons at even gaps and slides the whole strip in and out of its row.
 * Both slides record their direction in out_ first, then animate the frame and the toggle's
 * colour, and change the toggle's picture on completion.
 */
#include "views/cellPanel.h"

#include <QPointer>

#include "platform/ui/Animator.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"

cellPanel::cellPanel(const QRectF& frame, int n, QWidget* parent) : View(frame, parent) {
  n = qMax(2, n);
  const qreal W = frame.width();
  const qreal H = frame.height();
  // A plain button fills the panel behind the others, so touches between
  // the buttons do not reach the row.
  background_ = new Button(QRectF(0, 0, W, H), this);
  background_->setBackgroundColor(UIColor::rgb255(210, 243, 249));
  background_->lower();
  // The gap leaves 15 points on the left and 60 on the right. With W = 363 and n = 3 it is (363 -
  // 138 - 30 - 45) / 2 = 75, so the buttons start at 15, 136 and 257 and the last ends at 303.
  const float g = (float(W) - 46.0f * float(n) - 30.0f - 45.0f) / float(n - 1);
  button1 = creatButttonWithTitle(QString(), QRectF(15, 0, 46, H), this);
  button2 = creatButttonWithTitle(QString(), QRectF(61 + g, 0, 46, H), this);
  xs_ << 15 << 61 + g;
  if (n >= 3) {
    button3 = creatButttonWithTitle(QString(), QRectF(61 + g + 46 + g, 0, 46, H), this);
    xs_ << 61 + g + 46 + g;
  }
}

Button* cellPanel::creatButttonWithTitle(const QString& title, const QRectF& frame, QWidget* parent) {
  auto* b = new Button(frame, parent);
  b->setTitle(title);
  b->setTitleColor(QColor(255, 255, 255));
  b->setTitleFont(UIFont::systemFont(15));
  return b;
}

void cellPanel::outMoreButtonViewAnimated(Button* toggle, bool animated, int rowWidth) {
  // Set before the animation starts, so a completion still pending from the opposite slide already
  // sees the new direction. A null toggle only skips the colour and picture.
  out_ = true;
  QPointer<Button> t(toggle);
  QPointer<cellPanel> self(this);
  Animator::animate(animated ? 0.3 : 0.0, [&] {
    Animator::setFrame(this, QRectF(rowWidth - width(), 0, width(), 114));
    if (toggle) Animator::setBackgroundColor(toggle, UIColor::rgb255(176, 227, 237));
  }, [t, self](bool) {
    // A slide cut short by the opposite one leaves the picture to that one.
    if (t && self && self->out_) t->setImage(UIImage::named("scene_moreBtnPanel_in"));
  });
}

void cellPanel::inMoreButtonViewAnimated(Button* toggle, bool animated, int rowWidth) {
  out_ = false;
  QPointer<Button> t(toggle);
  QPointer<cellPanel> self(this);
  Animator::animate(animated ? 0.3 : 0.0, [&] {
    Animator::setFrame(this, QRectF(rowWidth, 0, width(), 114));
    if (toggle) Animator::setBackgroundColor(toggle, UIColor::clear());
  }, [t, self](bool) {
    if (t && self && !self->out_) t->setImage(UIImage::named("scene_moreBtnPanel_out"));
  });
}
