#include <gtest/gtest.h>

#include <QTest>

#include "TestHome.h"
#include "platform/ui/Carousel.h"
#include "platform/ui/View.h"

namespace {
class Items : public CarouselDataSource, public CarouselDelegate {
 public:
  qint64 count = 3;
  QList<qint64> selected;
  int changes = 0;
  qint64 numberOfItemsInCarousel(Carousel*) override { return count; }
  QWidget* viewForItemAtIndex(Carousel*, qint64, QWidget* reuse) override {
    return reuse ? reuse : new View(QRectF(0, 0, 528, 259));
  }
  void carouselDidSelectItemAtIndex(Carousel*, qint64 i) override { selected << i; }
  void carouselCurrentItemIndexDidChange(Carousel*) override { ++changes; }
};
}  // namespace

TEST(Carousel, WrapsAroundPagesByWholeItemsAndTapsSelectWithoutScrolling) {
  Items items;
  Carousel carousel(QRectF(0, 0, 1024, 297));
  carousel.setType(Carousel::Type::CoverFlow);
  carousel.setItemWidth(528);
  carousel.setSpacing(0.7);
  carousel.setWrapEnabled(true);
  carousel.setDataSource(&items);
  carousel.setDelegate(&items);
  carousel.reloadData();
  carousel.show();
  EXPECT_EQ(carousel.currentItemIndex(), 0);
  // After the last comes the first; the way round is the short one.
  carousel.scrollToItemAtIndex(2, false);
  EXPECT_EQ(carousel.currentItemIndex(), 2);
  carousel.scrollToItemAtIndex(3, true);
  ASSERT_TRUE(waitUntil([&] { return !carousel.isScrolling(); }, 2000));
  EXPECT_EQ(carousel.currentItemIndex(), 0);
  EXPECT_EQ(items.changes, 2);
  // The item in the middle is the one a tap in the middle selects.
  EXPECT_EQ(carousel.indexOfItemAtPoint(QPointF(512, 148)), 0);
  QTest::mouseClick(&carousel, Qt::LeftButton, {}, QPoint(512, 148));
  EXPECT_EQ(items.selected, QList<qint64>{0});
  EXPECT_EQ(carousel.currentItemIndex(), 0);
  // A swipe to the left moves on by one item.
  QTest::mousePress(&carousel, Qt::LeftButton, {}, QPoint(600, 148));
  for (int x = 590; x >= 420; x -= 10) QTest::mouseMove(&carousel, QPoint(x, 148));
  QTest::mouseRelease(&carousel, Qt::LeftButton, {}, QPoint(420, 148));
  ASSERT_TRUE(waitUntil([&] { return !carousel.isScrolling(); }, 2000));
  EXPECT_EQ(carousel.currentItemIndex(), 1);
  EXPECT_EQ(items.selected.size(), 1);
}
