#pragma once
#include <QPixmap>
#include <functional>

#include "platform/ui/View.h"

// A horizontal slider: a thumb over a track whose part left of the thumb is the
// minimum track. Pictures or colours for the tracks and the thumb. Actions
// run on touch down, on every value change while dragging (continuous) and on
// touch up.
class Slider : public View {
  Q_OBJECT
 public:
  explicit Slider(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  void setValue(float v, bool animated = false);
  float value() const { return value_; }
  void setMinimumValue(float v) { min_ = v; update(); }
  void setMaximumValue(float v) { max_ = v; update(); }
  void setContinuous(bool on) { continuous_ = on; }
  void setMinimumTrackImage(const QPixmap& pm) { minTrack_ = pm; update(); }
  void setMaximumTrackImage(const QPixmap& pm) { maxTrack_ = pm; update(); }
  void setThumbImage(const QPixmap& pm) { thumb_ = pm; update(); }
  void setMinimumTrackTintColor(const QColor& c) { minColor_ = c; update(); }
  void setMaximumTrackTintColor(const QColor& c) { maxColor_ = c; update(); }
  bool isTracking() const { return tracking_; }
  // Upright: the track runs from the bottom (minimum) to the top, as a
  // horizontal slider turned by 270 degrees.
  void setVertical(bool on) { vertical_ = on; update(); }
  bool isVertical() const { return vertical_; }

  std::function<void(Slider*)> onTouchDown;
  std::function<void(Slider*)> onValueChanged;
  std::function<void(Slider*)> onTouchUp;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void touchesCancelled() override;

 private:
  QRectF trackRect() const;
  QSizeF thumbSize() const;
  // Where along the track the thumb's centre stands for the value.
  qreal thumbPosition() const;
  qreal paintedAt_ = -1;  // thumbPosition() when last drawn
  float valueAt(qreal x) const;
  // The size along the track and across it, and a touch's place along it.
  QSizeF trackSpace() const { return vertical_ ? QSizeF(height(), width()) : QSizeF(size()); }
  qreal along(const QPointF& p) const { return vertical_ ? height() - p.y() : p.x(); }
  float value_ = 0, min_ = 0, max_ = 1;
  bool continuous_ = true;
  bool vertical_ = false;
  bool tracking_ = false;
  QPixmap minTrack_, maxTrack_, thumb_;
  QColor minColor_ = QColor(255, 173, 31);
  QColor maxColor_ = QColor(255, 255, 255, 140);
};

// A bar that shows a fraction (the buffer bar under the play slider). A new
// fraction draws the bar again only when the filled part grows or shrinks by
// half a pixel or more.
class ProgressView : public View {
  Q_OBJECT
 public:
  explicit ProgressView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  void setProgress(float p);
  float progress() const { return progress_; }
  void setProgressTintColor(const QColor& c) { tint_ = c; update(); }
  void setTrackTintColor(const QColor& c) { track_ = c; update(); }
  void setProgressImage(const QPixmap& pm) { progressImage_ = pm; update(); }
  void setTrackImage(const QPixmap& pm) { trackImage_ = pm; update(); }

 protected:
  void paintEvent(QPaintEvent* e) override;
  bool event(QEvent* e) override;

 private:
  float progress_ = 0;
  qreal paintedWidth_ = -1;  // the filled width when last drawn
  QColor tint_ = QColor(255, 255, 255, 200);
  QColor track_ = QColor(255, 255, 255, 80);
  QPixmap progressImage_, trackImage_;
};

// An on/off switch.
class Switch : public View {
  Q_OBJECT
 public:
  explicit Switch(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  void setOn(bool on, bool animated = false);
  bool isOn() const { return on_; }
  void setOnTintColor(const QColor& c) { onColor_ = c; update(); }
  std::function<void(Switch*)> onValueChanged;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  bool on_ = false;
  QColor onColor_ = QColor(94, 216, 219);
};

// The dots under a paging scroll view (banners).
class PageControl : public View {
  Q_OBJECT
 public:
  explicit PageControl(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  void setNumberOfPages(int n) { pages_ = qMax(0, n); update(); }
  int numberOfPages() const { return pages_; }
  void setCurrentPage(int p) { current_ = qBound(0, p, qMax(0, pages_ - 1)); update(); }
  int currentPage() const { return current_; }
  void setPageIndicatorTintColor(const QColor& c) { dot_ = c; update(); }
  void setCurrentPageIndicatorTintColor(const QColor& c) { currentDot_ = c; update(); }
  void setHidesForSinglePage(bool on) { hidesSingle_ = on; update(); }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  int pages_ = 0, current_ = 0;
  bool hidesSingle_ = false;
  QColor dot_ = QColor(255, 255, 255, 130);
  QColor currentDot_ = QColor(255, 255, 255);
};
