#pragma once
#include <QPixmap>

#include "platform/ui/View.h"

// The play-position slider of the play panel: a value from 0 to 1 drawn with
// a played track picture left of the thumb, a remaining track picture right
// of it and a thumb picture. It is not continuous: dragging reports each move
// (dragged), and the value is final when the touch ends, inside or outside
// (touchUp). A touch down reports touchDown first; a tap sets the value
// where it lands.
class PlayProgressSlider : public View {
  Q_OBJECT
 public:
  explicit PlayProgressSlider(const QRectF& frame, QWidget* parent = nullptr);

  float value() const { return value_; }
  void setValue(float value);
  bool isTracking() const { return tracking_; }

  void setMinimumTrackImage(const QPixmap& image) { minTrack_ = image; update(); }
  void setMaximumTrackImage(const QPixmap& image) { maxTrack_ = image; update(); }
  void setThumbImage(const QPixmap& image) { thumb_ = image; update(); }
  // The track is this high, centred in the slider's height; the rest of the
  // height is room for the thumb, which is taller than the track.
  void setTrackHeight(qreal h) { trackHeight_ = h; update(); }
  qreal trackHeight() const { return trackHeight_; }

  // Touch steps as a finger would make them (tests, keyboard).
  void simulateTouchDown(float value);
  void simulateDrag(float value);
  void simulateTouchUp(float value);

 signals:
  void touchDown();
  void dragged();
  void touchUp();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  float valueAt(qreal x) const;
  QSizeF thumbSize() const;
  float value_ = 0;
  qreal trackHeight_ = 8;
  bool tracking_ = false;
  QPixmap minTrack_, maxTrack_, thumb_;
};
