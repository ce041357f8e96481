// Screens of the store front against the stand-in server's catalogue: the
// front at two ages, each kind of grid on its pane stack, and the age chooser.
#include "RootScreen.h"
#include "ScreenRegistry.h"
#include "StandInServer.h"
#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "catalog/CategoryController.h"
#include "catalog/ChangeAgeViewController.h"
#include "catalog/MoreStoriesViewController.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"

namespace {

// The root screen on the more-stories tab, its categories and pictures loaded.
MoreStoriesViewController* showStoreFront(ScreenContext& ctx, const QString& ageTitle, qint64 age) {
  // The order matters: a fresh hub, then the server, then the stored age, and the root screen
  // last, so that the store front finds the age and the banners in place when it is built.
  AppDelegate::resetShared();
  StandInServer::shared();
  // The age is kept in two places, a title under the chooser's key and a number in the local
  // cache. Callers must pass a matching pair, such as "3~4岁" with 3, "全部" with 10 or "胎宝宝" with
  // -1.
  UserDefaults::standard().setString(ageTitle, QString::fromLatin1(ChangeAgeViewController::kCategoryViewAgeKey));
  QivConfigUtil::updateLocalCacheAge(age);
  AppDelegate* app = AppDelegate::shared();
  // The server's banners, as the preload answer brings them.
  app->handlePreloadResult(StandInServer::call(QStringLiteral("wenlo.preload"), {}));
  RootScreen::show(ctx);
  MoreStoriesViewController* front = app->headVC->moreStoriesViewController;
  // Filled categories are a condition that can be polled. The pictures that follow have none here,
  // hence the fixed wait after it.
  StandInServer::waitFor([front] { return front && !front->currentCatArray.isEmpty(); });
  ctx.settle(2500);  // tiles and banners arrive
  return front;
}

// Pushes a grid on the store front's stack and waits for its pictures.
void showGrid(ScreenContext& ctx, MoreStoriesViewController* front, CategoryController* grid) {
  // The push comes first and the wait second: the grid's list is watched only once the grid is on
  // the stack, and its pictures then get the same fixed time as the front's.
  front->PSSViewController(grid);
  StandInServer::waitFor([grid] { return !grid->catListArray.isEmpty(); });
  ctx.settle(2500);
}

}  // namespace

SCREEN(store_front_age3, "store-front-age3", "store front for a child of 3: banners, entry buttons, category tiles") {
  showStoreFront(ctx, QStringLiteral("3~4岁"), 3);
  return nullptr;
}

SCREEN(store_front_all, "store-front-all", "store front for every age: both big tiles") {
  showStoreFront(ctx, QStringLiteral("全部"), 10);
  return nullptr;
}

SCREEN(store_front_all_scrolled, "store-front-all-scrolled", "store front for every age, scrolled to its last tiles") {
  MoreStoriesViewController* front = showStoreFront(ctx, QStringLiteral("全部"), 10);
  // Content height less visible height is the largest useful offset: 2000 of content in a view 700
  // high would give 1300. It is read after showStoreFront has returned, when the tiles that decide
  // the height have had time to arrive.
  front->myScrollView->setContentOffset(
      QPointF(0, front->myScrollView->contentSize().height() - front->myScrollView->height()));
  ctx.settle(300);
  return nullptr;
}

SCREEN(store_front_unborn, "store-front-unborn", "store front for an unborn child (胎宝宝)") {
  MoreStoriesViewController* front = showStoreFront(ctx, QStringLiteral("胎宝宝"), -1);
  // A fixed offset moves the upper 330 units out of view, so the part below them is what gets
  // pictured.
  front->myScrollView->setContentOffset(QPointF(0, 330));
  ctx.settle(300);
  return nullptr;
}

SCREEN(store_front_empty_age, "store-front-empty-age", "store front whose chosen age has no category") {
  AppDelegate::resetShared();
  AppDelegate::shared()->catListArray = {
      QVariantMap{{"cat_code", "1"}, {"cat_parent", "0"}, {"cat_group_age_scope", "3-5"}}};
  MoreStoriesViewController* front = showStoreFront(ctx, QStringLiteral("9~10岁"), 9);
  front->myScrollView->setContentOffset(QPointF(0, 330));
  ctx.settle(300);
  return nullptr;
}

SCREEN(store_grid_toplists, "store-grid-toplists", "the top-list grid on the store front's stack") {
  MoreStoriesViewController* front = showStoreFront(ctx, QStringLiteral("3~4岁"), 3);
  // The string given to the constructor selects the kind of grid; the topic screen differs from
  // this one in that string alone.
  showGrid(ctx, front, new CategoryController(QStringLiteral("topList")));
  return nullptr;
}

SCREEN(store_grid_topics, "store-grid-topics", "the topic grid on the store front's stack") {
  MoreStoriesViewController* front = showStoreFront(ctx, QStringLiteral("3~4岁"), 3);
  showGrid(ctx, front, new CategoryController(QStringLiteral("topicList")));
  return nullptr;
}

SCREEN(store_grid_subcategories, "store-grid-subcategories", "the sub-categories of a tile (科普百科)") {
  MoreStoriesViewController* front = showStoreFront(ctx, QStringLiteral("全部"), 10);
  // This grid is opened through the tile's own action, not by pushing a controller as showGrid
  // does. The tile is found by its object name, which ends in the category code; if no button has
  // that name, the loop does nothing and the front itself is pictured.
  for (Button* b : front->categoryView->findChildren<Button*>(QStringLiteral("catTile_6705")))
    b->sendActionsForEvent();
  // No pointer to the new grid is held here, so there is no list to poll and a fixed wait covers
  // both its entries and its pictures.
  ctx.settle(2500);
  return nullptr;
}

SCREEN(store_age_chooser, "store-age-chooser", "the age chooser over the store front") {
  MoreStoriesViewController* front = showStoreFront(ctx, QStringLiteral("3~4岁"), 3);
  // The handler is called with its own button as the sender, as a tap would do; the wait lets the
  // chooser appear.
  front->changeAge(front->changeAgeBtn);
  ctx.settle(600);
  return nullptr;
}
