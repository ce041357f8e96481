#pragma once

class AppDelegate;
class BodyViewController;
class MoreStoriesViewController;
class ScreenContext;
class SongListViewController;

// The app's own root screen in the tool's window, made as the app makes it
// after its launch screen: the hub's root controllers (the head bar, the play
// panel and the mine stack) built and the root screen shown, on the store
// front as after a start. The hub is taken as the screen has prepared it:
// made afresh with AppDelegate::resetShared, its lists and flags set before.
namespace RootScreen {
AppDelegate* show(ScreenContext& ctx);
// The root screen with the head bar's mine tab tapped; answers its root pane.
BodyViewController* mineTab(ScreenContext& ctx);
// A fresh hub against the stand-in server and the root screen on the store
// front for a child of four (3~4岁), its categories loaded.
MoreStoriesViewController* storeFront(ScreenContext& ctx);
// The list pane on top of the store front's stack once its first answer is in
// and its covers have arrived (null when the top is no list pane).
SongListViewController* topListPane(ScreenContext& ctx, MoreStoriesViewController* front);
}  // namespace RootScreen
