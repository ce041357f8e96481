// Screens of the scenes: the scene pane (filled, the three pages of the
// empty guide, the error page), the scene editor, its add-stories panel on
// each tab, and the add-to-scenes sheet.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "SandboxServer.h"
#include "RootScreen.h"
#include "ScreenRegistry.h"
#include "StandInServer.h"
#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "lists/AddSongToScenesController.h"
#include "lists/AddSongsListViewController.h"
#include "lists/EditSceneController.h"
#include "lists/SceneSongsSearchViewController.h"
#include "lists/SceneViewController.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/net/NetworkError.h"
#include "platform/net/XmlRpcRequest.h"
#include "platform/ui/Button.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"

namespace {

ScenePtr makeScene(const QString& id, const QString& name, bool custom = false) {
  auto s = std::make_shared<Scene>();
  s->sceneId = id;
  s->sceneName = name;
  s->isCustomScene = custom;
  return s;
}

SongPtr story(qint64 id) {
  const QVariantMap answer = StandInServer::call(QStringLiteral("wenlo.getAudioInfo"), {{"audio_id", QString::number(id)}});
  return Song::buildSongObjectForDict(answer.value(QStringLiteral("audio")),
                                      answer.value(QStringLiteral("audio_domain")).toString());
}

// The root screen on the mine tab with the given scenes stored (and nothing
// else in them).
void showScenesMine(ScreenContext& ctx, const QList<ScenePtr>& scenes) {
  // All the state is laid down between this reset and mineTab() at the end, so that the root
  // screen finds the scenes, settings and keywords when it is built.
  AppDelegate::resetShared();
  // The result is dropped: the call is there to have the server up before the app makes its first
  // request.
  StandInServer::shared();
  // Scenes left in the store by an earlier screen would show up beside the given ones, so they are
  // removed before the new list is added.
  for (const ScenePtr& s : QivDBUtil::getScenesArray()) QivDBUtil::removeScene(s);
  QivDBUtil::addSceneList(scenes);
  QivConfigUtil::updateChangeSureParents(false);
  QivConfigUtil::setSettingMoreSwitch(true);
  // Puts the child's birthday four years before the app's clock, so the age follows the clock and
  // does not drift as time passes.
  UserDefaults::standard().setString(Clock::now().addYears(-4).toString("yyyy-MM-dd"), QStringLiteral("kid_birthday"));
  QJsonArray words;
  for (const char* w : {"晚安", "小熊", "恐龙", "公主", "儿歌", "三字经", "睡前", "英语", "数学", "唐诗", "动物", "汽车",
                        "宇宙", "海洋"})
    words.append(QJsonObject{{"qiv_keyword", QString::fromUtf8(w)}});
  // The stored value is a list of two: the keywords as compact JSON text, then a time one day
  // ahead of the clock. The words are objects with a qiv_keyword field, not plain strings, and the
  // order of the two items matters.
  UserDefaults::standard().setObject(
      QVariantList{QString::fromUtf8(QJsonDocument(words).toJson(QJsonDocument::Compact)), Clock::now().addDays(1)},
      QString::fromLatin1(QivConfigUtil::kHotKeywordsArray));
  RootScreen::mineTab(ctx);
  ctx.settle(300);
}

// Opens the scene on top of the stack and waits for its content. The scene must already be in the
// store, because the wait looks it up there by id and uses the result without a null check;
// showScenesMine sees to that.
SceneViewController* openScene(ScreenContext& ctx, const ScenePtr& scene) {
  auto* pane = new SceneViewController(scene);
  AppDelegate::shared()->psstackedVC->pushViewController(pane, nullptr, false);
  // A scene with stories is ready when its list has filled. An empty one would keep the list empty
  // for good, so the second test ends the wait when the stored scene is marked local. The store is
  // asked afresh on each poll, so a change to the flag is noticed.
  StandInServer::waitFor([pane] { return !pane->resultListArray.isEmpty() || QivDBUtil::getScene(pane->sceneId)->isLocal; });
  ctx.settle(1500);
  return pane;
}

SceneViewController* bedtime(ScreenContext& ctx) {
  const ScenePtr scene = makeScene(QStringLiteral("103"), QStringLiteral("睡前故事"));
  showScenesMine(ctx, {scene, makeScene(QStringLiteral("101"), QStringLiteral("起床啦"))});
  return openScene(ctx, scene);
}

// Shows one page of the guide for a custom scene without stories. Pages count from 0 and are 780
// wide, so page 2 sits at an offset of 1560.
QWidget* guide(ScreenContext& ctx, int page) {
  const ScenePtr scene = makeScene(QStringLiteral("26a1"), QStringLiteral("去公园"), true);
  showScenesMine(ctx, {scene});
  SceneViewController* pane = openScene(ctx, scene);
  if (pane->guideScroll) {
    pane->guideScroll->setContentOffset(QPointF(780 * page, 0), false);
    // The scroll handler is called by hand after the jump, so that whatever the pane works out
    // from the offset matches the page shown.
    pane->scrollViewDidScroll(pane->guideScroll);
  }
  ctx.settle(300);
  return nullptr;
}

// Answers null when the controller on top of the stack is not the editor, so callers have to test
// the result.
EditSceneController* editor(ScreenContext& ctx) {
  SceneViewController* pane = bedtime(ctx);
  pane->editSceneView();
  ctx.settle(1500);
  return qobject_cast<EditSceneController*>(AppDelegate::shared()->psstackedVC->topViewController());
}

// Opens the add-stories panel of the bedtime scene's editor on a tab: 0 search, 1 favourites, 2
// same-age listening, 3 same-age most chosen. Tabs 2 and 3 are given twice as long to settle as
// the others. Null is passed on when the editor did not open.
EditSceneController* panel(ScreenContext& ctx, int tab) {
  // Stored before the editor opens, so that a tab reading the store finds the stories on its first
  // load.
  for (qint64 id : {1001, 1016, 1030}) QivDBUtil::addSong(story(id), -4);
  EditSceneController* e = editor(ctx);
  if (!e) return nullptr;
  e->addSongs();
  ctx.settle(600);
  e->tabClicked(tab);
  ctx.settle(tab >= 2 ? 3000 : 1500);
  return e;
}

}  // namespace

