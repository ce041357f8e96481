#pragma once
#include <QPointer>
#include <QString>
#include <QStringList>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class Button;
class Label;
class StoreViewController;
class View;

// The search tab: a 1024 x 624 screen holding the store search page at x 204
// and, over it, two keyword panels: "热门搜索" (the hot keywords for the
// child's age, six at a time, with a change button that shows the next six
// and wraps to the first) and "搜索历史" (the past keywords, newest first, with a
// clear button). A tap on a keyword records it in the history and searches.
// The panels stand in the middle until the first search, then move for good
// into the 204-point column on the left.
class StoreController : public ViewController, public TableViewDataSource, public TableViewDelegate {
  Q_OBJECT
 public:
  explicit StoreController(QObject* parent = nullptr);
  ~StoreController() override;

  QPointer<StoreViewController> storeVC;
  QStringList topSearchListArray;
  QStringList recSearchListArray;
  qint64 page = 1;
  quint64 pageLen = 0;
  QPointer<View> topSearchPanel, topSearchlLine, recSearchPanel, recSearchlLine, line1, line2;
  QPointer<TableView> topSearchTable, recSearchTable;
  QPointer<Button> refreshBtn, clearBtn;

  // Shows the hot keywords of the child's age again (each time the tab
  // shows); the change button pages the general list from `page` on.
  void refreshHotTable();
  // The popup's tag search: records the keyword and searches at once.
  void searchStr(const QString& text);
  void refreshAction();
  void clearAction();
  // Whether the panels stand in the left column.
  bool panelsInLeftColumn() const;

  // The age key of the "hotKeywords" archive for an age text ("2.5" -> "2",
  // "-0.3" -> "-1").
  static QString ageKeyFor(const QString& ageText);
  // The hot keywords of the child's age from the archive.
  static QStringList hotKeywordsForChild();
  // Page pageNo (from 1) of six of a keyword list; past the last page, none.
  static QStringList keywordsPage(const QStringList& all, qint64 pageNo);

  qint64 numberOfRowsInSection(TableView* table, qint64) override;
  TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
  qreal heightForRowAtIndexPath(TableView*, const IndexPath&) override { return 40; }
  void didSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;

 protected:
  void loadView() override;

 private:
  View* makePanel(const QRectF& frame, const QString& title, QPointer<View>& line, QPointer<TableView>& table,
                  int tag, QPointer<Button>& button, const QString& picture);
  // Shows page `page` of the keywords (page 1 when past the last), six at most.
  void showKeywordsPage(const QStringList& all);
  void reloadHistory();
  void recordKeyword(const QString& keyword);
  void recordHistoryRow(qint64 row);
  void movePanelsToLeftColumn(bool animated);
};
