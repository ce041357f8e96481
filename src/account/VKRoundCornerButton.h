#pragma once
#include <QHash>
#include <QPointer>

#include "platform/ui/Button.h"

class QVariantAnimation;

// The capsule button of the account and profile screens: an OK, Cancel or
// Exit look by its type, a grey look while it takes no touches, and a press
// that shrinks it to 95 % and springs back when released.
class VKRoundCornerButton : public Button {
  Q_OBJECT
 public:
  enum Type : quint64 { OK = 0, Cancel = 1, Exit = 2 };
  // 200 x 60 in the OK look.
  explicit VKRoundCornerButton(QWidget* parent = nullptr);
  explicit VKRoundCornerButton(const QRectF& frame, QWidget* parent = nullptr);
  VKRoundCornerButton(const QRectF& frame, quint64 buttonType, QWidget* parent = nullptr);

  quint64 VKButtonType() const { return type_; }
  // Only stores the type; the look changes with setupButtonAppearence().
  void setVKButtonType(quint64 type) { type_ = type; }

  // Takes touches or not, and shows the type's look or the grey one.
  void setUserInteractionEnabled(bool on);
  void setupButtonAppearence();
  void configureForOKButton();
  void configureForCancelButton();
  void configureForExitButton();
  void configureForDisable();

  // The press animations, each under its own key.
  void scaleToSmall();
  void scaleAnimation();
  void scaleToDefault();
  // The layer's scale now, and the key of the animation that moves it ("" at rest).
  qreal layerScale() const { return scale_; }
  QString runningAnimationKey() const;
  // The scale the running (or last) animation ends at.
  qreal targetScale() const { return target_; }
  qreal borderWidth() const { return border_; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void setup();
  void animateTo(qreal scale, bool spring, const QString& key);
  void setScale(qreal s);

  quint64 type_ = OK;
  // A new button has no border; a look that sets one leaves it for the next.
  qreal border_ = 0;
  qreal scale_ = 1.0;
  qreal target_ = 1.0;
  bool pressed_ = false;
  bool inside_ = false;
  QPointer<QVariantAnimation> animation_;
  QString key_;
};

// A capsule button of the given look (a Type) with its title.
VKRoundCornerButton* roundButton(const QRectF& frame, quint64 type, const QString& title, QWidget* parent);
