// What Escape, Enter, Return, Space and the mouse's back button do on each
// layer of the running app, keys and buttons delivered through the window and
// its scaling stage: Escape closes exactly the topmost layer, Enter presses
// the default button of alerts and pickers.
#include <gtest/gtest.h>

#include <QTest>

#include "RunningAppFixture.h"
#include "UserInput.h"
#include "account/SettingViewController.h"
#include "account/SureParentsViewController.h"
#include "catalog/ChangeAgeViewController.h"
#include "catalog/MoreStoriesViewController.h"
#include "catalog/StoreController.h"
#include "catalog/StoreViewController.h"
#include "lists/AddSongToScenesController.h"
#include "lists/EditSceneController.h"
#include "lists/SceneViewController.h"
#include "lists/addSceneViewController.h"
#include "account/UserInfoViewController.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "model/Song.h"
#include "platform/UserDefaults.h"
#include "platform/services/SharePanel.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/WebBrowserViewController.h"
#include "platform/ui/Window.h"
#include "player/PlayViewController.h"
#include "player/SongPlayPanelView.h"
#include "player/SongViewController.h"
#include "settings/DebugToolViewController.h"
#include "settings/UserSettingViewController.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "study/MyStudyViewController.h"
#include "views/SceneSongCell.h"
#include "views/ScrollViewDelay.h"
#include "views/TapSeriesGuard.h"
#include "TestSettings.h"

namespace {


// Each test starts the whole app in a scaled, active window. The helpers below look the current
// screens up afresh at every call, because the keys under test take those screens away.
class KeyTableTest : public RunningAppTest {
 protected:
  void SetUp() override {
    RunningAppTest::SetUp();
    // Without this the app would open with the age page of a first start instead of the root
    // screen.
    UserDefaults::standard().setBool(false, k(QivConfigUtil::kFirstLaunch));
    // The scale has to be set before runApp() makes the window. It goes back to 0 right after, so
    // that it does not leak into windows made later.
    Window::setStartScale(0.75);
    runApp();
    Window::setStartScale(0);
    app()->window->activateWindow();
    // Key presses follow the keyboard focus, which a window has only while it is active; hence
    // both waits before any test sends a key.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app()->window.data()));
    ASSERT_TRUE(QTest::qWaitForWindowActive(app()->window.data()));
    // Proves that the stage really scales. At 1.0 the tests would pass without ever mapping a
    // click through it.
    ASSERT_LT(app()->window->layoutScale(), 1.0);
  }
  void key(Qt::Key k) { UserInput::key(app()->window, k); }
  // Null while another controller is on top, so the same call also answers whether the personal
  // centre is open.
  SettingViewController* centre() {
    return qobject_cast<SettingViewController*>(app()->mainController->topViewController());
  }
  // The alert on screen with this title.
  static AlertView* alertTitled(const QString& title) {
    // The first match wins; null when no visible alert has the title.
    for (AlertView* a : AlertView::visibleAlerts())
      if (a->title() == title) return a;
    return nullptr;
  }
  int scenesCalls() {
    int n = 0;
    // The comparison adds 1 for a matching call and 0 for any other.
    for (const SandboxCall& c : server.receivedCalls()) n += c.method == QLatin1String("wenlo.getAudioScenes");
    return n;
  }
  // The screen has come to rest: no view moves or fades any more, and no
  // passing notice lies over it. The next tap is one of its own, after a
  // person's pause on the input's clock (a tap soon after another would be
  // the next of its series).
  bool settled() {
    UserInput::pause(1000);
    QWidget* root = app()->window->rootView();
    return waitUntil([&] {
      // Tried again on every poll: an animation that starts late, or a notice that appears
      // meanwhile, keeps the wait going.
      if (Animator::runningCount() != 0) return false;
      for (ProgressHUD* hud : root->findChildren<ProgressHUD*>())
        if (hud->isVisible()) return false;
      return true;
    }, 5000);
  }
  // Raised before every message sent with it, so two messages of one test do not share an id.
  int messageId = 0;
};

// One layer of the table: how it is put on screen, whether it is still there,
// and what the key did besides closing it (or not). held: the key is held
// down until it repeats (its repeats in release-press pairs, or presses alone).
struct Row {
  const char* layer;
  // Qt::Key_unknown marks a row that uses the mouse's back button instead of a key.
  Qt::Key key;
  // Puts the layer on screen and returns false if that did not work; the loop then stops the test.
  std::function<bool()> open;
  std::function<bool()> shown;
  // True if the key must take the layer away, false if the layer must still be there once the
  // screen has come to rest.
  bool closes;
  // Runs after the check of the layer and may be null. Besides judging, it often tidies up, for
  // instance by closing a layer that the key was right to leave open, so the next row can start.
  std::function<bool()> effect;
  bool held = false;
  bool repeatsInPairs = true;
};

// The owner of a story row on the mine tab's root pane: it presents from it.
class RowOwner : public SceneCellDelegate {
 public:
  // The presenter is borrowed, not owned, and must outlive this object.
  explicit RowOwner(ViewController* presenter) : presenter_(presenter) {}
  ViewController* getSuperViewController() override { return presenter_; }
  // Playing has no part in the rows that use this owner, so the call is dropped.
  void playSong(const AudioPtr&, qint64) override {}

 private:
  ViewController* presenter_;
};

}  // namespace

