/*
 * Checks how the table lays out rows and headers, reuses cells, scrolls, selects and reloads. A
 * single source object serves as both data source and delegate; the tests change its public fields
 * and call reloadData to make the table read them again. Each row's text is its section and row
 * number, so a cell shown at the wrong place is found by its text. Positions are in content
 * coordinates, which stay the same while the offset moves.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSet>
#include <QPointer>
#include <QTest>

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace {

class RowCell : public TableViewCell {
 public:
  explicit RowCell(const QString& id) : TableViewCell(Style::Default, id) {
    label = new Label(QRectF(10, 0, 300, 40), contentView());
  }
  Label* label;
  int reuses = 0;
  void prepareForReuse() override { ++reuses; }
};

class Source : public TableViewDataSource, public TableViewDelegate {
 public:
  QList<qint64> rowsPerSection{1000};
  qreal height = 50;
  QList<IndexPath> selected;
  qint64 numberOfSectionsInTableView(TableView*) override { return rowsPerSection.size(); }
  qint64 numberOfRowsInSection(TableView*, qint64 s) override { return rowsPerSection.value(s); }
  TableViewCell* cellForRowAtIndexPath(TableView* t, const IndexPath& p) override {
    // The cast holds because only RowCells are ever made with the identifier "Row".
    auto* c = static_cast<RowCell*>(t->dequeueReusableCellWithIdentifier("Row"));
    if (!c) c = new RowCell("Row");
    // Set on each request, for reused cells too; otherwise a reused cell would still show its
    // former row.
    c->label->setText(QString("%1-%2").arg(p.section).arg(p.row));
    return c;
  }
  qreal heightForRowAtIndexPath(TableView*, const IndexPath&) override { return height; }
  qreal heightForHeaderInSection(TableView*, qint64) override { return headerHeight; }
  QWidget* viewForHeaderInSection(TableView*, qint64 s) override {
    if (headerHeight <= 0) return nullptr;
    auto* l = new Label();
    l->setText(QString("section %1").arg(s));
    return l;
  }
  void didSelectRowAtIndexPath(TableView*, const IndexPath& p) override { selected << p; }
  qreal headerHeight = 0;
};

QString textOf(TableViewCell* c) { return static_cast<RowCell*>(c)->label->text(); }

}  // namespace

TEST(TableView, ThousandRowsCreateOnlyWhatFitsAndReuseWhileScrolling) {
  Source src;
  TableView table(QRectF(0, 0, 820, 600));
  table.setDataSource(&src);
  table.setTableDelegate(&src);
  table.reloadData();
  table.show();

  EXPECT_EQ(table.contentSize().height(), 1000 * 50);
  const int onScreen = 600 / 50;  // 12 rows
  EXPECT_LE(table.createdCellCount(), onScreen + 1);
  EXPECT_EQ(table.visibleCells().size(), onScreen);
  EXPECT_EQ(textOf(table.visibleCells().first()), "0-0");

  // Scroll through the whole list in steps, as frames of a fling would.
  for (int y = 0; y <= 1000 * 50 - 600; y += 37) {
    // Steps of 37 do not divide the row height of 50, so most offsets cut a row at the top and
    // another at the bottom.
    table.setContentOffset(QPointF(0, y));
    const QList<IndexPath> vis = table.indexPathsForVisibleRows();
    ASSERT_FALSE(vis.isEmpty());
    // Every visible row shows its own index and sits at its own place.
    for (const IndexPath& p : vis) {
      TableViewCell* c = table.cellForRowAtIndexPath(p);
      ASSERT_EQ(textOf(c), QString("0-%1").arg(p.row));
      ASSERT_EQ(c->geometry().top(), p.row * 50);
    }
  }
  // At such an offset 13 rows are partly or wholly in view (at y = 37, rows 0 to 12), which leaves
  // room for one spare cell across the whole scroll.
  EXPECT_LE(table.createdCellCount(), onScreen + 2);
  // The last step is y = 1335 * 37 = 49395. The view then ends at 49995, inside row 999, which
  // spans 49950 to 50000.
  EXPECT_EQ(textOf(table.visibleCells().last()), "0-999");
}

TEST(TableView, SectionsHeadersHeightsScrollToRowAndSelection) {
  Source src;
  src.rowsPerSection = {3, 40, 5};
  src.headerHeight = 30;
  TableView table(QRectF(0, 0, 400, 300));
  table.setDataSource(&src);
  table.setTableDelegate(&src);
  auto* header = new Label();
  header->resize(400, 100);
  table.setTableHeaderView(header);
  table.reloadData();
  table.show();

  EXPECT_EQ(table.numberOfSections(), 3);
  EXPECT_EQ(table.numberOfRowsInSection(1), 40);
  // 100 header + 30 section header + 3 rows + 30 header = 310 to section 1 row 0.
  EXPECT_EQ(table.rectForRowAtIndexPath(IndexPath::forRow(0, 1)).top(), 310);
  // The table header, three section headers and 3 + 40 + 5 = 48 rows: 100 + 90 + 2400 = 2590.
  EXPECT_EQ(table.contentSize().height(), 100 + 3 * 30 + 48 * 50);

  table.scrollToRowAtIndexPath(IndexPath::forRow(20, 1), TableView::ScrollPosition::Top, false);
  EXPECT_EQ(table.contentOffset().y(), 310 + 20 * 50);
  // The header of section 1 stays at the top while its rows pass under it.
  QWidget* header1 = nullptr;
  for (Label* l : table.contentView()->findChildren<Label*>(QString(), Qt::FindDirectChildrenOnly))
    if (l->text() == "section 1") header1 = l;
  ASSERT_NE(header1, nullptr);
  // The header's y equals the offset of 1310, so it has moved within the content to stay at the
  // upper edge of the view.
  EXPECT_EQ(header1->y(), 310 + 20 * 50);
  // Row 20 starts at 1310 as well, so the 30-high header lies over its upper part; the row still
  // counts as visible.
  EXPECT_EQ(table.indexPathsForVisibleRows().first(), IndexPath::forRow(20, 1));
  table.scrollToRowAtIndexPath(IndexPath::forRow(4, 2), TableView::ScrollPosition::Bottom, false);
  EXPECT_EQ(table.contentOffset().y(), table.contentSize().height() - 300);  // clamped to the end
  // 75 below the first row of section 1 falls in its second row, which spans 50 to 100.
  EXPECT_EQ(table.indexPathForRowAtPoint(QPointF(5, 310 + 75)), IndexPath::forRow(1, 1));

  // A tap on a row selects it and tells the delegate once.
  TableViewCell* cell = table.cellForRowAtIndexPath(IndexPath::forRow(3, 2));
  // The row has a cell only because it is in view: its top is 100 + 3 * 30 + 46 * 50 = 2490, and
  // the view spans 2290 to 2590.
  ASSERT_NE(cell, nullptr);
  QTest::mouseClick(cell->contentView(), Qt::LeftButton, {}, QPoint(200, 25));
  ASSERT_EQ(src.selected.size(), 1);
  EXPECT_EQ(src.selected.first(), IndexPath::forRow(3, 2));
  EXPECT_TRUE(cell->isSelected());

  // Fewer rows: the offset comes back inside the content.
  src.rowsPerSection = {2};
  src.headerHeight = 0;
  table.reloadData();
  // The content is now 100 + 2 * 50 = 200 high, less than the view's 300, so 0 is the only offset
  // left.
  EXPECT_EQ(table.contentOffset().y(), 0);
  EXPECT_EQ(table.visibleCells().size(), 2);
}

TEST(TableView, HeaderViewsTheOwnerKeepsSurviveReloadsAndMadeOnesAreReplaced) {
  // Section 0 hands out the same label each time, section 1 a new one, so one table meets both
  // kinds of ownership.
  struct Keeper : Source {
    QPointer<Label> kept;
    QWidget* viewForHeaderInSection(TableView*, qint64 s) override {
      if (s == 0) {
        if (!kept) kept = new Label();
        return kept;
      }
      return new Label();
    }
  } src;
  src.rowsPerSection = {2, 2};
  src.headerHeight = 20;
  TableView table(QRectF(0, 0, 300, 300));
  table.setDataSource(&src);
  table.setTableDelegate(&src);
  table.reloadData();
  // A copy of its own: if the table deleted the label, src.kept would be filled with a new one at
  // the next request, while this pointer would stay null.
  QPointer<Label> kept = src.kept;
  for (int i = 0; i < 3; ++i) {
    table.reloadData();
    // No event loop runs here, so views given to deleteLater would pile up and spoil the count
    // below unless their deletion is forced.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  ASSERT_FALSE(kept.isNull());
  EXPECT_EQ(kept->parentWidget(), table.contentView());
  // One kept header and one made by the last reload: the made ones before it are gone.
  EXPECT_EQ(table.contentView()->findChildren<Label*>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
}
