#pragma once
#include <QList>
#include <QPointer>
#include <QVariantMap>

#include "lists/CategoryCell.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include "views/ErrorPageView.h"

// The categories of the downloaded stories as a grid, five to a row, each a
// picture (the newest story's cover) with its name; a tap opens the
// downloaded stories of that category on the mine stack. The downloaded pane
// embeds it and has it reload when the downloads change.
class StoshelCategoryController : public ViewController,
                                  public TableViewDataSource,
                                  public TableViewDelegate,
                                  public CategoryCellDelegate {
  Q_OBJECT
 public:
  explicit StoshelCategoryController(QObject* parent = nullptr);
  ~StoshelCategoryController() override;

  QPointer<TableView> table;
  QList<QVariantMap> resultListArray;
  qint64 folderCount = 0;
  QPointer<EmptyView> emptyView;

  void reloadData();
  void pushToListFromCategory(const QVariantMap& category) override;
  void addEmptyListWarn();
  void emptyListWarn(const QString& text);
  // Rows for n categories: n div 5, plus one for a part row.
  static qint64 rowsForCount(qint64 n) { return n / 5 + (n % 5 != 0 ? 1 : 0); }

  qint64 numberOfRowsInSection(TableView*, qint64 section) override;
  TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
  qreal heightForRowAtIndexPath(TableView*, const IndexPath&) override { return 180; }

  static constexpr int kEmptyTag = 198;

 protected:
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
};
