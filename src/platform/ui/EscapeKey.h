#pragma once
#include <functional>

class Button;
class QWidget;

// The Escape key of the app's window closes the topmost thing on screen that
// a tap outside it or its back button would close: a popup, an alert, a
// sheet, a pushed pane. Views say what Escape does while they are the topmost
// visible view that says anything; a barrier (a view over the whole window
// that Escape does not close) keeps Escape from what lies below it.
namespace EscapeKey {

// What Escape runs while view is on top (replaces a barrier on the view).
void setAction(QWidget* view, std::function<void()> action);
// Escape taps the button, as a finger would, while it is on top and enabled.
void tapsButton(Button* button);
// Escape stops at view and does nothing (unless the view has an action).
void setBarrier(QWidget* view);
// Forgets what the view said.
void clear(QWidget* view);

// Runs the action of the topmost visible view under root that has one; false
// when none ran (nothing to close, or a barrier on top).
bool press(QWidget* root);

// Lets Escape reach press() on the app's current window (made once for the
// application, on the first window).
void install(QWidget* window);

}  // namespace EscapeKey