// Every layer has a lambda that opens it and one that tells whether it is shown; the table pairs
// them with a key. All rows run in one app, in order, so each has to leave a state the next can
// start from. The lambdas capture by reference: what an opener notes down, such as scenesBefore or
// checkedScene, is what the row's effect reads later.
TEST_F(KeyTableTest, EscapeClosesTheTopmostLayerAndEnterPressesItsDefault) {
  AppDelegate* hub = app();
  BodyViewController* body = hub->bodyVC;
  SongViewController* engine = hub->songVC;
  ASSERT_TRUE(body && engine);
  const QString serverTitle = QStringLiteral("来自服务器");
  // Collects what the player tells the user. With no songs loaded, a play press leaves a message
  // here, so an empty list means that nothing was pressed.
  QStringList engineMessages;
  QObject::connect(engine, &SongViewController::messageShown, engine,
                   [&](const QString& text) { engineMessages << text; });
  // What Space pressed: the panel's play/pause button, as a finger would.
  int playPresses = 0;
  QObject playWatch;
  engine->songPlayPanelView->playButton->addTarget(&playWatch, [&](Button*) { ++playPresses; });
  // The number of scene requests once the overlay has ended; any request after that shows as a
  // higher count.
  int scenesBefore = 0;
  // A QPointer, as the overlay may be destroyed when it closes and the check runs after that.
  QPointer<View> overlay;

  auto serverMessage = [&] {
    // The message goes straight to the handler for the preload answer, so no server call is needed
    // to get the alert.
    ++messageId;
    hub->handlePreloadResult({{"push_msg", QVariantList{QVariantMap{{"msg_id", messageId},
                                                                    {"msg_type", "msg"},
                                                                    {"msg", "服务器的话"},
                                                                    {"msg_title", serverTitle}}}}});
    return waitUntil([&] { return alertTitled(serverTitle) != nullptr; }, 2000);
  };
  auto serverMessageShown = [&] { return alertTitled(serverTitle) != nullptr; };
  // Looks at the last label, because several rows add to the same log.
  auto readByKey = [&] { return analyticsLabels("self_pushmsg").endsWith(QStringLiteral("readmsg")); };

  auto scenesOverlay = [&](bool fail) {
    // The failure applies to one call, so a retry after it gets a normal answer.
    if (fail) server.setMisbehaviour(QStringLiteral("wenlo.getAudioScenes"), {.httpStatus = 500, .times = 1});
    hub->headVC->mineBtnClick(hub->headVC->mineBtn);
    body->sendGetAudioScenesApi();
    overlay = body->getAudioScenesView;
    const bool ended =
        waitUntil([&] { return body->getAudioScenesState != BodyViewController::ScenesState::Waiting; }, 15000);
    // Read after the answer has come, so this request is already included and a retry must give
    // exactly one more.
    scenesBefore = scenesCalls();
    return ended;
  };
  auto overlayShown = [&] { return overlay && overlay->isVisible(); };
  // The overlay while it waits for a slow answer (it waits at least 2 s).
  auto waitingOverlay = [&] {
    // The 3 s delay keeps the overlay waiting long enough for the key to arrive in that state.
    server.setMisbehaviour(QStringLiteral("wenlo.getAudioScenes"), {.delayMs = 3000, .times = 1});
    hub->headVC->mineBtnClick(hub->headVC->mineBtn);
    body->sendGetAudioScenesApi();
    overlay = body->getAudioScenesView;
    // Cleared after the overlay is up, so that only a press caused by the row's own key is
    // counted.
    playPresses = 0;
    return overlayShown() && body->getAudioScenesState == BodyViewController::ScenesState::Waiting;
  };
  // Space pressed nothing under the overlay; Escape closes it once it has ended.
  auto spaceStayedOnTheOverlay = [&] {
    // Noted before anything else happens, so that the clean-up below cannot change the verdict.
    const bool quiet = playPresses == 0;
    waitUntil([&] { return body->getAudioScenesState != BodyViewController::ScenesState::Waiting; }, 15000);
    key(Qt::Key_Escape);
    waitUntil([&] { return !overlayShown(); }, 2000);
    return quiet;
  };

  auto nameAlert = [&] {
    hub->headVC->mineBtnClick(hub->headVC->mineBtn);
    body->addCustomScene();
    AlertView* a = body->currentAlert;
    if (!a || !a->textFieldAtIndex(0)) return false;
    // The text is typed for both rows: Escape must throw it away, Return must make a scene of it.
    a->textFieldAtIndex(0)->insert(QStringLiteral("散步"));
    return a->isVisible();
  };
  auto nameAlertShown = [&] { return body->currentAlert && body->currentAlert->isVisible(); };
  auto sceneNamed = [&](const QString& name) {
    for (const ScenePtr& s : body->sceneArray)
      if (s->sceneName == name) return true;
    return false;
  };

  auto playingList = [&] {
    hub->headVC->mineBtnClick(hub->headVC->mineBtn);
    // The list is opened with at least one song in it. That song stays loaded afterwards, which is
    // why checks that rely on the player's empty message clear the songs first.
    if (engine->songsData.isEmpty()) engine->songsData << std::make_shared<Song>();
    UserInput::click(engine->songPlayPanelView->playListButton);
    return engine->playListPopover->isVisible();
  };
  auto playingListShown = [&] { return engine->playListPopover->isVisible(); };

  auto openCentreTab = [&](int tab) {
    SettingViewController* c = centre();
    // A centre left open by the row before is used again, and a new one is opened only if there is
    // none.
    if (!c) c = openCentre();
    if (!c) return false;
    // Tab 0 leads to the account page and tab 2 to the settings page, as the callers below rely
    // on.
    UserInput::click(c->moreArray[tab]);
    return true;
  };
  auto centreShown = [&] { return centre() != nullptr; };
  auto sharePanel = [&] {
    if (!openCentreTab(2) || !centre()->userSettingVC) return false;
    centre()->userSettingVC->performSelectorWithName("shareApp");
    return centre()->userSettingVC->sharePanel != nullptr;
  };
  auto sharePanelShown = [&] {
    SettingViewController* c = centre();
    return c && c->userSettingVC && c->userSettingVC->sharePanel && c->userSettingVC->sharePanel->isVisible();
  };
  auto logoutAlert = [&] {
    // The log-out button belongs to a signed-in family, so the row signs in before it opens the
    // account page.
    signIn();
    if (!openCentreTab(0) || !centre()->userInforVC) return false;
    UserInfoViewController* account = centre()->userInforVC;
    if (!waitUntil([&] { return account->logoutButton && account->logoutButton->isVisible(); }, 2000)) return false;
    UserInput::click(account->logoutButton);
    return account->logoutAlert && account->logoutAlert->isVisible();
  };
  auto logoutAlertShown = [&] {
    SettingViewController* c = centre();
    return c && c->userInforVC && c->userInforVC->logoutAlert && c->userInforVC->logoutAlert->isVisible();
  };
  auto birthdayPicker = [&] {
    // The reverse of the log-out rows: the picker is opened while nobody is signed in.
    QivConfigUtil::logout();
    if (!openCentreTab(0) || !centre()->userInforVC) return false;
    centre()->userInforVC->changeBabyBrithday();
    return centre()->userInforVC->popover && centre()->userInforVC->popover->isShown();
  };
  auto birthdayPickerShown = [&] {
    SettingViewController* c = centre();
    return c && c->userInforVC && c->userInforVC->popover && c->userInforVC->popover->isShown();
  };
  auto centreOpen = [&] { return centre() != nullptr || openCentre() != nullptr; };

  // Choosers and sheets presented over the whole screen.
  auto presented = [](ViewController* by, const char* kind) {
    // The controller is recognised by its class name, so one helper serves different kinds. A null
    // presenter, another kind or a hidden view all count as not shown.
    ViewController* p = by ? by->presentedViewController() : nullptr;
    return p && p->inherits(kind) && p->view()->isVisible();
  };
  auto addSceneChooser = [&] {
    hub->headVC->mineBtnClick(hub->headVC->mineBtn);
    body->addSceneBtn->sendActionsForEvent();
    return presented(body, "addSceneViewController");
  };
  auto addSceneChooserShown = [&] { return presented(body, "addSceneViewController"); };
  auto storeFront = [&] { return hub->headVC->moreStoriesViewController.data(); };
  const QString ageKey = QString::fromLatin1(ChangeAgeViewController::kCategoryViewAgeKey);
  QString ageBefore;
  auto ageChooser = [&] {
    hub->headVC->morestoriesBtnClick(hub->headVC->moreStoriesBtn);
    MoreStoriesViewController* f = storeFront();
    if (!f) return false;
    // Noted before the chooser opens, to compare after Escape: closing it must leave the stored
    // age as it was.
    ageBefore = UserDefaults::standard().stringForKey(ageKey);
    f->changeAge(f->changeAgeBtn);
    return presented(f, "ChangeAgeViewController");
  };
  auto ageChooserShown = [&] { return presented(storeFront(), "ChangeAgeViewController"); };
  auto parentalGate = [&] {
    // The gate is switched on for this row; its effect switches it off again.
    QivConfigUtil::updateChangeSureParents(true);
    hub->headVC->videoBtnClick(hub->headVC->videoBtn);
    return presented(hub->headVC, "SureParentsViewController");
  };
  auto parentalGateShown = [&] { return presented(hub->headVC, "SureParentsViewController"); };
  // A story row of the mine tab opens the add-to-scenes sheet; the first
  // scene is checked.
  RowOwner rowOwner(body);
  auto story = std::make_shared<Song>();
  story->sid = 9901;
  story->songId = QStringLiteral("9901");
  story->name = QStringLiteral("小熊回家");
  // Declared after rowOwner, the row is destroyed before it, so its delegate stays valid for as
  // long as the row exists.
  std::unique_ptr<SceneSongCell> storyRow(
      new SceneSongCell(TableViewCell::Style::Default, -4, QStringLiteral("SongCell"), nullptr));
  storyRow->setDelegate(&rowOwner);
  storyRow->setSongData(story, nullptr, -4, 0);
  ScenePtr checkedScene;
  auto scenesSheet = [&] {
    hub->headVC->mineBtnClick(hub->headVC->mineBtn);
    storyRow->addToListBtn->sendActionsForEvent();
    auto* sheet = qobject_cast<AddSongToScenesController*>(body->presentedViewController());
    if (!sheet || sheet->sceneArray.isEmpty()) return false;
    // The tap has to hit a sheet that has stopped moving, and the pause keeps it from being taken
    // for the next tap of a series.
    settled();
    TableViewCell* first = sheet->sceneList->cellForRowAtIndexPath(IndexPath::forRow(0));
    if (!first) return false;
    UserInput::click(first);
    checkedScene = sheet->sceneArray.first();
    // Makes sure the check mark was really set; otherwise the Escape row would pass without having
    // anything to discard.
    return sheet->selectedIndexes.contains(0);
  };
  auto scenesSheetShown = [&] { return presented(body, "AddSongToScenesController"); };
  auto storyInCheckedScene = [&] {
    // Asks the database, not the sheet. The Escape row has to come before the Return row, because
    // Return stores the story and it would then be found in both.
    return checkedScene && QivDBUtil::isSong(story->sid, QivDBUtil::SceneFolderId(checkedScene->sceneId));
  };
  // A scene of the shelf, opened by its tile, with its stories; then the
  // first story row's action panel slid out by its toggle.
  auto scenePane = [&] { return qobject_cast<SceneViewController*>(hub->psstackedVC->topViewController()); };
  auto scenePaneShown = [&] { return scenePane() != nullptr; };
  auto openScenePane = [&] {
    hub->headVC->mineBtnClick(hub->headVC->mineBtn);
    // With an empty shelf the scenes are asked for first, and the overlay is closed again because
    // it would cover the tile.
    if (body->sceneArray.isEmpty()) {
      body->sendGetAudioScenesApi();
      waitUntil([&] { return body->getAudioScenesState == BodyViewController::ScenesState::EndOK; }, 15000);
      body->closeGetAudioScenesView();
    }
    // The tile is looked up by its object name; without a scroll view there is none to find.
    Button* tile = body->sceneScrollView ? body->sceneScrollView->contentView()->findChild<Button*>(
                                               QStringLiteral("sceneTile_0"))
                                         : nullptr;
    UserInput::click(tile);
    // The pane is ready only when its first story row exists, since the following steps tap in
    // that row.
    return waitUntil([&] {
      SceneViewController* p = scenePane();
      return p && p->songTableView && p->songTableView->cellForRowAtIndexPath(IndexPath::forRow(0));
    }, 5000);
  };
  QPointer<SceneSongCell> openRow;
  auto rowPanel = [&] {
    if (!openScenePane()) return false;
    // The taps that follow the one that opened the pane are its series.
    if (!waitUntil([&] { return !TapSeriesGuard::isGuarding(hub->psstackedVC->view()); }, 5000)) return false;
    settled();  // slides in
    // The row is taken after the pane has come to rest, and kept in a QPointer because the table
    // owns it.
    openRow = qobject_cast<SceneSongCell*>(scenePane()->songTableView->cellForRowAtIndexPath(IndexPath::forRow(0)));
    if (!openRow || !openRow->showMoreBtn) return false;
    UserInput::click(openRow->showMoreBtn);
    return waitUntil([&] { return openRow && openRow->isMoreButtonViewOut(); }, 2000);
  };
  auto rowPanelShown = [&] { return openRow && openRow->isMoreButtonViewOut(); };
  // The panel went in, its pane stayed (and knows no panel is out); Escape then closes the pane.
  auto paneStayed = [&] {
    // Two things at once: the pane is still there, and it no longer remembers a row with its panel
    // out. A remembered row would make the next Escape act on the panel rather than on the pane.
    SceneViewController* p = scenePane();
    const bool stayed = p && !p->showMoreViewCell;
    key(Qt::Key_Escape);
    waitUntil([&] { return !scenePaneShown(); }, 2000);
    return stayed;
  };
  // The row's pane must be gone completely, back to the root of the mine tab's stack.
  auto mineRootShown = [&] { return hub->psstackedVC->topViewController() == hub->psstackedVC->rootViewController(); };

  // The full player, opened by the panel's cover button over a scene pane.
  auto playerShown = [&] { return hub->isShowPlayView && hub->playVC && hub->playVC->view()->isVisible(); };
  auto playerOverPane = [&] {
    if (!openScenePane()) return false;
    settled();
    auto item = std::make_shared<Song>();
    item->name = QStringLiteral("小熊回家");
    // Gives the player a song to show before its cover button is tapped; the row's effect takes it
    // away again.
    engine->currentSong = item;
    UserInput::click(engine->songPlayPanelView->songIconBtn);
    if (!waitUntil(playerShown, 2000)) return false;
    settled();  // slides up
    return true;
  };
  auto playerClosedPaneStayed = [&] {
    // The song is cleared first, then the player gets time to slide away, and only then does
    // paneStayed send the Escape meant for the pane.
    engine->currentSong = nullptr;
    settled();  // slides down
    return paneStayed();
  };

  // The in-app browser of a server message's page ("打开" in the message).
  auto browserShown = [&] {
    // The browser sits inside a navigation controller that the root screen presents, so the outer
    // controller is checked before the page within it.
    auto* nav = qobject_cast<NavigationController*>(hub->homeVC->presentedViewController());
    return nav && qobject_cast<WebBrowserViewController*>(nav->topViewController()) && nav->view()->isVisible();
  };
  auto openBrowser = [&] {
    ++messageId;
    const QString title = QStringLiteral("小贴士");
    hub->handlePreloadResult({{"push_msg", QVariantList{QVariantMap{
                                               {"msg_id", messageId},
                                               {"msg_type", "webopen"},
                                               {"msg", "看看这一页"},
                                               {"msg_title", title},
                                               {"target_url", server.baseUrl() + "/pages/bridge.html"}}}}});
    AlertView* a = nullptr;
    if (!waitUntil([&] { return (a = alertTitled(title)) != nullptr; }, 2000)) return false;
    settled();
    // The alert's button is found by its label, as its order among the alert's buttons is not
    // relied on. A click on it closes the message and opens the page.
    for (Button* b : a->findChildren<Button*>())
      if (b->titleForState(Button::Normal) == QStringLiteral("打开")) UserInput::click(b);
    return waitUntil(browserShown, 3000);
  };
  auto browser = [&] {
    auto* nav = qobject_cast<NavigationController*>(hub->homeVC->presentedViewController());
    return nav ? qobject_cast<WebBrowserViewController*>(nav->topViewController()) : nullptr;
  };
  auto browserClosed = [&] {
    // More than the browser being gone: the root screen must still be on top and no alert left
    // over, so Escape has closed one layer and nothing else.
    return hub->homeVC->presentedViewController() == nullptr && hub->mainController->topViewController() == hub->homeVC &&
           AlertView::visibleAlerts().isEmpty();
  };
  auto shownSheet = [&]() -> ActionSheet* {
    // Searches the window's whole tree, and skips sheets that exist but are not shown.
    for (ActionSheet* a : app()->window->rootView()->findChildren<ActionSheet*>())
      if (a->isShown()) return a;
    return nullptr;
  };
  auto browserSheet = [&] {
    if (!openBrowser()) return false;
    settled();
    if (!browser() || !browser()->actionButton) return false;
    UserInput::click(browser()->actionButton);
    return waitUntil([&] { return shownSheet() != nullptr; }, 2000);
  };
  auto browserStayed = [&] {
    // Recorded before the second Escape, which closes the browser and would make it false.
    const bool stayed = browserShown();
    settled();
    key(Qt::Key_Escape);
    waitUntil(browserClosed, 3000);
    return stayed;
  };

  // The search tab's field, tapped: the search display with its cancel button.
  auto storeSearch = [&]() -> StoreViewController* {
    StoreController* tab = hub->headVC->searchController;
    return tab ? tab->storeVC.data() : nullptr;
  };
  auto searchDisplayShown = [&] {
    StoreViewController* s = storeSearch();
    return s && s->searchDisplayController && s->searchDisplayController->isActive();
  };
  auto searchDisplay = [&] {
    UserInput::click(hub->headVC->searchBtn);
    StoreViewController* s = storeSearch();
    if (!s || !s->searchText) return false;
    // The field must have stopped moving before it is tapped, and the tap must not join the series
    // begun by the tab's button.
    settled();
    UserInput::click(s->searchText);
    if (!waitUntil(searchDisplayShown, 2000)) return false;
    settled();  // moves into the top bar
    return true;
  };
  auto searchTabStayed = [&] {
    const bool stayed = hub->headVC->selectedTab() == QLatin1String("search") && storeSearch() &&
                        storeSearch()->view()->isVisible();
    // Back to the mine tab, so that the next row does not start on the search tab.
    hub->headVC->mineBtnClick(hub->headVC->mineBtn);
    return stayed;
  };

  // The scene editor, pushed by a scene pane's edit button, with its
  // add-stories panel slid in by its add button.
  auto editor = [&] { return qobject_cast<EditSceneController*>(hub->psstackedVC->topViewController()); };
  auto addStoriesPanelShown = [&] {
    EditSceneController* e = editor();
    return e && e->addSongsPanel && e->addSongsPanel->isVisible();
  };
  auto addStoriesPanel = [&] {
    if (!openScenePane()) return false;
    // The taps that follow the one that opened a pane are its series.
    auto unguarded = [&] { return waitUntil([&] { return !TapSeriesGuard::isGuarding(hub->psstackedVC->view()); }, 5000); };
    // The tap that opened the pane starts a series in which further taps are held off. The guard
    // has to end before the edit button can be used, and again before the add button on the
    // editor.
    if (!unguarded()) return false;
    settled();
    SceneViewController* pane = scenePane();
    if (!pane->settingBtn || !pane->settingBtn->isVisible()) return false;
    UserInput::click(pane->settingBtn);
    if (!waitUntil([&] { return editor() && editor()->addBt && editor()->addBt->isVisible(); }, 3000)) return false;
    if (!unguarded()) return false;
    settled();
    UserInput::click(editor()->addBt);
    return waitUntil(addStoriesPanelShown, 2000);
  };
  auto editorStayed = [&] {
    settled();  // slides out
    // Escape may take only the panel. The editor is noted as still open and then removed without
    // animation, because no later row expects it.
    const bool stayed = editor() != nullptr;
    hub->psstackedVC->popToRootViewControllerAnimated(false);
    return stayed;
  };
  // A book of the family's room, opened as a tap on its cover opens it.
  QPointer<MyStudyViewController> room;
  auto bookCardShown = [&] { return room && presented(room, "BookDetailViewController"); };
  auto bookCard = [&] {
    hub->headVC->mineBtnClick(hub->headVC->mineBtn);
    room = new MyStudyViewController(0, QVariantMap());
    hub->psstackedVC->pushViewController(room, false);
    // The room has to finish sliding in before the book opens over it.
    settled();
    room->openBook({{"book_id", "3001"}, {"book_name", "小鸭子学游泳"}});
    return bookCardShown();
  };
  auto roomStayed = [&] {
    // The room must still be the top pane, so Escape closed the card and not the screen under it.
    const bool stayed = room && hub->psstackedVC->topViewController() == room;
    hub->psstackedVC->popToRootViewControllerAnimated(false);
    return stayed;
  };
  // The debug tool, opened from the settings tab once its code was given.
  auto debugToolShown = [&] {
    // The tool is presented by the personal centre's own stack, not by the stack of the mine tab
    // that the other panes use.
    SettingViewController* c = centre();
    auto* nav = c && c->psstackedVC ? qobject_cast<NavigationController*>(c->psstackedVC->presentedViewController())
                                    : nullptr;
    return nav && qobject_cast<DebugToolViewController*>(nav->topViewController()) && nav->view()->isVisible();
  };
  auto debugTool = [&] {
    if (!openCentreTab(2)) return false;
    // Called directly, which leaves out the entry of the code.
    centre()->pushDebugToolViewController();
    return waitUntil(debugToolShown, 2000);
  };
  auto debugToolList = [&] {
    if (!debugTool()) return false;
    settled();
    auto* nav = qobject_cast<NavigationController*>(centre()->psstackedVC->presentedViewController());
    auto* tool = qobject_cast<DebugToolViewController*>(nav->topViewController());
    if (!tool->switchTestEnvironmentButton) return false;
    UserInput::click(tool->switchTestEnvironmentButton);
    // isShow tells whether the list of servers is out; the tool itself stays on screen either way.
    return tool->isShow;
  };
  auto debugToolListShown = [&] {
    // Checked first because the lines below use the presented controller without testing it for
    // null.
    if (!debugToolShown()) return false;
    auto* nav = qobject_cast<NavigationController*>(centre()->psstackedVC->presentedViewController());
    return qobject_cast<DebugToolViewController*>(nav->topViewController())->isShow;
  };
  auto debugToolStayed = [&] {
    // After the list is gone the tool must still be there. A second Escape then closes the tool,
    // and the centre under it has to remain.
    const bool stayed = debugToolShown();
    key(Qt::Key_Escape);
    waitUntil([&] { return !debugToolShown(); }, 2000);
    return stayed && centreShown();
  };

  // A layer a key failed to close is taken away by hand, so that the rows
  // after it are judged on their own.
  auto takeAwayStuckLayers = [&] {
    // Presented screens go first, as they lie above the panes that are popped further down.
    for (ViewController* by :
         {static_cast<ViewController*>(body), static_cast<ViewController*>(hub->headVC.data()),
          static_cast<ViewController*>(storeFront()), static_cast<ViewController*>(hub->homeVC.data())})
      if (by && by->presentedViewController()) by->dismissViewControllerAnimated(false);
    for (AlertView* a : AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(-1, false);
    body->closeGetAudioScenesView();
    if (hub->isShowPlayView && hub->playVC) hub->playVC->hiddenPlayView();
    if (StoreViewController* s = storeSearch(); s && s->searchDisplayController)
      s->searchDisplayController->setActive(false, false);
    if (room && room->presentedViewController()) room->dismissViewControllerAnimated(false);
    if (SettingViewController* c = centre(); c && c->psstackedVC && c->psstackedVC->presentedViewController())
      c->psstackedVC->dismissViewControllerAnimated(false);
    // Without animation, so the stack is at its root at once and the next row finds the shelf.
    hub->psstackedVC->popToRootViewControllerAnimated(false);
    engine->playListPopover->hide();
    if (SettingViewController* c = centre()) {
      if (c->userSettingVC && c->userSettingVC->sharePanel) c->userSettingVC->sharePanel->close();
      if (c->userInforVC && c->userInforVC->popover) c->userInforVC->popover->dismissOverlay(false);
    }
    settled();
  };

  // The order matters. Rows on the personal centre leave it open for the ones after them, the
  // Escape variants that must change nothing come before the Return variants that store something,
  // and the last row closes the centre so that the root screen is clear at the end.
  const std::vector<Row> rows{
      {"server message alert", Qt::Key_Escape, serverMessage, serverMessageShown, true, readByKey},
      {"server message alert", Qt::Key_Return, serverMessage, serverMessageShown, true, readByKey},
      {"server message alert", Qt::Key_Enter, serverMessage, serverMessageShown, true, readByKey},
      // Space plays nothing under an alert.
      {"server message alert: Space", Qt::Key_Space, [&] {
         // With no songs, a Space that got through to the play button would make the player say
         // so. The empty list of messages is then the proof that it did not.
         engine->songsData.clear();
         engineMessages.clear();
         return serverMessage();
       }, serverMessageShown, false, [&] {
         const bool quiet = engineMessages.isEmpty();
         // Space must leave the alert open, so Escape closes it here before the next row.
         key(Qt::Key_Escape);
         return quiet;
       }},
      {"场景添加好啦!", Qt::Key_Escape, [&] { return scenesOverlay(false); }, overlayShown, true,
       [&] { return body->getAudioScenesView.isNull() && scenesCalls() == scenesBefore; }},
      {"场景添加好啦!", Qt::Key_Return, [&] { return scenesOverlay(false); }, overlayShown, true,
       [&] { return body->getAudioScenesView.isNull() && scenesCalls() == scenesBefore; }},
      {"scenes overlay after a failure", Qt::Key_Escape, [&] { return scenesOverlay(true); }, overlayShown, true,
       [&] { return body->getAudioScenesView.isNull() && scenesCalls() == scenesBefore; }},
      {"scenes overlay after a failure: Enter tries again", Qt::Key_Return, [&] { return scenesOverlay(true); },
       overlayShown, true, [&] {
         // The retry replaces the overlay: the failed one, which the row watches, is gone, while a
         // new one is on screen.
         const bool fresh = body->getAudioScenesView && body->getAudioScenesView->isVisible();
         const bool retried = fresh && waitUntil([&] { return scenesCalls() == scenesBefore + 1; }, 5000);
         // The answer has to arrive before Escape is sent, as the overlay is closed by it after it
         // has ended.
         waitUntil([&] { return body->getAudioScenesState == BodyViewController::ScenesState::EndOK; }, 15000);
         key(Qt::Key_Escape);
         return retried;
       }},
      {"scenes overlay while it waits: Space", Qt::Key_Space, waitingOverlay, overlayShown, false,
       spaceStayedOnTheOverlay},
      {"scenes overlay after a failure: Space", Qt::Key_Space, [&] {
         const bool ended = scenesOverlay(true);
         // Reset after the overlay has ended, just before the loop sends Space.
         playPresses = 0;
         return ended;
       }, overlayShown, false, spaceStayedOnTheOverlay},
      {"scene-name alert", Qt::Key_Escape, nameAlert, nameAlertShown, true, [&] { return !sceneNamed("散步"); }},
      {"scene-name alert", Qt::Key_Return, nameAlert, nameAlertShown, true, [&] { return sceneNamed("散步"); }},
      {"add-scene chooser", Qt::Key_Escape, addSceneChooser, addSceneChooserShown, true,
       [&] { return body->presentedViewController() == nullptr; }},
      {"add-to-scenes sheet", Qt::Key_Escape, scenesSheet, scenesSheetShown, true,
       [&] { return !storyInCheckedScene(); }},
      {"add-to-scenes sheet", Qt::Key_Return, scenesSheet, scenesSheetShown, true, storyInCheckedScene},
      {"age chooser on the store front", Qt::Key_Escape, ageChooser, ageChooserShown, true,
       [&] { return UserDefaults::standard().stringForKey(ageKey) == ageBefore; }},
      {"parental gate", Qt::Key_Escape, parentalGate, parentalGateShown, true, [&] {
         // Closing the gate must not count as passing it, so the video tab may not have come
         // forward.
         const bool stayed = hub->headVC->selectedTab() != QLatin1String("video");
         QivConfigUtil::updateChangeSureParents(false);
         return stayed;
       }},
      {"scene pane", Qt::Key_Escape, openScenePane, scenePaneShown, true, mineRootShown},
      {"add-stories panel of the scene editor", Qt::Key_Escape, addStoriesPanel, addStoriesPanelShown, true,
       editorStayed},
      {"book card of the study room", Qt::Key_Escape, bookCard, bookCardShown, true, roomStayed},
      {"action panel of a story row on a scene pane", Qt::Key_Escape, rowPanel, rowPanelShown, true, paneStayed},
      {"action panel of a story row on a scene pane: the mouse's back button", Qt::Key_unknown, rowPanel,
       rowPanelShown, true, paneStayed},
      {"full player over a scene pane", Qt::Key_Escape, playerOverPane, playerShown, true, playerClosedPaneStayed},
      {"in-app browser of a server message", Qt::Key_Escape, openBrowser, browserShown, true, browserClosed},
      {"in-app browser: Space", Qt::Key_Space, [&] {
         const bool shown = openBrowser();
         playPresses = 0;
         return shown;
       }, browserShown, false, [&] {
         // Judged before Escape closes the browser that Space had to leave open.
         const bool quiet = playPresses == 0;
         key(Qt::Key_Escape);
         waitUntil(browserClosed, 3000);
         return quiet;
       }},
      {"action sheet of the in-app browser", Qt::Key_Escape, browserSheet, [&] { return shownSheet() != nullptr; },
       true, browserStayed},
      {"search display of the search tab", Qt::Key_Escape, searchDisplay, searchDisplayShown, true, searchTabStayed},
      {"playing list", Qt::Key_Escape, playingList, playingListShown, true, nullptr},
      {"playing list: Space", Qt::Key_Space, [&] {
         const bool shown = playingList();
         playPresses = 0;
         return shown;
       }, playingListShown, false, [&] {
         // The verdict on Space is taken first; the Escape after it only closes the list for the
         // next row.
         const bool quiet = playPresses == 0;
         key(Qt::Key_Escape);
         return quiet;
       }},
      {"playing list: Enter", Qt::Key_Return, playingList, playingListShown, false,
       [&] {
         // The row's point, that Return leaves the list open, has been checked by the loop
         // already. This only closes the list.
         key(Qt::Key_Escape);
         return true;
       }},
      {"share panel in the personal centre", Qt::Key_Escape, sharePanel, sharePanelShown, true, centreShown},
      {"share panel in the personal centre: Escape held down", Qt::Key_Escape, sharePanel, sharePanelShown, true,
       centreShown, true},
      {"share panel in the personal centre: Escape held down (detectable repeats)", Qt::Key_Escape, sharePanel,
       sharePanelShown, true, centreShown, true, false},
      {"debug tool", Qt::Key_Escape, debugTool, debugToolShown, true, centreShown},
      {"list of servers in the debug tool", Qt::Key_Escape, debugToolList, debugToolListShown, true,
       debugToolStayed},
      {"personal centre", Qt::Key_Escape, centreOpen, centreShown, true, nullptr},
      {"log-out confirmation", Qt::Key_Escape, logoutAlert, logoutAlertShown, true,
       [&] { return !QivConfigUtil::isNotLogin() && centreShown(); }},
      {"log-out confirmation", Qt::Key_Return, logoutAlert, logoutAlertShown, true,
       [&] { return QivConfigUtil::isNotLogin() && centreShown(); }},
      {"birthday picker", Qt::Key_Return, [&] {
         // Removed first, so that finding a birthday afterwards proves Return wrote the picker's
         // date.
         UserDefaults::standard().removeObjectForKey(k(QivConfigUtil::kKidBirthday));
         return birthdayPicker();
       }, birthdayPickerShown, true,
       [&] { return UserDefaults::standard().contains(k(QivConfigUtil::kKidBirthday)) && centreShown(); }},
      {"birthday picker", Qt::Key_Escape, birthdayPicker, birthdayPickerShown, true, centreShown},
      {"personal centre: the mouse's back button", Qt::Key_unknown, centreOpen, centreShown, true, nullptr},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.layer) + " / key " + QKeySequence(row.key).toString().toStdString());
    // These two checks end the test, because a key sent without its layer would go to whatever
    // lies underneath and upset the rows that follow.
    ASSERT_TRUE(row.open()) << "the layer did not open";
    ASSERT_TRUE(row.shown());
    settled();  // fades in
    // The back button is pressed on the root view, so it reaches the topmost layer the way a real
    // mouse button would, without aiming at that layer.
    if (row.key == Qt::Key_unknown) UserInput::click(app()->window->rootView(), Qt::BackButton);
    else if (row.held) UserInput::holdKey(app()->window, row.key, 6, row.repeatsInPairs);
    else key(row.key);
    bool stuck = false;
    if (row.closes) {
      // Polls until the layer is gone and remembers a failure, so the rest of the table can still
      // run.
      stuck = !waitUntil([&] { return !row.shown(); }, 2000);
      EXPECT_FALSE(stuck) << "still open";
    } else {
      // A layer that is wrongly closing gets time to finish, so that it is not caught still
      // visible halfway through.
      settled();
      EXPECT_TRUE(row.shown()) << "closed";
    }
    // Runs before a stuck layer is removed, so it judges what the key left and not the clean-up.
    if (row.effect) {
      EXPECT_TRUE(row.effect());
    }
    if (stuck) takeAwayStuckLayers();
    settled();  // fades out
  }
  // Nothing left on top of the root screen.
  EXPECT_EQ(hub->mainController->topViewController(), hub->homeVC);
  // Any alert left here would mean that some row did not tidy up after itself.
  EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());

  // Space presses play/pause while no field has the keyboard (once while it
  // is held down), and types a space into a field that has it.
  engine->songsData.clear();
  engineMessages.clear();
  playPresses = 0;
  key(Qt::Key_Space);
  // One press of the key gives one press of the button. The message below shows that it reached
  // the player, which has no songs because they were just cleared.
  EXPECT_EQ(playPresses, 1);
  EXPECT_EQ(engineMessages, QStringList{QStringLiteral("还没有故事播放哦")});
  // Held down, it presses once, whichever way the repeats come.
  for (bool pairs : {true, false}) {
    // Reset for each kind of repeat. A handler that ignored the repeat flag would count the
    // repeats as further presses.
    playPresses = 0;
    UserInput::holdKey(app()->window, Qt::Key_Space, 6, pairs);
    EXPECT_EQ(playPresses, 1) << (pairs ? "repeats in pairs" : "repeats without releases");
  }
  ASSERT_TRUE(nameAlert());
  settled();
  TextField* field = body->currentAlert->textFieldAtIndex(0);
  // The key goes to whichever widget has the focus, so the field must have it before Space is
  // sent.
  ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }, 2000));
  engineMessages.clear();
  key(Qt::Key_Space);
  // No message means the play button was not pressed; the field took the key, and its text "散步"
  // has grown by one space.
  EXPECT_TRUE(engineMessages.isEmpty());
  EXPECT_EQ(field->text(), QStringLiteral("散步 "));
  // Closes the name alert without making a scene.
  key(Qt::Key_Escape);
}