SCREEN(scene_pane, "scene-pane", "a standard scene opened from the shelf, its stories fetched and stored") {
  bedtime(ctx);
  return nullptr;
}

SCREEN(scene_pane_guide_1, "scene-pane-guide-1", "an empty custom scene: the guide's first page") { return guide(ctx, 0); }
SCREEN(scene_pane_guide_2, "scene-pane-guide-2", "an empty custom scene: the guide's second page") { return guide(ctx, 1); }
SCREEN(scene_pane_guide_3, "scene-pane-guide-3", "an empty custom scene: the guide's third page") { return guide(ctx, 2); }

SCREEN(scene_pane_error, "scene-pane-error", "a standard scene whose first fetch found no network") {
  const ScenePtr scene = makeScene(QStringLiteral("105"), QStringLiteral("路上听"));
  showScenesMine(ctx, {scene});
  // Holds back one answer for 4000 ms, so the pane's own fetch is still under way when the failure
  // is handed to it below. Without the delay, stories could arrive first and there would be no
  // error page.
  StandInServer::shared()->setMisbehaviour(QStringLiteral("wenlo.getAudioList"), {.delayMs = 4000, .times = 1});
  // Pushed directly and not through openScene, whose wait is for stories that are not to arrive
  // here.
  auto* pane = new SceneViewController(scene);
  AppDelegate::shared()->psstackedVC->pushViewController(pane, nullptr, false);
  ctx.settle(300);
  // The failure is delivered by hand. The request carries the method name of the pane's own fetch,
  // so that the handler can tell which call failed.
  XmlRpcRequest request;
  request.setMethod(QStringLiteral("wenlo.getAudioList"));
  pane->requestDidFailWithError(request, NetworkError(NetworkError::kURLDomain, NetworkError::NoNetwork));
  ctx.settle(1200);
  // The setting belongs to the shared server, so it is cleared to keep later screens from meeting
  // a delayed answer.
  StandInServer::shared()->clearMisbehaviour();
  return nullptr;
}

SCREEN(scene_editor, "scene-editor", "the scene editor with two stories checked") {
  EditSceneController* e = editor(ctx);
  if (e) {
    // The boxes are ticked through the editor's own action and not by setting their state, so the
    // editor's record of checked stories follows.
    e->checkBoxAction(e->checkBoxAt(1));
    e->checkBoxAction(e->checkBoxAt(3));
  }
  return nullptr;
}

