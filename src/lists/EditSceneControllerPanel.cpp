// The scene editor's add-stories panel: four tabbed lists that slide in from
// the right edge.
#include "app/AppDelegate.h"
#include "model/Folder.h"
#include "lists/AddSongsListViewController.h"
#include "lists/EditSceneController.h"
#include "lists/SceneSongsSearchViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/GestureRecognizers.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/StretchableImageView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "player/SongViewController.h"
#include "store/QivDBUtil.h"
#include "views/ErrorPageView.h"
#include "views/ShadowView.h"
#include "catalog/StoryPaging.h"

namespace {

}  // namespace

// Builds the panel just outside the right edge, fills it, selects the first tab and then slides it
// in. A panel that is already open, or a view not yet loaded, makes the call do nothing. What is
// set up here, including the two observers, is undone by closeAddSongsPanel.
void EditSceneController::addSongs(Button*) {
  if (addSongsPanel || !isViewLoaded()) return;
  QWidget* v = view();
  const qreal w = v->width(), h = v->height();
  // The dimming covers the whole view and is made before the panel, which is raised above it
  // later. A tap beside the panel therefore reaches the dimming and closes the panel.
  panelShadow = new ShadowView(QRectF(0, 0, w, h));
  panelShadow->addShadowViewTo(v);
  panelShadow->setObjectName(QStringLiteral("panelShadow"));
  panelShadow->show();
  QPointer<EditSceneController> self(this);
  addGestureRecognizer(panelShadow, new TapGestureRecognizer([self](TapGestureRecognizer*) {
    if (self) self->closeAddSongsPanel();
  }));

  // Starting at x = w keeps the panel out of sight until the animation moves it.
  addSongsPanel = new View(QRectF(w, 0, kPanelWidth, h), v);
  addSongsPanel->setObjectName(QStringLiteral("addSongsPanel"));
  addSongsPanel->setBackgroundColor(UIColor::rgb255(246, 254, 255));
  auto* swipe = new SwipeGestureRecognizer(SwipeGestureRecognizer::Direction::Right, [self](SwipeGestureRecognizer*) {
    if (self) self->closeAddSongsPanel();
  }, addSongsPanel);
  swipe->attachTo(addSongsPanel);
  // Escape closes the panel as a tap on the dimming beside it does.
  EscapeKey::setAction(addSongsPanel, [self] {
    if (self) self->closeAddSongsPanel();
  });

  // Head with the tabs.
  // A picture takes no touches: the tabs lie on a plain view over it.
  auto* head = new View(QRectF(0, 0, kPanelWidth, 50), addSongsPanel);
  head->setObjectName(QStringLiteral("panelHead"));
  auto* headPicture = new ImageView(QRectF(0, 0, kPanelWidth, 50), head);
  headPicture->setContentMode(ImageView::ContentMode::Tile);
  headPicture->setImage(UIImage::named(QStringLiteral("addSongSceneView_headImage")));
  struct Tab {
    QString title;
    QRectF frame;
  };
  QList<Tab> tabs = {{QStringLiteral("搜索"), QRectF(10, 5, 112, 45)},
                     {QStringLiteral("收藏"), QRectF(122, 5, 112, 45)},
                     {QStringLiteral("同龄在听"), QRectF(234, 5, 130, 45)}};
  // A missing currentScene counts as a standard scene and gets the fourth tab; only a custom scene
  // has three.
  if (!(currentScene && currentScene->isCustomScene))
    tabs << Tab{QStringLiteral("同龄最常选择"), QRectF(364, 5, 185, 45)};
  tabButtons.clear();
  const QMargins caps(23, 20, 23, 6);  // left, top, right, bottom
  // The tab's position i ties everything together: the button's handler, the name of its
  // background picture, and the page order in tabClicked and currentList. A new tab has to be
  // placed alike in all of them.
  for (int i = 0; i < tabs.size(); ++i) {
    auto* tabBg = new StretchableImageView(tabs[i].frame, head);
    tabBg->setObjectName(QStringLiteral("tabBg_%1").arg(i));
    tabBg->setImage(UIImage::named(QStringLiteral("addSongSceneView_menuLabelUnselected")), caps);
    auto* b = new Button(tabs[i].frame, head);
    b->setObjectName(QStringLiteral("tab_%1").arg(i));
    b->setTitle(tabs[i].title);
    b->setTitleFont(UIFont::systemFont(18));
    b->setTitleEdgeInsets(QMargins(0, 10, 0, 0));
    b->setTitleColor(UIColor::grey(0.45), Button::Normal);
    b->setTitleColor(UIColor::rgb255(38, 113, 115), Button::Selected);
    b->setTitleColor(UIColor::rgb255(38, 113, 115), Button::Highlighted);
    b->setAdjustsImageWhenHighlighted(false);
    b->addTarget(this, [this, i](Button*) { tabClicked(i); });
    tabButtons << b;
  }

  // Body with the four pages.
  panelBody = new View(QRectF(0, 50, kPanelWidth, h - 50), addSongsPanel);
  panelBody->setObjectName(QStringLiteral("panelBody"));
  panelBody->setBackgroundColor(UIColor::rgb255(246, 254, 255));
  const QRectF page(0, 0, kPanelWidth, h - 50);
  searchVC = new SceneSongsSearchViewController(page, sceneId);
  favouritesVC = new AddSongsListViewController(page, -3, sceneId);
  sameAgeVC = new AddSongsListViewController(page, -1, sceneId);
  // Created only along with its tab, so with three tabs there is no fourth page and the loop below
  // skips the null.
  if (tabs.size() > 3) mostSelectedVC = new AddSongsListViewController(page, -2, sceneId);
  for (ViewController* child : {static_cast<ViewController*>(searchVC.data()),
                                static_cast<ViewController*>(favouritesVC.data()),
                                static_cast<ViewController*>(sameAgeVC.data()),
                                static_cast<ViewController*>(mostSelectedVC.data())}) {
    if (!child) continue;
    addChildViewController(child);
    View::addSubviewTo(panelBody, child->view());
    // Pages start hidden; tabClicked shows the one that is chosen.
    child->view()->hide();
  }
  panelErrorPage = new ErrorPageView(page, UIColor::rgb255(246, 254, 255));
  panelErrorPage->setObjectName(QStringLiteral("panelErrorPage"));
  panelErrorPage->setDelegate(this);

  // tabClicked ignores the tab already selected, and selectedTab is 0 both at first and after a
  // close. Setting it to -1 lets the call for tab 0 go through and show the search page.
  selectedTab = -1;
  tabClicked(0);
  addSongsPanel->show();
  addSongsPanel->raise();
  // Slides the panel until its right edge meets the view's: with a view 820 wide it stops at x =
  // 820 - 556 = 264. The member is checked because closing the panel sets it to null.
  Animator::animate(0.3, [this, w] {
    if (addSongsPanel) Animator::setFrame(addSongsPanel, QRectF(w - kPanelWidth, 0, kPanelWidth, addSongsPanel->height()));
  });

  // These observers last only as long as the panel is open; closeAddSongsPanel removes both, so
  // reopening does not register them twice.
  auto& center = NotificationCenter::defaultCenter();
  center.addObserver(this, Notifications::ReloadEditSceneSongData,
                     [this](const Notification&) { reloadEditSceneSongData(); });
  center.addObserver(this, Notifications::PlaySong, [this](const Notification& n) {
    const QString id = n.userInfo.value(QStringLiteral("songId")).toString();
    AddSongsListViewController* list = currentList();
    if (!list) return;
    // The notification carries only an id, so the song is looked up in the list of the tab on
    // show. The first match is played; an id from another list finds nothing.
    for (const SongPtr& s : list->resultListSet)
      if (s && s->songId == id) {
        playSong(s, n.userInfo.value(QStringLiteral("celltype")).toLongLong());
        break;
      }
  });
}

