#pragma once
#include <QColor>
#include <QEasingCurve>
#include <QRectF>
#include <functional>

class QWidget;

// View animations in the manner of the tablet toolkit: the changes made inside
// animate() through the setters below are animated together over the given
// duration, then the completion runs (with true when every animation ran to its
// end). Outside animate() the setters apply at once. A duration of 0 applies
// the changes at once and runs the completion on the next turn of the event loop.
// A new animation of the same property of the same view replaces the running one
// (a delayed one when its delay ends, starting from the value reached by then).
class Animator {
 public:
  using Completion = std::function<void(bool finished)>;

  static void animate(double seconds, const std::function<void()>& changes, Completion completion = {},
                      QEasingCurve::Type curve = QEasingCurve::InOutQuad);
  static void animateWithDelay(double seconds, double delaySeconds, const std::function<void()>& changes,
                               Completion completion = {}, QEasingCurve::Type curve = QEasingCurve::InOutQuad);

  static void setFrame(QWidget* w, const QRectF& frame);
  static void setAlpha(QWidget* w, qreal alpha);
  static void setBackgroundColor(QWidget* w, const QColor& color);  // View only
  static void setCenter(QWidget* w, const QPointF& center);

  // Ready-made transitions.
  enum class Edge { Left, Right, Top, Bottom };
  // Slides the view in from beyond an edge of its parent to its current frame.
  static void slideIn(QWidget* w, Edge from, double seconds = 0.3, Completion completion = {});
  // Slides the view out beyond an edge; hides it at the end.
  static void slideOut(QWidget* w, Edge to, double seconds = 0.3, Completion completion = {});
  static void fadeIn(QWidget* w, double seconds = 0.3, Completion completion = {});
  // Fades out and hides the view (alpha is put back to 1 afterwards).
  static void fadeOut(QWidget* w, double seconds = 0.3, Completion completion = {});

  // Stops every animation of the widget, leaving it where it is.
  static void cancelAnimations(QWidget* w);
  static bool isAnimating(QWidget* w);
  // Number of view animations running now (tests and the screenshot tool).
  static int runningCount();
  // Multiplies every duration (0 makes all animations instant; tests, screenshots).
  static void setSpeedFactor(double factor);
  static double speedFactor();
};
