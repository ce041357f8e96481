/*
 * Checks a grid that lays out fixed-size tiles, recycles cells while scrolling and reports taps.
 * One object serves as data source and delegate: it hands out cells, notes which index each cell
 * last stood for and records the taps. The tests drive the grid through reloads, scrolling and a
 * real mouse click, then compare its answers with those notes.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "platform/ui/GridView.h"

namespace {
class Tiles : public GridViewDataSource, public GridViewDelegate {
 public:
  QList<qint64> tapped;
  QHash<GridViewCell*, qint64> shown;
  qint64 numberOfItemsInGridView(GridView*) override { return 100; }
  GridViewCell* cellForItemAtIndex(GridView* g, qint64 i) override {
    GridViewCell* c = g->dequeueReusableCellWithIdentifier("tile");
    if (!c) c = new GridViewCell("tile");
    // A reused cell overwrites its old entry, so the map gives the index it shows now.
    shown[c] = i;
    return c;
  }
  void didSelectItemAtIndex(GridView*, qint64 i) override { tapped << i; }
};
}  // namespace

TEST(GridView, TilesFillColumnsAreReusedAndTapsSelect) {
  Tiles tiles;
  GridView grid(QRectF(0, 0, 820, 500));
  grid.setItemSize(QSize(180, 200));
  grid.setSpacing(20, 20);
  grid.setSectionInset(QMargins(20, 10, 20, 10));
  grid.setDataSource(&tiles);
  grid.setGridDelegate(&tiles);
  grid.reloadData();
  grid.show();
  EXPECT_EQ(grid.numberOfColumns(), 4);  // (780 + 20) / 200
  // Item 5 is row 1, column 1: x = 20 + 200, y = 10 + 220.
  EXPECT_EQ(grid.rectForItemAtIndex(5), QRect(220, 230, 180, 200));
  EXPECT_EQ(grid.contentSize().height(), 10 + 25 * 200 + 24 * 20 + 10);
  EXPECT_EQ(grid.indexesForVisibleItems().first(), 0);
  const int firstScreen = grid.createdCellCount();
  EXPECT_LE(firstScreen, 12);
  for (int y = 0; y < 5000; y += 53) grid.setContentOffset(QPointF(0, y));
  // A 500-high window can touch four rows of pitch 220, so 16 cells are enough.
  EXPECT_LE(grid.createdCellCount(), 16);
  grid.scrollToItemAtIndex(99, false);
  GridViewCell* last = grid.cellForItemAtIndex(99);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(tiles.shown.value(last), 99);
  QTest::mouseClick(last, Qt::LeftButton, {}, QPoint(90, 100));
  EXPECT_EQ(tiles.tapped, QList<qint64>{99});
}

TEST(GridView, ATileReusedAfterAReloadComesBackUnselected) {
  Tiles tiles;
  GridView grid(QRectF(0, 0, 820, 500));
  grid.setDataSource(&tiles);
  grid.setGridDelegate(&tiles);
  grid.reloadData();
  QList<GridViewCell*> before;
  for (qint64 i : grid.indexesForVisibleItems()) {
    grid.cellForItemAtIndex(i)->setSelected(true);
    before << grid.cellForItemAtIndex(i);
  }
  // Without visible cells the loops would check nothing and still pass.
  ASSERT_FALSE(before.isEmpty());
  grid.reloadData();
  for (qint64 i : grid.indexesForVisibleItems()) {
    GridViewCell* c = grid.cellForItemAtIndex(i);
    EXPECT_TRUE(before.contains(c));  // reused, not made again
    EXPECT_FALSE(c->isSelected()) << i;
  }
}