// Shows one page and hides the others, filling it as it appears. A second tap on the same tab
// returns early and so does not load its data again.
void EditSceneController::tabClicked(int tab) {
  if (tab == selectedTab || tab < 0 || tab >= tabButtons.size()) return;
  selectedTab = tab;
  for (int i = 0; i < tabButtons.size(); ++i) {
    if (tabButtons[i]) tabButtons[i]->setSelected(i == tab);
    // The background is a separate picture under the button, found by the name that addSongs gave
    // it. Its own cap insets are passed back so that the new image stretches as the old one did.
    if (auto* bg = addSongsPanel ? addSongsPanel->findChild<StretchableImageView*>(QStringLiteral("tabBg_%1").arg(i))
                                 : nullptr)
      bg->setImage(UIImage::named(i == tab ? QStringLiteral("addSongSceneView_menuLabelSelected")
                                           : QStringLiteral("addSongSceneView_menuLabelUnselected")),
                   bg->capInsets());
  }
  // The error page belongs to the favourites tab. It is taken away on each change of tab, or it
  // would go on covering the next page.
  if (panelErrorPage) View::removeFromSuperview(panelErrorPage);
  QList<ViewController*> pages = {searchVC, favouritesVC, sameAgeVC, mostSelectedVC};
  ViewController* shown = pages.value(tab);
  for (ViewController* p : pages)
    if (p && p != shown) p->view()->hide();
  if (!shown) return;
  shown->view()->show();
  shown->view()->raise();
  if (tab == 0) {
    Animator::fadeIn(shown->view(), 0.3);
  } else if (tab == 1) {
    // Favourites are read from the store on each switch to this tab, so changes made meanwhile
    // show up. An empty list brings up the error page, which viewToShowErrorPage places in the
    // panel's body.
    const QList<SongPtr> favourites = QivDBUtil::getSongList(Folder::kFavorites);
    favouritesVC->setResultList(favourites);
    if (favourites.isEmpty() && panelErrorPage) panelErrorPage->showErrorPageWithType(ErrorPageView::NoContent);
  } else {
    // Tabs 2 and 3 both hold an AddSongsListViewController, which is what makes the cast valid;
    // the search page, which is of another class, was dealt with above.
    static_cast<AddSongsListViewController*>(shown)->prepareSameAgeOrMostSelectData();
  }
}

