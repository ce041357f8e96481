#pragma once
#include <QObject>
#include <QPointer>
#include <functional>

class SearchBar;
class TableView;
class TableViewDataSource;
class TableViewDelegate;
class View;
class ViewController;

// The overlay of a search bar while the user types: it dims the contents
// controller's view under the bar and, once the bar holds text, shows a
// results table there whose rows come from the results data source. Ending
// it empties the bar and takes the keyboard away.
class SearchDisplayController : public QObject {
  Q_OBJECT
 public:
  SearchDisplayController(SearchBar* bar, ViewController* contents);
  ~SearchDisplayController() override;

  SearchBar* searchBar() const;
  bool isActive() const { return active_; }
  void setActive(bool active, bool animated);

  TableView* searchResultsTableView();
  void setSearchResultsDataSource(TableViewDataSource* ds);
  void setSearchResultsDelegate(TableViewDelegate* d);
  // The area of the dimming and of the table, in the contents view.
  void setOverlayFrame(const QRectF& frame);

  // Delegate hooks: a search began (the display became active); whether to
  // reload the results for the bar's new text; the table was shown.
  std::function<void()> onDidBeginSearch;
  std::function<bool(const QString&)> shouldReloadTableForSearchString;
  std::function<void(TableView*)> onDidShowSearchResultsTableView;

  // The bar's text changed (the owner forwards its bar's edits).
  void searchTextChanged(const QString& text);

 private:
  void showTable(bool show);
  QPointer<SearchBar> bar_;
  QPointer<ViewController> contents_;
  QPointer<View> dim_;
  QPointer<TableView> table_;
  TableViewDataSource* dataSource_ = nullptr;
  TableViewDelegate* delegate_ = nullptr;
  QRectF frame_;
  bool active_ = false;
};
