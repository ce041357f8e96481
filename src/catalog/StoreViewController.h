#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "catalog/SongInfoViewDelegate.h"
#include "catalog/StoryPaging.h"
#include "model/Song.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "views/ErrorPageView.h"
#include "views/SceneCellDelegate.h"
#include "views/SuggestionsListController.h"

class Button;
class LoadCell;
class PullRefreshView;
class SceneSongCell;
class ScrollView;
class SearchBar;
class SearchDisplayController;
class TextField;
class View;

// The store search page: the 820 x 624 area of the search tab at x 204. Before
// the first search a logo and a large rounded field stand in its middle; the
// first search (or a tap on the field) moves it for good into the top-bar
// layout, a search bar along the top over the results. While the user types,
// the suggestion table lists the keywords that contain the text. Every way of
// searching ends in SuggestionsListNowSearch(), which records the keyword in
// the history ("rec_search", newest first) and asks for the first page.
//
// The results: "wenlo.searchAudio" in pages of 10, story rows of kind -5, the
// next page when the end row shows, a pull-up retry after a failed page, the
// error page on a failed or empty first page, a 1-second text on a failed
// later page. Only the request of the current search and page may answer: a
// new search drops the outstanding one.
//
// Files: StoreViewController.cpp (building, layouts, search bar, suggestions,
// history), StoreViewControllerResults.cpp (requests, answers, rows, play,
// popup).
class StoreViewController : public ViewController,
                            public XmlRpcConnectionDelegate,
                            public ErrorPageViewDelegate,
                            public TableViewDataSource,
                            public TableViewDelegate,
                            public SceneCellDelegate,
                            public SongInfoViewDelegate,
                            public TopSearchListDelegate {
  Q_OBJECT
 public:
  explicit StoreViewController(QObject* parent = nullptr);
  ~StoreViewController() override;

  // --- the page (views) --------------------------------------------------------------
  QPointer<View> searchPanel;
  QPointer<View> logoView;
  QPointer<TextField> searchText;
  QPointer<SearchBar> searchBar;
  QPointer<SearchDisplayController> searchDisplayController;
  QPointer<SuggestionsListController> suggestionsListVC;
  QString keyword;
  bool isTopBarLayout() const { return topBarLayout_; }

  // --- searching ---------------------------------------------------------------------
  // Records the keyword in the history and asks for its first page.
  void SuggestionsListNowSearch(const QString& keyword) override;
  // The top-bar layout with the text in the bar, in 0.5 s or at once.
  void SearchBarMoveWithStr(const QString& text, bool animated);
  // Ends the search display ("ChangeSearchDisplayControllerActive").
  void ChangeActive();
  // The large field starts editing.
  void textFieldDidBeginEditing();
  // The search bar.
  bool searchBarShouldBeginEditing();
  void searchBarTextDidChange(const QString& text);
  void searchBarSearchButtonClicked();
  void searchBarCancelButtonClicked();

  // --- the history ("rec_search", newest first, at most 50) -----------------------------------
  static constexpr int kHistoryLimit = 50;
  static QStringList storedHistory();
  // The history with the keyword first; the same list when it already was.
  static QStringList historyWithKeyword(const QStringList& history, const QString& keyword);
  // Stores the list (cut to the limit) and synchronises.
  static void storeHistory(const QStringList& history);

  // --- the results ---------------------------------------------------------------------
  QPointer<TableView> searchSongsTableView;
  QPointer<PullRefreshView> refreshFooter;
  QPointer<ErrorPageView> errorPage;
  QList<SongPtr> resultListArray;
  qint64 page = 1;
  bool hasMore = true;
  bool isLoading = false;
  qint64 orderBy = 50;
  QPointer<LoadCell> loadCell;
  QPointer<SceneSongCell> showMoreViewCell;
  static constexpr int kPageSize = 10;

  void loadAudios();
  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;
  void requestDidFinishWithoutAnswer(const XmlRpcRequest& request) override;
  void dragTableDidTriggerLoadMore();
  void finishLoadMore();
  void reloadTableView();

  QWidget* viewToShowErrorPage() override;
  void resendRequest() override;

  qint64 numberOfRowsInSection(TableView*, qint64 section) override;
  TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
  qreal heightForRowAtIndexPath(TableView* table, const IndexPath& path) override;
  void didSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;
  void scrollViewDidScroll(ScrollView*) override;
  void scrollViewWillBeginDragging(ScrollView*) override;
  void tapShowMore(Button* sender);

  ViewController* getSuperViewController() override { return this; }
  void playSong(const std::shared_ptr<Audio>& song, qint64 cellType) override;
  QPointer<ViewController> songInfoPopup;

  // Starts (again) to follow the notices that redraw the rows and end the
  // search display; the search panel calls it each time the tab is shown.
  void observeNotifications();

 protected:
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildResultsList();
  void buildSearchBar();
  void buildSearchText();
  void viewWithKeywords();
  void styleSearchText(qreal radius, qreal fontSize, Qt::Alignment alignment);
  void moveToTopBar(const std::function<void()>& extra, bool animated);
  void showLoadingOverlay();
  void hideLoadingOverlay();
  void dropPendingRequest();
  void endLoadWithFailure();
  void closeOpenPanel(bool animated);

  bool topBarLayout_ = false;
  StoryPaging::CurrentCall call_;
  IndexPath openPanelPath_{-1, -1};
};