// The cases follow the tab order set in addSongs. The result is null when the page does not exist,
// so callers have to check it.
AddSongsListViewController* EditSceneController::currentList() const {
  switch (selectedTab) {
    case 0:
      return searchVC ? searchVC->addSongsListVC.data() : nullptr;
    case 1:
      return favouritesVC;
    case 2:
      return sameAgeVC;
    case 3:
      return mostSelectedVC;
    default:
      return nullptr;
  }
}

// Kinds other than -6 are ignored. The whole list on show goes to the player along with the song.
void EditSceneController::playSong(const std::shared_ptr<Audio>& song, qint64 cellType) {
  if (cellType != -6 || !song) return;
  AddSongsListViewController* list = currentList();
  SongViewController* engine = AppDelegate::shared()->songVC;
  if (!list || !engine) return;
  engine->loadSceneAllSongs(StoryPaging::playListOf(list->resultListSet), song, -6);
}

// Reads the scene's stories back from the store after a change. The old indexes may now point at
// other stories, so the selection is dropped and select all is turned off along with it.
void EditSceneController::reloadEditSceneSongData() {
  songDataArray = QivDBUtil::getSongList(QivDBUtil::SceneFolderId(sceneId));
  delIdexSet.clear();
  if (selectAllBt) selectAllBt->setSelected(false);
  reloadSenceSongPanel();
}

// Forgets the panel at once but lets the old widgets live until they have slid out. The second
// call returns at the first check.
void EditSceneController::closeAddSongsPanel() {
  if (!addSongsPanel) return;
  NotificationCenter::defaultCenter().removeObserver(this, Notifications::ReloadEditSceneSongData);
  NotificationCenter::defaultCenter().removeObserver(this, Notifications::PlaySong);
  QPointer<View> panel = addSongsPanel;
  QPointer<ShadowView> shadow = panelShadow;
  // Copies are taken because the panel can be opened again during the 0.3 seconds, when the
  // members would already point at new pages. The end of the animation must delete the old ones.
  QList<QPointer<ViewController>> children = {searchVC.data(), favouritesVC.data(), sameAgeVC.data(),
                                              mostSelectedVC.data()};
  // addSongs tests this pointer, so clearing it now allows the panel to be reopened before the old
  // one is deleted.
  addSongsPanel = nullptr;
  panelShadow = nullptr;
  tabButtons.clear();
  selectedTab = 0;
  if (shadow) shadow->remove(shadow, true);
  const qreal w = view()->width();
  Animator::animate(
      0.3, [panel, w] { if (panel) Animator::setFrame(panel, QRectF(w, 0, kPanelWidth, panel->height())); },
      [panel, children](bool) {
        // Each page is detached from its parent controller before it is deleted, and the panel
        // goes last. The guarded pointers skip whatever has been destroyed in the meantime.
        for (const auto& c : children)
          if (c) {
            c->removeFromParentViewController();
            c->deleteLater();
          }
        if (panel) panel->deleteLater();
      });
  // tabClicked may have taken the error page out of the panel, in which case it would not be
  // deleted with it.
  delete panelErrorPage.data();
}

QWidget* EditSceneController::viewToShowErrorPage() { return panelBody; }
