#pragma once
#include <QPoint>
#include <QPointF>
#include <Qt>

#include "TestHome.h"

class QWidget;
class QWindow;
class Window;

// A person's mouse, wheel and keys, delivered the way the windowing system
// delivers them: to the top-level window that shows a view, at the window's
// pixels, so that they take the real path (the window's scaling stage, the
// scroll views' gesture handling, the application's propagation to parents).
// Points are given in a view's own coordinates (points of the layout).
namespace UserInput {

// Where a point of view lies in its top-level window's own coordinates.
QPointF windowPoint(const QWidget* view, const QPointF& local);
// The top-level window that shows view.
QWindow* windowOf(const QWidget* view);

// The wheel over a point of view (its centre by default). angle: eighths of a
// degree (120 = one notch); pixels: a touchpad's deltas.
void wheel(QWidget* over, const QPoint& angle, const QPoint& pixels = QPoint(),
           Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::ScrollPhase phase = Qt::NoScrollPhase);
void wheelAt(QWidget* over, const QPointF& local, const QPoint& angle, const QPoint& pixels = QPoint(),
             Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::ScrollPhase phase = Qt::NoScrollPhase);
// Wheel notches down (positive) or up (negative) over a view's centre.
void wheelNotches(QWidget* over, int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A touchpad's swipe over a view's centre as Wayland delivers it, in scroll
// phases: its begin (no movement), moves of pixels each, its end.
void swipe(QWidget* over, const QPoint& pixels, int moves);

// A press and release of a mouse button over a point of view (its centre by default).
void click(QWidget* view, Qt::MouseButton button = Qt::LeftButton);
void clickAt(QWidget* view, const QPointF& local, Qt::MouseButton button = Qt::LeftButton);
void press(QWidget* view, const QPointF& local, Qt::MouseButton button = Qt::LeftButton);
void release(QWidget* view, const QPointF& local, Qt::MouseButton button = Qt::LeftButton);

// A person's pause between inputs, on the input's own clock: the events
// after it are stamped ms later than they would be, so that a tap after it
// is a tap of its own and not the next of a series (a double click), without
// waiting for the time to pass. What the app does by the wall clock (its
// animations and timers) is not moved on.
void pause(int ms);

// The keyboard's focus leaves every window of the app, as when another
// program's window is clicked; keys still reach a window the pointer is over.
void focusElsewhere();
// A key pressed and released in the window that shows view (its focus widget
// gets it, as when the window is active).
void key(QWidget* anyView, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A key held down until it repeats: its press, then its repeats, then its
// release. The repeats come as an X server sends them and the platform may
// pass them on: unmarked, each a release and a press at the same moment
// (pairs), or further presses without a release (detectable auto-repeat).
void holdKey(QWidget* anyView, Qt::Key key, int repeats, bool pairs = true);

}  // namespace UserInput

// A window of the app as it starts: scaled onto its stage (the screen of the
// offscreen platform is smaller than the layout), shown and active. Events go
// through it with UserInput.
class StagedWindowTest : public HomeTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  Window* window = nullptr;
};
