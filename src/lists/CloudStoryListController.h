#pragma once
#include <QList>
#include <QPointer>
#include <QString>

#include "catalog/SongInfoViewDelegate.h"
#include "catalog/StoryPaging.h"
#include "model/PurchaseGoods.h"
#include "model/Song.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "views/ErrorPageView.h"
#include "views/SceneCellDelegate.h"
#include "views/SceneSongCell.h"

class Button;
class LoadCell;
class PullRefreshView;

// The stories the user bought on the maker's web shop, asked for page by
// page (10 orders a page) with biz.getOrderedGoodList: each order's story in
// the shared story row (kind -9), its detail popup, and the whole list played
// from a story. The stories of every page are kept in the store's story table
// (linked to no list). Embedded by the bought-stories page; it follows the
// page's sync button ("SceneSynButtonClick").
//
// One request runs at a time and every answer, failure or answer without
// content ends it. The paging ends when the server sends a short page: an
// order dropped for its null id does not end it.
class CloudStoryListController : public ViewController,
                                 public XmlRpcConnectionDelegate,
                                 public ErrorPageViewDelegate,
                                 public TableViewDataSource,
                                 public TableViewDelegate,
                                 public SceneCellDelegate,
                                 public SongInfoViewDelegate {
  Q_OBJECT
 public:
  // initWithTitle:withType:
  CloudStoryListController(const QString& title, qint64 type, QObject* parent = nullptr);
  ~CloudStoryListController() override;

  static constexpr int kPageSize = 10;

  qint64 listtype = 0;
  qint64 songCellType = 0;
  qint64 listorder = 0;
  QList<PurchaseGoodsPtr> goodsListArray;
  qint64 requestPage = 1;
  bool hasMore = false;
  bool isLoading = false;
  bool isCloudSynClicked = false;

  QPointer<TableView> table;
  QPointer<ErrorPageView> errorPage;
  QPointer<LoadCell> loadCell;
  QPointer<PullRefreshView> refreshHeader;
  QPointer<PullRefreshView> refreshFooter;
  SceneSongCell* showMoreViewCell() const { return openCell_.data(); }
  QPointer<ViewController> songInfoPopup;

  // --- requests and answers ---------------------------------------------------------
  void requestOrderedGoodList();
  void synButtonClick();
  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;
  void requestDidFinishWithoutAnswer(const XmlRpcRequest& request) override;
  // One page's orders as the server sent them (rawCount entries, the ones
  // without a story already dropped).
  void takePage(const QList<PurchaseGoodsPtr>& kept, qint64 rawCount);

  // --- pulls and retries -----------------------------------------------------------------
  void dragTableDidTriggerRefresh();
  void dragTableDidTriggerLoadMore();
  void finishRefresh();
  void finishLoadMore();
  QWidget* viewToShowErrorPage() override;
  void resendRequest() override;

  // --- the table -------------------------------------------------------------------------------
  void reloadData();
  void refreshTableView() { reloadData(); }
  void reloadTableView();
  static QList<SongPtr> getSongGoodsList(const QList<PurchaseGoodsPtr>& goods);
  QList<AudioPtr> getPlayList() const;
  void tapShowMore(Button* sender);
  qint64 numberOfRowsInSection(TableView*, qint64 section) override;
  TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
  qreal heightForRowAtIndexPath(TableView* table, const IndexPath& path) override;
  void didSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;
  void scrollViewDidScroll(ScrollView*) override;
  void scrollViewWillBeginDragging(ScrollView*) override;

  ViewController* getSuperViewController() override;
  void playSong(const std::shared_ptr<Audio>& song, qint64 cellType) override;

  static constexpr int kEmptyTag = 198;

 protected:
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 private:
  void observeNotifications();
  void addEmptyListWarn();
  void showIndicator();
  void hideOverlay();
  void showMessageOverTable(const QString& text, double seconds);
  // The load ends without a page to take (a fault, a body with nothing to
  // decode, an error code).
  void endLoadWithoutPage();

  StoryPaging::OpenPanel panels() { return {openCell_, openPath_}; }

  StoryPaging::CurrentCall call_;
  QPointer<SceneSongCell> openCell_;
  IndexPath openPath_{-1, -1};
};
