#pragma once
#include <QHash>
#include <QList>
#include <QPointer>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

class TableView;

// A row's place: section and row within it.
struct IndexPath {
  qint64 section = 0;
  qint64 row = 0;
  static IndexPath forRow(qint64 row, qint64 section = 0) { return IndexPath{section, row}; }
  bool isValid() const { return section >= 0 && row >= 0; }
  bool operator==(const IndexPath& o) const { return section == o.section && row == o.row; }
  bool operator!=(const IndexPath& o) const { return !(*this == o); }
  bool operator<(const IndexPath& o) const { return section < o.section || (section == o.section && row < o.row); }
};

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual qint64 numberOfSectionsInTableView(TableView*) { return 1; }
  virtual qint64 numberOfRowsInSection(TableView*, qint64 section) = 0;
  // Answers a row, usually from dequeueReusableCellWithIdentifier().
  virtual TableViewCell* cellForRowAtIndexPath(TableView*, const IndexPath&) = 0;
  virtual bool canEditRowAtIndexPath(TableView*, const IndexPath&) { return false; }
  virtual void commitDeleteForRowAtIndexPath(TableView*, const IndexPath&) {}
};

class TableViewDelegate : public ScrollViewDelegate {
 public:
  // A negative height means "the table's rowHeight".
  virtual qreal heightForRowAtIndexPath(TableView*, const IndexPath&) { return -1; }
  virtual qreal heightForHeaderInSection(TableView*, qint64) { return -1; }
  virtual qreal heightForFooterInSection(TableView*, qint64) { return -1; }
  virtual QWidget* viewForHeaderInSection(TableView*, qint64) { return nullptr; }
  virtual QWidget* viewForFooterInSection(TableView*, qint64) { return nullptr; }
  virtual void willDisplayCell(TableView*, TableViewCell*, const IndexPath&) {}
  virtual void didSelectRowAtIndexPath(TableView*, const IndexPath&) {}
  virtual void didDeselectRowAtIndexPath(TableView*, const IndexPath&) {}
};

// A list of rows in sections. Only the rows on screen exist as widgets: a row
// that scrolls out is kept in a pool by its reuse identifier and handed out
// again by dequeueReusableCellWithIdentifier(); rows without an identifier are
// deleted. Rows span the table's width and are placed by their heights.
class TableView : public ScrollView {
  Q_OBJECT
 public:
  enum class ScrollPosition { None, Top, Middle, Bottom };
  enum class SeparatorStyle { None, SingleLine };

  explicit TableView(QWidget* parent = nullptr);
  explicit TableView(const QRectF& frame, QWidget* parent = nullptr);
  ~TableView() override;

  void setDataSource(TableViewDataSource* ds) { dataSource_ = ds; }
  TableViewDataSource* dataSource() const { return dataSource_; }
  void setTableDelegate(TableViewDelegate* d);
  TableViewDelegate* tableDelegate() const { return delegate_; }

  void setRowHeight(qreal h) { rowHeight_ = h; }
  qreal rowHeight() const { return rowHeight_; }
  void setSeparatorStyle(SeparatorStyle s);
  SeparatorStyle separatorStyle() const { return separator_; }
  void setSeparatorColor(const QColor& c) { separatorColor_ = c; }
  QColor separatorColor() const { return separatorColor_; }
  qreal separatorInsetLeft() const { return separatorInset_; }
  void setSeparatorInsetLeft(qreal x) { separatorInset_ = x; }
  void setAllowsSelection(bool on) { allowsSelection_ = on; }
  // Section headers stay at the top while their rows scroll under them (default).
  void setStickyHeaders(bool on) { stickyHeaders_ = on; }
  void setTableHeaderView(QWidget* v);
  QWidget* tableHeaderView() const { return header_; }
  void setTableFooterView(QWidget* v);
  QWidget* tableFooterView() const { return footer_; }

  void reloadData();
  void reloadRowsAtIndexPaths(const QList<IndexPath>& paths);
  TableViewCell* dequeueReusableCellWithIdentifier(const QString& identifier);

  qint64 numberOfSections() const { return qint64(sections_.size()); }
  qint64 numberOfRowsInSection(qint64 section) const;
  TableViewCell* cellForRowAtIndexPath(const IndexPath& path) const;  // null when not on screen
  IndexPath indexPathForCell(const TableViewCell* cell) const;         // (-1,-1) when unknown
  IndexPath indexPathForRowAtPoint(const QPointF& contentPoint) const;
  QList<TableViewCell*> visibleCells() const;
  QList<IndexPath> indexPathsForVisibleRows() const;
  QRectF rectForRowAtIndexPath(const IndexPath& path) const;
  QRectF rectForSection(qint64 section) const;
  void scrollToRowAtIndexPath(const IndexPath& path, ScrollPosition pos, bool animated);

  void selectRowAtIndexPath(const IndexPath& path, bool animated, ScrollPosition pos = ScrollPosition::None);
  void deselectRowAtIndexPath(const IndexPath& path, bool animated);
  IndexPath indexPathForSelectedRow() const { return selected_; }

  // Rows made so far (tests and benchmarks check that rows are reused).
  int createdCellCount() const { return created_; }
  int pooledCellCount() const;

  // Called by a row when a touch ends on it.
  void cellWasTapped(TableViewCell* cell);

 protected:
  void contentOffsetChanged() override;

 private:
  struct Section {
    qreal top = 0;
    qreal headerHeight = 0;
    qreal footerHeight = 0;
    std::vector<qreal> rowTops;  // relative to the section's first row
    std::vector<qreal> rowHeights;
    qreal rowsHeight = 0;
    QPointer<QWidget> headerView;
    QPointer<QWidget> footerView;
  };
  void rebuildGeometry();
  void tile();
  void enqueue(TableViewCell* cell);
  void placeSupplementary();
  qint64 flatKey(const IndexPath& p) const { return (p.section << 32) | p.row; }

  TableViewDataSource* dataSource_ = nullptr;
  TableViewDelegate* delegate_ = nullptr;
  qreal rowHeight_ = 44;
  SeparatorStyle separator_ = SeparatorStyle::None;
  QColor separatorColor_ = QColor(224, 224, 224);
  qreal separatorInset_ = 15;
  bool allowsSelection_ = true;
  bool stickyHeaders_ = true;
  QPointer<QWidget> header_;
  QPointer<QWidget> footer_;
  std::vector<Section> sections_;
  qreal rowsTop_ = 0;
  QHash<qint64, TableViewCell*> visible_;  // key: section << 32 | row
  QHash<QString, QList<TableViewCell*>> pool_;
  IndexPath selected_{-1, -1};
  int created_ = 0;
  bool tiling_ = false;
};
