#pragma once
#include <functional>

class Button;
class QWidget;

// The keys of the app's window that close and confirm what is on top.
//
// Escape closes the topmost thing on screen that a tap outside it or its back
// button would close: a popup, an alert, a sheet, a pushed pane. Views say
// what Escape does while they are the topmost visible view that says
// anything; a barrier (a view over the whole window that Escape does not
// close) keeps Escape from what lies below it. The mouse's back button does
// what Escape does.
//
// Enter and Return press the default button of that same topmost layer (an
// alert's, a picker's), when it has one; otherwise they go to the focused
// field as typed keys. Space, while no text field has the keyboard, no layer
// with a default button is on top and the button is on screen with no layer
// over it (a modal overlay, a presented page, a popup), presses the
// play/pause button that the app names, as a finger would. A key held down
// acts once: its repeats go where its first press went.
namespace EscapeKey {

// What Escape runs while view is on top (replaces a barrier on the view).
void setAction(QWidget* view, std::function<void()> action);
// Escape taps the button, as a finger would, while it is on top and enabled.
void tapsButton(Button* button);
// Escape stops at view and does nothing (unless the view has an action).
void setBarrier(QWidget* view);
// What Enter and Return run while view is the topmost layer (the view Escape
// would act on). A view with only a default action also counts as a layer.
void setDefaultAction(QWidget* view, std::function<void()> action);
// The view's layer counts only while when() answers true: otherwise Escape
// and Enter pass it by to what lies below (a cancel button that always shows
// but has a search to end only now and then).
void setActiveWhile(QWidget* view, std::function<bool()> when);
// Forgets what the view said.
void clear(QWidget* view);

// Runs the action of the topmost visible view under root that has one; false
// when none ran (nothing to close, or a barrier on top).
bool press(QWidget* root);
// Runs the default action of the topmost layer under root; false when it has none.
bool pressDefault(QWidget* root);

// The button that Space presses (the play panel's play/pause button).
void setSpaceButton(Button* button);

// Lets the keys reach the app's current window, active or not (watches the
// application's keys from the first window on).
void install(QWidget* window);

}  // namespace EscapeKey
