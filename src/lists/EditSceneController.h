#pragma once
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>

#include "model/Scene.h"
#include "model/Song.h"
#include "platform/ui/ViewController.h"
#include "views/ErrorPageView.h"

class AddSongsListViewController;
class AlertView;
class Button;
class Label;
class SceneSongsSearchViewController;
class ScrollViewDelay;
class ShadowView;
class View;

// The pane in which the user takes stories out of one scene, several at a
// time: a bar with select all, add and delete over a grid of the scene's
// stories, five tiles a row, each a cover with its name and a check box.
// Deleting asks first, unlinks the checked stories from the scene's folder
// and posts "ReloadSceneSongData". The add button slides in a panel of four
// tabs (search, favourites, same-age listening and, for a standard scene,
// same-age most chosen) from which stories are added to the scene.
//
// Files: EditSceneController.cpp (grid, selection, delete),
// EditSceneControllerPanel.cpp (the add-stories panel).
class EditSceneController : public ViewController, public ErrorPageViewDelegate {
  Q_OBJECT
 public:
  explicit EditSceneController(QObject* parent = nullptr);
  ~EditSceneController() override;

  void setSceneId(const QString& id) { sceneId = id; }
  void setCurrentScene(const ScenePtr& s) { currentScene = s; }
  void setSongDataArray(const QList<SongPtr>& list) { songDataArray = list; }

  QString sceneId;
  ScenePtr currentScene;
  QList<SongPtr> songDataArray;
  QSet<qint64> delIdexSet;
  QPointer<View> delSongPanel;
  QPointer<Button> selectAllBt;
  QPointer<Button> addBt;
  QPointer<Button> delBt;
  QPointer<ScrollViewDelay> sceneSongPanel;
  QRectF iconRect;
  QPointer<AlertView> confirmAlert;

  void selectAllClickAction(Button* sender);
  void checkBoxAction(Button* sender);
  void tapSongIcon(Button* sender);
  void delClickAction(Button* sender = nullptr);
  void alertViewClickedButtonAtIndex(int buttonIndex);
  void deleteSongs();
  void reloadSenceSongPanel();
  void changeDelBtSelectedTo(bool selected);
  // The check box of tile i (null when there is none).
  Button* checkBoxAt(qint64 index) const;
  static Button* creatSceneSongIconWithFrame(const QRectF& frame);
  static Label* creatSceneSongNameWithFrame(const QRectF& frame);
  static Button* creatButttonWithNormalImage(const QString& normal, const QString& selected, const QString& disabled,
                                             const QRectF& frame);

  // --- the add-stories panel ---------------------------------------------------------
  QPointer<View> addSongsPanel;
  QPointer<ShadowView> panelShadow;
  QPointer<View> panelBody;
  QPointer<ErrorPageView> panelErrorPage;
  QList<QPointer<Button>> tabButtons;  // 搜索, 收藏, 同龄在听, 同龄最常选择 (standard scenes)
  QPointer<SceneSongsSearchViewController> searchVC;
  QPointer<AddSongsListViewController> favouritesVC;    // -3
  QPointer<AddSongsListViewController> sameAgeVC;       // -1
  QPointer<AddSongsListViewController> mostSelectedVC;  // -2
  int selectedTab = 0;
  static constexpr qreal kPanelWidth = 556;

  void addSongs(Button* sender = nullptr);
  void closeAddSongsPanel();
  void tabClicked(int tab);
  // The list of the tab shown (the search's embedded list for the search tab).
  AddSongsListViewController* currentList() const;
  // Plays a candidate (kind -6) within the list of the tab shown.
  void playSong(const std::shared_ptr<Audio>& song, qint64 cellType);
  void reloadEditSceneSongData();
  // The panel's error page (no favourites) lies in the panel's body.
  QWidget* viewToShowErrorPage() override;
  void resendRequest() override {}

 protected:
  void loadView() override;
  void viewDidDisappear(bool animated) override;
};
