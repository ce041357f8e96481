#pragma once
#include <QList>
#include <QPointer>
#include <QString>

#include "catalog/SongInfoViewDelegate.h"
#include "model/Scene.h"
#include "model/Song.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "views/ErrorPageView.h"
#include "views/SceneCellDelegate.h"
#include "catalog/StoryPaging.h"

class Button;
class ImageView;
class PageControl;
class SceneSongCell;
class View;

// The pane of one scene: a head picture (or, for a custom scene, its name)
// with the download-all and edit buttons, and the scene's stories as shared
// story rows. The first opening of a standard scene asks the server for its
// stories and stores them under the scene's folder; every later opening, and
// every custom scene, reads the store. An empty scene shows a three-page
// guide whose button leads to the store front.
//
// Files: SceneViewController.cpp (building, loading, the server list, the
// guide, failures), SceneViewControllerRows.cpp (rows, play, popup, download
// all, edit).
class SceneViewController : public ViewController,
                            public XmlRpcConnectionDelegate,
                            public ErrorPageViewDelegate,
                            public TableViewDataSource,
                            public TableViewDelegate,
                            public SceneCellDelegate,
                            public SongInfoViewDelegate {
  Q_OBJECT
 public:
  // initWithScene:
  explicit SceneViewController(const ScenePtr& scene, QObject* parent = nullptr);
  ~SceneViewController() override;

  QString sceneId;
  ScenePtr scene;
  QList<SongPtr> resultListArray;
  QPointer<TableView> songTableView;
  QPointer<ImageView> headView;
  QPointer<View> bodyView;
  QPointer<View> warningView;
  QPointer<PageControl> myPage;
  QPointer<ScrollView> guideScroll;
  QPointer<ErrorPageView> errorPage;
  QPointer<Button> downAllBtn;
  QPointer<Button> settingBtn;
  double startTimeInterval = 0;
  QPointer<SceneSongCell> showMoreViewCell;

  // --- loading --------------------------------------------------------------------
  void sendGetAudioListHelperApi();
  void reloadSongData();
  void reloadSceneList();
  void reloadSongTableView();
  void waringAddSongsToSceneView();
  void addSongsFromStores(Button* sender = nullptr);
  void statLoadingTimes();
  // The label of a loading time in seconds ("0.0~0.5" ... "10.0~n").
  static QString loadingTimeBucket(float seconds);

  // --- actions ---------------------------------------------------------------------
  void downAllSongs(Button* sender = nullptr);
  // The items download all would queue: the stories not downloaded, and of a
  // book every chapter not downloaded nor queued.
  QList<AudioPtr> downloadableItems() const;
  void editSceneView(Button* sender = nullptr);
  void tapShowMore(Button* sender);
  QList<AudioPtr> getResultSongArray() const;

  // --- delegates ---------------------------------------------------------------------
  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;
  void requestDidFinishWithoutAnswer(const XmlRpcRequest& request) override;
  QWidget* viewToShowErrorPage() override;
  void resendRequest() override;
  qint64 numberOfRowsInSection(TableView*, qint64 section) override;
  TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
  qreal heightForRowAtIndexPath(TableView* table, const IndexPath& path) override;
  void didSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;
  void scrollViewDidScroll(ScrollView*) override;
  void scrollViewWillBeginDragging(ScrollView*) override;
  void scrollViewDidEndDecelerating(ScrollView*) override;
  ViewController* getSuperViewController() override { return this; }
  void playSong(const std::shared_ptr<Audio>& song, qint64 cellType) override;

  // The popup a row's tap opened (null once it is gone).
  QPointer<ViewController> songInfoPopup;
  static constexpr int kMinimumWidth = 100;

 protected:
  void loadView() override;

 private:
  void buildHead();
  void observeChanges();
  void showLoadingOverlay();
  void hideLoadingOverlay();
  void showRootOverlay(const QString& text, double seconds);
  void takeServerList(const QList<SongPtr>& built, const QList<SongPtr>& before, const ScenePtr& stored);
  void guideDidScroll();
  IndexPath openPanelPath_{-1, -1};
  StoryPaging::OpenPanel panels() { return {showMoreViewCell, openPanelPath_}; }
  StoryPaging::CurrentCall call_;
};
