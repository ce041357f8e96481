// Screens of the mine tab's root pane: the card, the shortcut panel and the
// scene shelf (empty, three and nine scenes, in edit mode), the first-launch
// scene overlay in each of its states, and the two scene choosers.
#include "RootScreen.h"
#include "ScreenRegistry.h"
#include "StandInServer.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "lists/MoreSceneViewController.h"
#include "lists/addSceneViewController.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "download/Downloader.h"
#include "model/Song.h"

namespace {

// The stand-in server's scenes (every age), as the chooser gets them.
QList<ScenePtr> serverScenes() {
  QList<ScenePtr> out;
  const QVariantMap answer =
      StandInServer::call(QStringLiteral("wenlo.getAudioScenes"), {{"default", ""}, {"age", "all"}});
  // An entry that can't be turned into a scene gives null and is left out, so the result may be
  // shorter than the server's list.
  for (const QVariant& v : answer.value(QStringLiteral("scene_list")).toList())
    if (ScenePtr s = Scene::initWithDictionary(v)) out << s;
  return out;
}

// Stored scenes outlast the screen that put them there, so showMine() calls this before storing
// its own.
void clearStoredScenes() {
  for (const ScenePtr& s : QivDBUtil::getScenesArray()) QivDBUtil::removeScene(s);
}

// The root screen on the mine tab with the given scenes stored.
BodyViewController* showMine(ScreenContext& ctx, const QList<ScenePtr>& scenes, bool signedIn = false,
                             bool moreSwitch = false) {
  // Everything up to the call of RootScreen::mineTab() prepares what the tab reads when it is
  // built, so a setting added here belongs before that call.
  AppDelegate::resetShared();
  StandInServer::shared();
  UserDefaults& d = UserDefaults::standard();
  clearStoredScenes();
  // Follows the clearing, so the shelf holds exactly the given scenes. An empty list leaves just
  // the add tile.
  QivDBUtil::addSceneList(scenes);
  QivConfigUtil::updateChangeSureParents(false);
  QivConfigUtil::setSettingMoreSwitch(moreSwitch);
  if (signedIn) {
    d.setString(QStringLiteral("sandbox-demo-token"), QStringLiteral("app_token"));
    d.setString(QStringLiteral("小文"), QStringLiteral("kid_nickname"));
    // Counted back from the app's clock, so the child is four years and three months old on
    // whatever day the screen is drawn. A fixed birthday would make the age on the card grow.
    d.setString(Clock::now().addYears(-4).addMonths(-3).toString("yyyy-MM-dd"), QStringLiteral("kid_birthday"));
  } else {
    // A signed-out screen may follow a signed-in one with the same defaults, so the keys are
    // removed and not just left unset. The picture key is among them, although the branch above
    // doesn't write it.
    for (const char* k : {"app_token", "kid_nickname", "kid_birthday", "kid_middle_img"})
      d.removeObjectForKey(QString::fromLatin1(k));
  }
  BodyViewController* body = RootScreen::mineTab(ctx);
  ctx.settle(1500);  // scene pictures arrive
  return body;
}

QList<ScenePtr> firstScenes(int n) {
  QList<ScenePtr> all = serverScenes();
  // mid() returns what there is when the server has fewer than n scenes, so a short list is no
  // error here.
  QList<ScenePtr> out = all.mid(0, n);
  return out;
}

// The first-launch overlay in a given end state (or waiting).
QWidget* firstLaunch(ScreenContext& ctx, std::optional<BodyViewController::ScenesState> state) {
  // Starts with no stored scenes, as on a first launch.
  BodyViewController* body = showMine(ctx, {});
  body->initGetAudioScenesView();
  // Without a state the overlay is left as initGetAudioScenesView() put it up, which is the
  // waiting picture.
  if (state) body->showGetAudioScenesState(*state);
  // An empty optional compares unequal to any state, so the waiting case passes by without a test
  // of its own.
  if (state == BodyViewController::ScenesState::EndOK) {
    for (const ScenePtr& s : firstScenes(7)) body->appendScene(s);
    // Runs once after the loop, so the shelf is laid out with the seven scenes together. The wait
    // after it lets their pictures load.
    body->dressSceneScrollView();
    ctx.settle(1500);
  }
  return nullptr;
}

}  // namespace

SCREEN(mine_shelf_empty, "mine-shelf-empty", "mine tab, signed out, no scenes: the card and the add tile") {
  showMine(ctx, {});
  return nullptr;
}

SCREEN(mine_shelf_3, "mine-shelf-3", "mine tab with three standard scenes, signed in") {
  showMine(ctx, firstScenes(3), true);
  return nullptr;
}

SCREEN(mine_shelf_9, "mine-shelf-9", "mine tab with nine scenes (one custom), all five shortcuts and a badge") {
  // Eight from the server and the custom one below make the nine.
  QList<ScenePtr> scenes = firstScenes(8);
  auto custom = std::make_shared<Scene>();
  // A custom scene doesn't come from the server, so its fields are filled by hand; the flag is
  // what sets it apart from the standard ones.
  custom->sceneId = QStringLiteral("12c0ffee");
  custom->sceneName = QStringLiteral("周末去公园");
  custom->isCustomScene = true;
  scenes << custom;
  // The last argument turns on the setting switch, which the other shelf screens leave off.
  BodyViewController* body = showMine(ctx, scenes, true, true);
  // Registers three download tasks for the badge to count. This has to come after showMine(),
  // which replaces the delegate, or the tasks would be gone.
  for (int i = 0; i < 3; ++i) {
    auto item = std::make_shared<Song>();
    item->songId = QString::number(i);
    Downloader::initWithDownloadSong(item);
  }
  // The tab was built before the tasks existed, so its badge has to be refreshed by hand.
  body->updateMineButtonBadge();
  return nullptr;
}

