/*
 * Draws a capsule button whose colours follow a numeric type and whose size reacts to the finger.
 * Mouse events choose a target scale, animateTo() moves scale_ towards it step by step, and each
 * step repaints the button through paintEvent(). The scale affects only the drawing; the widget's
 * geometry stays as it is. The look is applied separately, by setupButtonAppearence() or by the
 * grey variant, and border_ carries over from one look to the next.
 */
#include "account/VKRoundCornerButton.h"
#include "account/AccountLook.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"

namespace {
// How far a finger may wander outside before the press counts as dragged out.
constexpr int kDragSlop = 40;
}  // namespace

VKRoundCornerButton::VKRoundCornerButton(QWidget* parent) : VKRoundCornerButton(QRectF(0, 0, 200, 60), OK, parent) {}

VKRoundCornerButton::VKRoundCornerButton(const QRectF& frame, QWidget* parent)
    : VKRoundCornerButton(frame, OK, parent) {}

// The other constructors end up here. The type is stored before setup() runs, because setup()
// picks the look from it.
VKRoundCornerButton::VKRoundCornerButton(const QRectF& frame, quint64 buttonType, QWidget* parent)
    : Button(frame, parent), type_(buttonType) {
  setup();
}

void VKRoundCornerButton::setup() {
  setTitleFont(UIFont::systemFont(20));
  // The radius is fixed now: a later frame keeps it.
  setCornerRadius(height() / 2.0);
  // The spring back is an ordinary touch target, so it runs for a release that counts as inside; a
  // drag outside is handled in mouseMoveEvent().
  addTarget(this, [this](Button*) { scaleAnimation(); }, Event::TouchUpInside);
  setupButtonAppearence();
}

void VKRoundCornerButton::setUserInteractionEnabled(bool on) {
  Button::setUserInteractionEnabled(on);
  if (on) setupButtonAppearence();
  else configureForDisable();
}

// Type 3 shares the Cancel look. A type outside 0 to 3 matches no branch and leaves the present
// colours untouched.
void VKRoundCornerButton::setupButtonAppearence() {
  if (type_ == OK) configureForOKButton();
  else if (type_ == Cancel || type_ == 3) configureForCancelButton();
  else if (type_ == Exit) configureForExitButton();
}

void VKRoundCornerButton::configureForOKButton() {
  setBackgroundColor(kTeal);
  // The width is whatever an earlier look left, 0 on a new button. After a Cancel look it is 1,
  // but the border has the colour of the background and does not stand out.
  setBorder(border_, kTeal);
  setTitleColor(UIColor::white());
}

void VKRoundCornerButton::configureForCancelButton() {
  setBackgroundColor(UIColor::white());
  border_ = 1;
  setBorder(border_, kTeal);
  setTitleColor(kTeal);
}

void VKRoundCornerButton::configureForExitButton() {
  setBackgroundColor(UIColor::white());
  border_ = 1;
  setBorder(border_, UIColor::rgb255(255, 70, 86));
  setTitleColor(UIColor::rgb255(255, 0, 0));
}

void VKRoundCornerButton::configureForDisable() {
  const QColor grey = UIColor::rgbF(0.93, 0.93, 0.93);
  setBackgroundColor(grey);
  setBorder(border_, grey);
  setTitleColor(UIColor::rgbF(0.76, 0.77, 0.77));
}

// --- press animations --------------------------------------------------------------------------

void VKRoundCornerButton::scaleToSmall() { animateTo(0.95, false, QStringLiteral("layerScaleSmallAnimation")); }

void VKRoundCornerButton::scaleAnimation() { animateTo(1.0, true, QStringLiteral("layerScaleSpringAnimation")); }

void VKRoundCornerButton::scaleToDefault() { animateTo(1.0, false, QStringLiteral("layerScaleDefaultAnimation")); }

// The key counts only while the animation runs. Once it stops it deletes itself and the pointer
// turns null, so the result is empty although key_ still holds the last name.
QString VKRoundCornerButton::runningAnimationKey() const {
  return animation_ && animation_->state() == QAbstractAnimation::Running ? key_ : QString();
}

// Starts from the scale shown at this moment, not from a fixed value, so an interrupted press
// continues without a jump: released at 0.97, the spring runs from 0.97 to 1.0. Stopping the
// former animation first keeps two of them from driving scale_ at once.
void VKRoundCornerButton::animateTo(qreal scale, bool spring, const QString& key) {
  if (animation_) animation_->stop();
  target_ = scale;
  key_ = key;
  auto* a = new QVariantAnimation(this);
  a->setStartValue(scale_);
  a->setEndValue(scale);
  if (spring) {
    // A bouncy spring: starts with some speed and overshoots before settling.
    a->setDuration(450);
    QEasingCurve curve(QEasingCurve::OutElastic);
    curve.setAmplitude(1.0);
    curve.setPeriod(0.35);
    a->setEasingCurve(curve);
  } else {
    a->setDuration(150);
    a->setEasingCurve(QEasingCurve::OutQuad);
  }
  connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setScale(v.toReal()); });
  animation_ = a;
  a->start(QAbstractAnimation::DeleteWhenStopped);
}

void VKRoundCornerButton::setScale(qreal s) {
  scale_ = s;
  update();
}

void VKRoundCornerButton::mousePressEvent(QMouseEvent* e) {
  Button::mousePressEvent(e);
  if (e->button() != Qt::LeftButton) return;
  pressed_ = true;
  inside_ = true;
  scaleToSmall();
}

void VKRoundCornerButton::mouseMoveEvent(QMouseEvent* e) {
  Button::mouseMoveEvent(e);
  if (!pressed_) return;
  // On a 200 x 60 button the press holds from about -40 to 240 across and -40 to 100 down. Only
  // crossing this border starts an animation; otherwise every small move would restart it.
  const bool inside = rect().adjusted(-kDragSlop, -kDragSlop, kDragSlop, kDragSlop).contains(e->position().toPoint());
  if (inside == inside_) return;
  inside_ = inside;
  if (inside) scaleToSmall();  // dragged back in
  else scaleToDefault();       // dragged out
}

void VKRoundCornerButton::mouseReleaseEvent(QMouseEvent* e) {
  // Cleared before the base class handles the release, so handlers it runs already find the button
  // no longer pressed.
  pressed_ = false;
  Button::mouseReleaseEvent(e);
}

void VKRoundCornerButton::paintEvent(QPaintEvent*) {
  // Drawn scaled about its centre, as the layer's scale shows it.
  QPainter p(this);
  // Moving the origin to the centre and back makes all edges shrink evenly. At 0.95 a 200 x 60
  // button is drawn 5 in from the left and right and 1.5 in from the top and bottom.
  if (!qFuzzyCompare(scale_, 1.0)) {
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(scale_, scale_);
    p.translate(-width() / 2.0, -height() / 2.0);
  }
  paintButton(p);
}

VKRoundCornerButton* roundButton(const QRectF& frame, quint64 type, const QString& title, QWidget* parent) {
  auto* b = new VKRoundCornerButton(frame, type, parent);
  b->setTitle(title);
  return b;
}