SCREEN(add_stories_search, "add-stories-search", "the add-stories panel on its search tab: hot keywords") {
  panel(ctx, 0);
  return nullptr;
}

SCREEN(add_stories_search_results, "add-stories-search-results", "the add-stories panel: results of a search, two checked") {
  EditSceneController* e = panel(ctx, 0);
  if (e && e->searchVC) {
    e->searchVC->songSearchBar->setText(QStringLiteral("小"));
    // Setting the bar's text is one step and starting the search another, so the same word is
    // given to both to keep the bar and the results in agreement.
    e->searchVC->SuggestionsListNowSearch(QStringLiteral("小"));
    StandInServer::waitFor([e] { return !e->searchVC->addSongsListVC->resultListSet.isEmpty(); });
    // The checks are row indexes, set once the results are there, since they mean nothing for an
    // empty list. Writing the set does not redraw the rows, hence the reload after it.
    e->searchVC->addSongsListVC->checkIdexSet = {0, 2};
    e->searchVC->addSongsListVC->reloadSongTableView();
    ctx.settle(1500);
  }
  return nullptr;
}

SCREEN(add_stories_suggestions, "add-stories-suggestions", "the add-stories panel: suggestions while typing") {
  EditSceneController* e = panel(ctx, 0);
  if (e && e->searchVC) {
    // The search display is made active before the word goes in and the suggestions are asked for,
    // so that the list has a place to appear.
    e->searchVC->setSearchDisplayActive(true);
    e->searchVC->songSearchBar->setText(QStringLiteral("小"));
    e->searchVC->showSuggestionsFor(QStringLiteral("小"));
    ctx.settle(300);
  }
  return nullptr;
}

SCREEN(add_stories_favourites, "add-stories-favourites", "the add-stories panel on its favourites tab") {
  panel(ctx, 1);
  return nullptr;
}

SCREEN(add_stories_same_age, "add-stories-same-age", "the add-stories panel on its same-age listening tab") {
  panel(ctx, 2);
  return nullptr;
}

SCREEN(add_stories_most_chosen, "add-stories-most-chosen", "the add-stories panel on its same-age most chosen tab") {
  panel(ctx, 3);
  return nullptr;
}

SCREEN(add_to_scenes, "add-to-scenes", "the add-to-scenes sheet from a story row: three scenes, one checked") {
  const ScenePtr bed = makeScene(QStringLiteral("103"), QStringLiteral("睡前故事"));
  showScenesMine(ctx, {makeScene(QStringLiteral("101"), QStringLiteral("起床啦")), bed,
                 makeScene(QStringLiteral("2b7c"), QStringLiteral("我的小场景"), true),
                 makeScene(QStringLiteral("105"), QStringLiteral("路上听"))});
  const SongPtr s = story(1016);
  // Four scenes are stored and this one now holds the story, which leaves the three that the sheet
  // offers. SceneFolderId turns the scene's id into the folder the song is stored in.
  QivDBUtil::addSong(s, QivDBUtil::SceneFolderId(QStringLiteral("105")));
  auto* sheet = new AddSongToScenesController(s);
  AppDelegate::shared()->homeVC->presentViewController(sheet, false);
  ctx.settle(1200);
  // The row is picked through the table's selection handler once the sheet has settled, which
  // checks it as a tap would.
  sheet->didSelectRowAtIndexPath(sheet->sceneList, IndexPath::forRow(1));
  ctx.settle(200);
  return nullptr;
}

SCREEN(add_to_scenes_none, "add-to-scenes-none", "the add-to-scenes sheet when every scene holds the story") {
  showScenesMine(ctx, {makeScene(QStringLiteral("101"), QStringLiteral("起床啦"))});
  const SongPtr s = story(1016);
  // The sole stored scene already holds the story, so 1 - 1 = 0 scenes are left to offer. This
  // must be stored before the sheet is made.
  QivDBUtil::addSong(s, QivDBUtil::SceneFolderId(QStringLiteral("101")));
  auto* sheet = new AddSongToScenesController(s);
  AppDelegate::shared()->homeVC->presentViewController(sheet, false);
  ctx.settle(600);
  return nullptr;
}