SCREEN(mine_shelf_edit, "mine-shelf-edit", "mine tab in edit mode: delete buttons, rename on the custom scene") {
  QList<ScenePtr> scenes = firstScenes(5);
  auto custom = std::make_shared<Scene>();
  custom->sceneId = QStringLiteral("07a1b2c3");
  custom->sceneName = QStringLiteral("洗澡歌");
  custom->isCustomScene = true;
  // Put in third place, with standard scenes on both sides, so both kinds of edit tile can be seen
  // next to each other.
  scenes.insert(2, custom);
  BodyViewController* body = showMine(ctx, scenes, true);
  // Edit mode is turned on after the shelf is built, with the tab's own edit button as the sender.
  body->toShowEditView(body->editBtn);
  return nullptr;
}

SCREEN(mine_shelf_rename, "mine-shelf-rename", "mine tab: the rename alert of a custom scene") {
  auto custom = std::make_shared<Scene>();
  custom->sceneId = QStringLiteral("07a1b2c3");
  custom->sceneName = QStringLiteral("洗澡歌");
  custom->isCustomScene = true;
  QList<ScenePtr> scenes = firstScenes(2);
  // Appended after two standard scenes, it lands at index 2, the index the rename below depends
  // on.
  scenes << custom;
  BodyViewController* body = showMine(ctx, scenes, true);
  body->toShowEditView(body->editBtn);
  // Edit mode has to be on by now, as the rename button is looked up by name inside the edit view
  // of tile 2. Changing the number of scenes above means changing this index.
  body->renameScene(body->editViewArray[2]->findChild<Button*>(QStringLiteral("renameSceneBtn")));
  ctx.settle(400);
  return nullptr;
}

SCREEN(mine_first_launch_waiting, "mine-first-launch-waiting", "first-launch scene overlay: waiting") {
  // No state is given, so the overlay stays waiting.
  return firstLaunch(ctx, std::nullopt);
}

SCREEN(mine_first_launch_added, "mine-first-launch-added", "first-launch scene overlay: scenes added") {
  return firstLaunch(ctx, BodyViewController::ScenesState::EndOK);
}

SCREEN(mine_first_launch_no_network, "mine-first-launch-no-network", "first-launch scene overlay: no network") {
  return firstLaunch(ctx, BodyViewController::ScenesState::EndNoNetwork);
}

SCREEN(mine_first_launch_time_out, "mine-first-launch-time-out", "first-launch scene overlay: timed out") {
  return firstLaunch(ctx, BodyViewController::ScenesState::EndTimeOut);
}

SCREEN(mine_first_launch_net_error, "mine-first-launch-net-error", "first-launch scene overlay: network error") {
  return firstLaunch(ctx, BodyViewController::ScenesState::EndNetError);
}

SCREEN(add_scene_chooser, "add-scene-chooser", "the add-scene chooser over the mine tab") {
  BodyViewController* body = showMine(ctx, firstScenes(3), true);
  // Opened with the tab's add tile as the sender, over the three scenes already stored.
  body->toShowMoreSceneView(body->addSceneBtn);
  ctx.settle(600);
  return nullptr;
}

SCREEN(more_scenes_chooser, "more-scenes-chooser", "the more-scenes chooser: stored scenes marked, two checked") {
  BodyViewController* body = showMine(ctx, firstScenes(2), true);
  // The chooser is opened by notification and not by a direct call, so the tab has to be up and
  // listening first.
  NotificationCenter::defaultCenter().post(Notifications::addNomalScene);
  // Looked up right after the post, with no wait in between, so the chooser has to be on the stack
  // by the time post() returns.
  auto* chooser = qobject_cast<MoreSceneViewController*>(AppDelegate::shared()->psstackedVC->topViewController());
  // The check boxes depend on the scenes, which come from the server. A null chooser fails the
  // test and the wait runs out.
  StandInServer::waitFor([chooser] { return chooser && !chooser->sceneArray.isEmpty(); });
  ctx.settle(2000);
  if (chooser) {
    // Boxes 3 and 6 lie past the two stored scenes as long as the chooser keeps the server's
    // order, so marked and checked rows can be told apart.
    chooser->checkBoxAction(chooser->checkBoxAt(3));
    chooser->checkBoxAction(chooser->checkBoxAt(6));
  }
  Q_UNUSED(body);
  return nullptr;
}

SCREEN(mine_account_page, "mine-account-page", "the member's account page from the recharge shortcut, signed in") {
  BodyViewController* body = showMine(ctx, firstScenes(3), true, true);
  body->toShowMyRechargeView(body->myRechargeBtn);
  // The web view is made on the way, so its existence is tested before its loading state. The wait
  // ends after 8 seconds at the latest, and the screen is drawn as it then stands.
  StandInServer::waitFor([body] { return body->payWebView && !body->payWebView->isLoading(); }, 8000);
  ctx.settle(1500);
  return nullptr;
}
