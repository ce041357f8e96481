#pragma once
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

// The action panel of a story row: a coloured strip with two or three evenly
// spaced buttons that lies beyond the row's right edge and slides in over the
// row's download and play buttons.
class cellPanel : public View {
  Q_OBJECT
 public:
  // n buttons, at least 2 (more than 3 make 3).
  cellPanel(const QRectF& frame, int n, QWidget* parent = nullptr);

  Button* button1 = nullptr;
  Button* button2 = nullptr;
  Button* button3 = nullptr;  // null with two buttons

  static Button* creatButttonWithTitle(const QString& title, const QRectF& frame, QWidget* parent = nullptr);
  // The panel claims no touches for the gesture recognisers that ask it.
  bool gestureRecognizerShouldReceiveTouch() const { return false; }

  // The row's slide operations: out to (rowWidth - W, 0) with the toggle
  // coloured, in to (rowWidth, 0) with the toggle clear; the toggle's picture
  // follows when the 0.3 s animation (0 s when not animated) completes.
  void outMoreButtonViewAnimated(Button* showMoreBtn, bool animated, int rowWidth = 820);
  void inMoreButtonViewAnimated(Button* showMoreBtn, bool animated, int rowWidth = 820);
  bool isOut() const { return out_; }
  // The buttons' x as computed (frames themselves are whole points).
  QList<qreal> buttonOriginsX() const { return xs_; }

 private:
  Button* background_ = nullptr;
  bool out_ = false;
  QList<qreal> xs_;
};
