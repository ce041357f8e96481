/*
 * Drives the app's shared hub into a known state and shows its root screen in the tool's window.
 * show builds the controllers on whatever hub is current; mineTab and storeFront go through it,
 * and topListPane carries on from the front that storeFront returns. The waits run the event loop,
 * so the app's own loading goes on meanwhile.
 */
#include "RootScreen.h"

#include "ScreenRegistry.h"
#include "StandInServer.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "catalog/ChangeAgeViewController.h"
#include "catalog/MoreStoriesViewController.h"
#include "catalog/SongListViewController.h"
#include "platform/Clock.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"

namespace RootScreen {

AppDelegate* show(ScreenContext& ctx) {
  AppDelegate* app = AppDelegate::shared();
  // The hub gets its window before it builds the root controllers and shows homeVC.
  app->window = ctx.window();
  app->buildRootControllers();
  ctx.showRoot(app->homeVC);
  return app;
}

BodyViewController* mineTab(ScreenContext& ctx) {
  AppDelegate* app = show(ctx);
  app->headVC->mineBtnClick(app->headVC->mineBtn);
  // The stack puts its root pane in place once the tab has shown.
  BodyViewController* body = app->bodyVC;
  // The result of the wait is not passed on: after five seconds body is returned as it stands.
  StandInServer::waitFor([body] { return body && body->isViewLoaded(); }, 5000);
  return body;
}

MoreStoriesViewController* storeFront(ScreenContext& ctx) {
  // The reset comes first because StandInServer::shared writes the API address into the current
  // hub; a later reset would drop it.
  AppDelegate::resetShared();
  StandInServer::shared();
  Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
  HttpClient::setReachableOverride(true);
  QivConfigUtil::setSettingMoreSwitch(true);
  // With the clock at 2024-05-10 this gives 2020-03-10, a child who has turned four.
  const QDate birthday = Clock::now().date().addYears(-4).addMonths(-2);
  UserDefaults::standard().setString(birthday.toString(QStringLiteral("yyyy-MM-dd")),
                                     QString::fromLatin1(QivConfigUtil::kKidBirthday));
  UserDefaults::standard().setString(QStringLiteral("3~4岁"),
                                     QString::fromLatin1(ChangeAgeViewController::kCategoryViewAgeKey));
  QivConfigUtil::updateLocalCacheAge(3);
  AppDelegate* app = AppDelegate::shared();
  // The preload answer goes into the same hub that show then builds on, so it is there before the
  // controllers are.
  app->handlePreloadResult(StandInServer::call(QStringLiteral("wenlo.preload"), {}));
  show(ctx);
  MoreStoriesViewController* front = app->headVC->moreStoriesViewController;
  StandInServer::waitFor([front] { return front && !front->currentCatArray.isEmpty(); });
  ctx.settle(800);
  return front;
}

SongListViewController* topListPane(ScreenContext& ctx, MoreStoriesViewController* front) {
  // front must not be null here; a top controller of another type, or none, gives null.
  auto* pane = qobject_cast<SongListViewController*>(front->psstackedVC->topViewController());
  if (!pane) return nullptr;
  StandInServer::waitFor([pane] { return !pane->isLoading; });
  ctx.settle(2500);  // covers arrive, the pane has slid in
  return pane;
}

}  // namespace RootScreen
