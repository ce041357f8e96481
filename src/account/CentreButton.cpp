/*
 * Builds capsule buttons and paints them for their type and state, make() handing each new button
 * to setActive() for its first look.
 */
#include "account/CentreButton.h"

#include "platform/ui/Button.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"

namespace CentreButton {

// Background and border are plain settings, not per state, so switching a button goes through
// here; setEnabled alone would leave these two as they were.
void setActive(Button* b, int type, bool active) {
  if (!b) return;
  b->setEnabled(active);
  const QColor teal = UIColor::rgb255(24, 201, 214);
  if (!active) {
    const QColor grey = UIColor::rgbF(0.93, 0.93, 0.93);
    b->setBackgroundColor(grey);
    b->setBorder(type == 0 ? 0 : 1, grey);
    b->setTitleColor(UIColor::rgbF(0.76, 0.77, 0.77), Button::Normal);
    b->setTitleColor(UIColor::rgbF(0.76, 0.77, 0.77), Button::Disabled);
    return;
  }
  switch (type) {
    case 0:
      b->setBackgroundColor(teal);
      b->setBorder(0, teal);
      b->setTitleColor(UIColor::white(), Button::Normal);
      break;
    case 2:
      b->setBackgroundColor(UIColor::white());
      b->setBorder(1, UIColor::rgb255(255, 70, 86));
      b->setTitleColor(UIColor::rgb255(255, 59, 48), Button::Normal);
      break;
    default:
      b->setBackgroundColor(UIColor::white());
      b->setBorder(1, teal);
      b->setTitleColor(teal, Button::Normal);
      break;
  }
}

// The radius is half the height, which makes the ends full half circles: a 50 high button gets 25.
Button* make(const QRectF& frame, int type, const QString& title, QWidget* parent) {
  auto* b = new Button(frame, parent);
  b->setTitleFont(UIFont::systemFont(20));
  b->setCornerRadius(frame.height() / 2);
  b->setTitle(title);
  setActive(b, type, true);
  return b;
}

}  // namespace CentreButton
