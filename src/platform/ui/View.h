#pragma once
#include <QColor>
#include <QRectF>
#include <QWidget>

// A plain view laid out by frames in points: background colour (with alpha),
// rounded corners, a border, an alpha of its own, a numeric tag and a
// layoutSubviews() hook that runs whenever its size changes.
//
// Views never lay out their children by themselves; every frame is set by the
// code that builds the screen, as the screens give them.
class View : public QWidget {
  Q_OBJECT
  Q_PROPERTY(qreal alpha READ alpha WRITE setAlpha)
  Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
 public:
  explicit View(QWidget* parent = nullptr);
  explicit View(const QRectF& frame, QWidget* parent = nullptr);

  void setFrame(const QRectF& frame) { setFrameOf(this, frame); }
  QRect frame() const { return geometry(); }
  QRect bounds() const { return rect(); }
  QPoint center() const { return geometry().center() + QPoint(1, 1) - QPoint(width() % 2, height() % 2); }

  void setBackgroundColor(const QColor& c);
  QColor backgroundColor() const { return background_; }
  void setCornerRadius(qreal r);
  // Which corners the radius rounds (all by default).
  enum Corner { TopLeftCorner = 1, TopRightCorner = 2, BottomLeftCorner = 4, BottomRightCorner = 8, AllCorners = 15 };
  void setRoundedCorners(int corners);
  qreal cornerRadius() const { return cornerRadius_; }
  void setBorder(qreal width, const QColor& color);
  // Alpha of the view and (through an opacity effect) of its subviews.
  void setAlpha(qreal a);
  qreal alpha() const { return alpha_; }
  void setUserInteractionEnabled(bool on) { setAttribute(Qt::WA_TransparentForMouseEvents, !on); }
  bool isUserInteractionEnabled() const { return !testAttribute(Qt::WA_TransparentForMouseEvents); }
  void setTag(int tag) { setTagOf(this, tag); }
  int tag() const { return tagOf(this); }
  void addSubview(QWidget* child) { addSubviewTo(this, child); }

  // --- helpers for any widget ------------------------------------------------
  static void setFrameOf(QWidget* w, const QRectF& frame);
  static void setTagOf(QWidget* w, int tag);
  static int tagOf(const QWidget* w);
  // The first widget of root's subtree (root included) with the tag, or null.
  static QWidget* viewWithTag(QWidget* root, int tag);
  static void addSubviewTo(QWidget* parent, QWidget* child);
  // Takes the widget out of its parent; its owner decides when it is deleted.
  static void removeFromSuperview(QWidget* w);
  // Alpha for any widget: View paints it itself, other widgets get an effect.
  static void setAlphaOf(QWidget* w, qreal alpha);
  static qreal alphaOf(const QWidget* w);
  // The widget that took the current press (buttons and rows note it), so that
  // a scroll view can cancel that press when the touch turns into a drag.
  static void noteTouchBegan(QWidget* w);
  static void noteTouchEnded(QWidget* w);
  static QWidget* touchedView();
  // The current press is cancelled (a scroll view took it over).
  virtual void touchesCancelled() {}

 protected:
  virtual void layoutSubviews() {}
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void childEvent(QChildEvent* e) override;
  // Paints background and border; subclasses call it first in their paintEvent.
  void paintBackground(class QPainter& p) const;
  // The outline of the view with its rounded corners.
  class QPainterPath outline(const QRectF& r) const;
  // The alpha this view multiplies into its own drawing (1 while an effect does it).
  qreal paintAlpha() const;
  void updateOpacityEffect();

 private:
  QColor background_ = QColor(0, 0, 0, 0);
  qreal cornerRadius_ = 0;
  int corners_ = AllCorners;
  qreal borderWidth_ = 0;
  QColor borderColor_;
  qreal alpha_ = 1.0;
};
