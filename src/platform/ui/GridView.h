/*
 * Declares a scrolling grid, its reusable tiles, and the interfaces that supply the tiles and hear
 * about taps. The grid pulls: it asks the data source for a count on reload and for a cell when an
 * item comes into view. Setters for data, sizes and spacing just store their values, so
 * reloadData() must follow for the layout to take them up.
 */
#pragma once
#include <QHash>
#include <QMargins>
#include <QPointer>

#include "platform/ui/ScrollView.h"

class GridView;

// A tile of a grid, reused by identifier like the rows of a table.
class GridViewCell : public View {
  Q_OBJECT
 public:
  // A cell with an empty identifier is deleted when it leaves the view instead of being pooled.
  explicit GridViewCell(const QString& reuseIdentifier = QString(), QWidget* parent = nullptr);
  QString reuseIdentifier() const { return reuseIdentifier_; }
  // Runs when a pooled cell is dequeued, before the data source gets it back to fill.
  virtual void prepareForReuse() {}
  void touchesCancelled() override { pressed_ = false; }
  // The grid also calls this with false when the cell leaves the view, so selection does not carry
  // over to the next item.
  virtual void setSelected(bool on) { selected_ = on; update(); }
  bool isSelected() const { return selected_; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  friend class GridView;
  QString reuseIdentifier_;
  // Null until the grid first places the cell; taps before that are dropped.
  GridView* grid_ = nullptr;
  bool selected_ = false;
  bool pressed_ = false;
};

class GridViewDataSource {
 public:
  virtual ~GridViewDataSource() = default;
  virtual qint64 numberOfItemsInGridView(GridView*) = 0;
  virtual GridViewCell* cellForItemAtIndex(GridView*, qint64 index) = 0;
};

class GridViewDelegate : public ScrollViewDelegate {
 public:
  virtual void didSelectItemAtIndex(GridView*, qint64) {}
};

// A vertically scrolling grid of equal tiles: as many columns as fit the
// width with the given spacing and insets. Only tiles on screen exist.
class GridView : public ScrollView {
  Q_OBJECT
 public:
  explicit GridView(QWidget* parent = nullptr);
  explicit GridView(const QRectF& frame, QWidget* parent = nullptr);

  void setDataSource(GridViewDataSource* ds) { dataSource_ = ds; }
  void setGridDelegate(GridViewDelegate* d);
  void setItemSize(const QSize& s) { itemSize_ = s; }
  QSize itemSize() const { return itemSize_; }
  void setSpacing(int horizontal, int vertical);
  void setSectionInset(const QMargins& m) { insets_ = m; }
  void setHeaderView(QWidget* v);

  void reloadData();
  GridViewCell* dequeueReusableCellWithIdentifier(const QString& identifier);
  // Null for an item that has no cell in view.
  GridViewCell* cellForItemAtIndex(qint64 index) const { return visible_.value(index); }
  QList<qint64> indexesForVisibleItems() const;
  QRect rectForItemAtIndex(qint64 index) const;
  int numberOfColumns() const;
  qint64 numberOfItems() const { return count_; }
  void scrollToItemAtIndex(qint64 index, bool animated);
  int createdCellCount() const { return created_; }

  void cellWasTapped(GridViewCell* cell);

 protected:
  void contentOffsetChanged() override;

 private:
  void tile();
  GridViewDataSource* dataSource_ = nullptr;
  GridViewDelegate* delegate_ = nullptr;
  QSize itemSize_{180, 180};
  int hSpacing_ = 10, vSpacing_ = 10;
  QMargins insets_{10, 10, 10, 10};
  QPointer<QWidget> header_;
  // Taken at the last reloadData(); scrolling does not ask for it again.
  qint64 count_ = 0;
  // Cells in view by item index; a cell is either here or in pool_, or with the data source in
  // between.
  QHash<qint64, GridViewCell*> visible_;
  QHash<QString, QList<GridViewCell*>> pool_;
  int created_ = 0;
  bool tiling_ = false;
};
