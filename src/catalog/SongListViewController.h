#pragma once
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include "catalog/SongInfoViewDelegate.h"
#include "catalog/StoryPaging.h"
#include "model/Song.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "views/ErrorPageView.h"
#include "views/SceneCellDelegate.h"

class Button;
class LoadCell;
class PullRefreshView;
class SceneSongCell;
class View;

// One list of the catalogue, page by page: the latest stories, the same-age
// list, a top list, a topic, a category named by id or a sub-category of the
// store front. An 820 x 624 pane of a stacked-panes container: a head banner
// (a picture, or a coloured title strip) over a table of story rows that
// refreshes on a pull-down and asks for the next page of 20 when its end row
// shows. A row's tap opens the story's detail popup; a play hands the whole
// list to the engine, each book followed by its chapters.
//
// One list request runs at a time. A pull-down during a load drops the
// outstanding answer and asks for page 1 again: an answer is taken only by
// the request that is current when it arrives.
//
// Files: SongListViewController.cpp (building, requests, answers, failures),
// SongListViewControllerRows.cpp (table, rows, panels, play, popup).
class SongListViewController : public ViewController,
                               public XmlRpcConnectionDelegate,
                               public ErrorPageViewDelegate,
                               public TableViewDataSource,
                               public TableViewDelegate,
                               public SceneCellDelegate,
                               public SongInfoViewDelegate {
  Q_OBJECT
 public:
  // initWithCategory:CatTitel: a category named by id and its title (store
  // front banners, push messages, server messages).
  SongListViewController(const QString& category, const QString& catTitel, QObject* parent = nullptr);
  ~SongListViewController() override;
  // initWithListType:titel:headColor: the latest list ("update"), the same-age
  // list ("sameage-play") or a top list (its id and name).
  static SongListViewController* initWithListType(const QString& listType, const QString& titel = QString(),
                                                  const QColor& headColor = QColor());
  // initWithListType:cateId:titel: a topic list ("audiolist-bytopic").
  static SongListViewController* initWithListTypeCateId(const QString& listType, const QString& cateId,
                                                        const QString& titel);
  // initWithCategory:headColor: a sub-category (a category record of
  // wenlo.getCatList); follows the store front's age choice.
  static SongListViewController* initWithCategory(const QVariantMap& category, const QColor& headColor = QColor());

  // --- what the opener gave ----------------------------------------------------
  QString category;  // the category id of initWithCategory:CatTitel:
  QString catTitel;  // its title
  QString listType;
  QString topicId;
  QString catfilter;
  QString catName;
  QColor headColor;
  bool needChangeAge = false;
  bool isSmallBanner = false;
  QString eventLabel;
  bool filter = false;  // later pages merge without duplicates (same-age list)

  // --- list state ------------------------------------------------------------------
  bool hasMore = false;
  bool isLoading = false;
  qint64 requestPage = 1;
  QList<SongPtr> songListArray;

  // --- views -------------------------------------------------------------------------
  QPointer<View> headView;
  QPointer<View> bodyView;
  QPointer<TableView> songListTable;
  QPointer<PullRefreshView> refreshHeader;
  QPointer<PullRefreshView> refreshFooter;
  QPointer<LoadCell> loadCell;
  QPointer<ErrorPageView> errorPage;
  QPointer<SceneSongCell> showMoreViewCell;

  // --- requests ----------------------------------------------------------------------
  void sendGetSongListRequest();
  // The parameters of the list request as this pane sends them (page and
  // pagesize included).
  QVariantMap listRequestParameters();
  // "-1_99" for no choice, "all" or "10"; else "N_N+1".
  static QString ageRangeFor(const QString& localCacheAge);
  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;
  void requestDidFinishWithoutAnswer(const XmlRpcRequest& request) override;

  // --- refresh and load-more -------------------------------------------------------------
  void refreshTableHeaderDidTriggerRefresh();
  void refreshTableFooterDidTriggerLoadMore();
  void finishRefresh();
  void finishLoadMore();
  void reloadSongTableView();

  // --- error page ------------------------------------------------------------------------
  QWidget* viewToShowErrorPage() override;
  void resendRequest() override;

  // --- rows --------------------------------------------------------------------------------
  qint64 numberOfRowsInSection(TableView*, qint64 section) override;
  TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
  qreal heightForRowAtIndexPath(TableView* table, const IndexPath& path) override;
  void didSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;
  void scrollViewDidScroll(ScrollView*) override;
  void scrollViewWillBeginDragging(ScrollView*) override;
  void tapShowMore(Button* sender);
  // The row layout of this list: -10 for the same-age list, else -4.
  qint64 rowLayout() const { return listType == QStringLiteral("sameage-play") ? -10 : -4; }

  // --- row owner and popup delegate ------------------------------------------------------------
  ViewController* getSuperViewController() override { return this; }
  void playSong(const std::shared_ptr<Audio>& song, qint64 cellType) override;
  // The play list: the stories in order, each book followed by its chapters.
  QList<AudioPtr> getResultSongArray() const;
  // The popup a row's tap opened (null once it is gone).
  QPointer<ViewController> songInfoPopup;

  // Towards the stacked-panes container.
  static constexpr int kMinimumWidth = 100;

 protected:
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

 private:
  struct Page;
  void observeChanges();
  void reloadHeadView();
  void reloadListView();
  void showLoadingOverlay();
  void hideLoadingOverlay();
  void showTextOverlay(const QString& text);
  // The answer of the current request, turned into stories off the main thread.
  void takeStories(const QList<SongPtr>& stories);
  // An answer that brings no list (a fault, an undecodable body) or a failure.
  void endLoadWithFailure();
  void setLoadCellFailed();
  void closeOpenPanel(bool animated);

  // The outstanding list request, which alone may answer; dropping it drops
  // its answer.
  StoryPaging::CurrentCall call_;
  IndexPath openPanelPath_{-1, -1};
};