// A server message of 3,000 characters: the alert stays within the screen,
// its text scrolls (the wheel moves it), and its button shows and answers a
// click through the window.
TEST_F(KeyTableTest, ALongServerMessageKeepsItsButtonOnScreen) {
  // Six characters repeated 500 times make the 3,000 that the next line confirms.
  const QString text = QString(QStringLiteral("很长的消息。")).repeated(500);
  ASSERT_EQ(text.size(), 3000);
  app()->handlePreloadResult({{"push_msg", QVariantList{QVariantMap{
                                               {"msg_id", 7}, {"msg_type", "msg"}, {"msg", text}, {"msg_title", "通知"}}}}});
  AlertView* alert = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (alert = alertTitled(QStringLiteral("通知"))) != nullptr; }, 2000));
  settled();
  QWidget* root = app()->window->rootView();
  // The alert may be destroyed after the click, so the wait at the end goes through a QPointer
  // instead of the plain pointer.
  QPointer<AlertView> shown(alert);
  Button* ok = nullptr;
  // Found by its label; the assertion below fails if the alert has no such button.
  for (Button* b : alert->findChildren<Button*>())
    if (b->titleForState(Button::Normal) == QStringLiteral("确定")) ok = b;
  ASSERT_NE(ok, nullptr);
  ASSERT_TRUE(ok->isVisible());
  // The button's corner is mapped to the root view, so its area can be compared with the root's
  // own rectangle whatever lies between them.
  const QRect okArea(ok->mapTo(root, QPoint(0, 0)), ok->size());
  EXPECT_TRUE(root->rect().contains(okArea)) << okArea.y() << "+" << okArea.height();
  // What is drawn at the button's place is the button.
  EXPECT_EQ(root->childAt(okArea.center()), ok);
  // The message scrolls within the box.
  auto* scroll = alert->findChild<ScrollView*>(QStringLiteral("alertMessageScroll"));
  ASSERT_NE(scroll, nullptr);
  // A condition for the wheel check: text that fitted into the box would leave nothing to scroll.
  EXPECT_GT(scroll->contentSize().height(), scroll->height());
  UserInput::wheelNotches(scroll, 3);
  // The offset starts at the top, so any value above 0 shows that the wheel moved the text.
  EXPECT_GT(scroll->contentOffset().y(), 0);

  UserInput::click(ok);
  EXPECT_TRUE(waitUntil([&] { return shown.isNull() || !shown->isShown(); }, 2000));
  // Exactly one label: the click reports the message as read once.
  EXPECT_EQ(analyticsLabels("self_pushmsg"), QStringList{QStringLiteral("readmsg")});
}
