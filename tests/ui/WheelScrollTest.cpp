// The mouse wheel and the touchpad on the scroll views of the layer: amounts,
// bounds, sideways scrolling, paging, handing on to the view around, the
// pull rules at the edges, the carousel and the text views.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QVariantAnimation>

#include "TestHome.h"
#include "UserInput.h"
#include "platform/ui/Carousel.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace {

class WheelRows : public TableViewDataSource {
 public:
  qint64 count = 30;
  qint64 numberOfRowsInSection(TableView*, qint64) override { return count; }
  TableViewCell* cellForRowAtIndexPath(TableView* t, const IndexPath&) override {
    TableViewCell* c = t->dequeueReusableCellWithIdentifier("r");
    return c ? c : new TableViewCell(TableViewCell::Style::Default, "r");
  }
};

class WheelTest : public StagedWindowTest {
 protected:
  // A scroll view of 400 x 300 at (100, 100) of the root area.
  ScrollView* scrollView(const QSizeF& content, QWidget* parent = nullptr) {
    auto* s = new ScrollView(QRectF(100, 100, 400, 300), parent ? parent : window->rootView());
    s->setContentSize(content);
    s->show();
    return s;
  }
  // The wheel over the view's centre, through the window.
  static void wheel(QWidget* over, QPoint angle, QPoint pixels = QPoint(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
    UserInput::wheel(over, angle, pixels, mods);
  }
};

}  // namespace

// One notch moves three lines of 20 points, a touchpad its pixels, Shift
// turns the wheel sideways; the offset stays within the content.
TEST_F(WheelTest, NotchesAndPixelsMoveWithinTheBounds) {
  struct Case {
    const char* what;
    QPoint angle, pixels;
    Qt::KeyboardModifiers mods;
    int repeat;
    QPointF expected;
  };
  const int lines = QApplication::wheelScrollLines();
  const qreal notch = lines * 20.0;
  const Case cases[] = {
      {"one notch down", {0, -120}, {}, Qt::NoModifier, 1, {0, notch}},
      {"three notches down", {0, -120}, {}, Qt::NoModifier, 3, {0, 3 * notch}},
      {"notch up at the top stays", {0, 120}, {}, Qt::NoModifier, 1, {0, 0}},
      {"half notches of a fine wheel", {0, -60}, {}, Qt::NoModifier, 2, {0, notch}},
      {"touchpad pixels", {0, -30}, {0, -25}, Qt::NoModifier, 2, {0, 50}},
      {"touchpad sideways", {-40, 0}, {-33, 0}, Qt::NoModifier, 1, {33, 0}},
      {"shift turns the wheel sideways", {0, -120}, {}, Qt::ShiftModifier, 1, {notch, 0}},
      {"horizontal wheel", {-120, 0}, {}, Qt::NoModifier, 1, {notch, 0}},
      {"far down stops at the end", {0, -120}, {}, Qt::NoModifier, 100, {0, 2000 - 300}},
      {"far right stops at the end", {-120, 0}, {}, Qt::NoModifier, 100, {1000 - 400, 0}},
  };
  for (const Case& c : cases) {
    ScrollView* s = scrollView(QSizeF(1000, 2000));
    int scrolled = 0;
    QObject::connect(s, &ScrollView::didScroll, s, [&] { ++scrolled; });
    for (int i = 0; i < c.repeat; ++i) wheel(s, c.angle, c.pixels, c.mods);
    EXPECT_EQ(s->contentOffset(), c.expected) << c.what;
    EXPECT_EQ(scrolled > 0, c.expected != QPointF()) << c.what;
    EXPECT_FALSE(s->isDragging()) << c.what;
    delete s;
  }
}

// A touchpad's gestures as Wayland delivers them, in scroll phases (a begin
// without movement, moves, an end), through the window's stage: they scroll
// the view under the pointer, upright and sideways, and what it cannot take
// goes to the view around it.
TEST_F(WheelTest, TouchpadGesturesInPhasesScroll) {
  for (QPoint step : {QPoint(0, -10), QPoint(-10, 0), QPoint(0, 10)}) {
    ScrollView* s = scrollView(QSizeF(1000, 2000));
    s->setContentOffset(QPointF(0, step.y() > 0 ? 100 : 0));
    const QPointF from = s->contentOffset();
    UserInput::swipe(s, step, 5);
    EXPECT_EQ(s->contentOffset(), from - QPointF(step * 5)) << step.x() << "," << step.y();
    delete s;
  }
  ScrollView* page = scrollView(QSizeF(400, 1500));
  auto* strip = new ScrollView(QRectF(0, 50, 400, 100), page->contentView());
  strip->setContentSize(QSizeF(1200, 100));
  UserInput::swipe(strip, QPoint(0, -10), 4);
  EXPECT_EQ(strip->contentOffset(), QPointF(0, 0));
  EXPECT_EQ(page->contentOffset(), QPointF(0, 40));
}

// A view that cannot move the wheel's way leaves the wheel to the view around
// it: an upright wheel over a sideways strip scrolls the page, Shift scrolls
// the strip; a list at its end hands on too.
TEST_F(WheelTest, WhatAViewCannotScrollGoesToTheViewAround) {
  ScrollView* page = scrollView(QSizeF(400, 1500));
  auto* strip = new ScrollView(QRectF(0, 50, 400, 100), page->contentView());
  strip->setContentSize(QSizeF(1200, 100));
  wheel(strip, {0, -120});
  EXPECT_EQ(strip->contentOffset(), QPointF(0, 0));
  EXPECT_GT(page->contentOffset().y(), 0);
  const QPointF pageAt = page->contentOffset();
  wheel(strip, {0, -120}, {}, Qt::ShiftModifier);
  EXPECT_GT(strip->contentOffset().x(), 0);
  EXPECT_EQ(page->contentOffset(), pageAt);

  // An inner list scrolls first; at its end the page goes on. (The wheel
  // turns over the part of the list that shows.)
  page->setContentOffset(QPointF(0, 0));
  auto* inner = new ScrollView(QRectF(0, 200, 400, 200), page->contentView());
  inner->setContentSize(QSizeF(400, 260));
  UserInput::wheelAt(inner, QPointF(200, 40), {0, -120});  // its part in sight
  EXPECT_EQ(inner->contentOffset(), QPointF(0, 60));
  EXPECT_EQ(page->contentOffset(), QPointF(0, 0));
  UserInput::wheelAt(inner, QPointF(200, 40), {0, -120});  // its part in sight
  EXPECT_EQ(inner->contentOffset(), QPointF(0, 60));
  EXPECT_GT(page->contentOffset().y(), 0);

  // Scrolling switched off: the wheel passes by.
  page->setContentOffset(QPointF(0, 0));
  inner->setScrollEnabled(false);
  inner->setContentOffset(QPointF(0, 0));
  UserInput::wheelAt(inner, QPointF(200, 40), {0, -120});  // its part in sight
  EXPECT_EQ(inner->contentOffset(), QPointF(0, 0));
  EXPECT_GT(page->contentOffset().y(), 0);
}

// A paging view turns one whole page a notch; a touchpad swipe turns one page
// however long it goes on; a notch while a turn runs turns on from where it
// goes.
TEST_F(WheelTest, PagingViewsTurnWholePages) {
  ScrollView* pager = scrollView(QSizeF(1200, 300));
  pager->setPagingEnabled(true);
  wheel(pager, {0, -120}, {}, Qt::ShiftModifier);
  ASSERT_TRUE(waitUntil([&] { return pager->contentOffset() == QPointF(400, 0) && !pager->isDecelerating(); }));
  // An upright wheel does not turn sideways pages.
  wheel(pager, {0, -120});
  QTest::qWait(WheelScroll::kGesturePause + 50);
  EXPECT_EQ(pager->contentOffset(), QPointF(400, 0));
  // One swipe of many small touchpad moves: one page.
  for (int i = 0; i < 20; ++i) wheel(pager, {-24, 0}, {-20, 0});
  ASSERT_TRUE(waitUntil([&] { return pager->contentOffset() == QPointF(800, 0); }));
  QTest::qWait(WheelScroll::kGesturePause + 400);
  EXPECT_EQ(pager->contentOffset(), QPointF(800, 0));
  // Two quick notches back: two pages.
  wheel(pager, {120, 0});
  wheel(pager, {120, 0});
  ASSERT_TRUE(waitUntil([&] { return pager->contentOffset() == QPointF(0, 0); }));
  QTest::qWait(400);
  EXPECT_EQ(pager->contentOffset(), QPointF(0, 0));
}

// A touchpad swipe in scroll phases is one gesture from its begin to its end,
// however long it goes on and however slowly its moves come (a finger that
// rests): a paging view turns one page for it, either way.
TEST_F(WheelTest, ASwipeInPhasesTurnsOnePageLongOrSlow) {
  ScrollView* pager = scrollView(QSizeF(1600, 300));
  pager->setPagingEnabled(true);
  auto turning = [&] {
    auto* turn = pager->findChild<QVariantAnimation*>(QStringLiteral("wheelTurn"));
    return turn && turn->state() == QAbstractAnimation::Running;
  };
  struct Case {
    const char* what;
    int way;  // 1: on to the next page, -1: back
    int gap;  // ms between two moves
  };
  const Case cases[] = {
      {"long, on", 1, 0},
      {"slow, on", 1, WheelScroll::kGesturePause + 50},
      {"slow, back", -1, WheelScroll::kGesturePause + 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pager->setContentOffset(QPointF(400, 0));
    QTest::qWait(WheelScroll::kGesturePause + 20);  // a gesture of its own
    const QPoint move(-15 * c.way, 0);
    UserInput::wheel(pager, {}, {}, Qt::NoModifier, Qt::ScrollBegin);
    for (int i = 0; i < 8; ++i) {
      if (c.gap > 0) QTest::qWait(c.gap);
      UserInput::wheel(pager, move * 6 / 5, move, Qt::NoModifier, Qt::ScrollUpdate);
    }
    UserInput::wheel(pager, {}, {}, Qt::NoModifier, Qt::ScrollEnd);
    const QPointF expected(400 + 400 * c.way, 0);
    EXPECT_TRUE(waitUntil([&] { return !turning() && pager->contentOffset() == expected; }))
        << pager->contentOffset().x();
  }
}

// Notches as a wheel sends them: two 30 ms apart turn two pages, as do two
// half a second apart (each try from the first page, with the turn of the
// first notch still running when the second comes).
TEST_F(WheelTest, TwoNotchesTurnTwoPagesQuickOrSlow) {
  ScrollView* pager = scrollView(QSizeF(1600, 300));
  pager->setPagingEnabled(true);
  for (int gap : {30, 500}) {
    int turnedTwo = 0;
    const int tries = gap < 100 ? 12 : 3;
    for (int i = 0; i < tries; ++i) {
      pager->setContentOffset(QPointF(0, 0));
      QTest::qWait(WheelScroll::kGesturePause + 20);
      wheel(pager, {0, -120}, {}, Qt::ShiftModifier);
      QTest::qWait(gap);
      wheel(pager, {0, -120}, {}, Qt::ShiftModifier);
      waitUntil([&] { return pager->contentOffset() == QPointF(800, 0); }, 1500);
      QTest::qWait(50);
      if (pager->contentOffset() == QPointF(800, 0)) ++turnedTwo;
    }
    EXPECT_EQ(turnedTwo, tries) << gap << " ms apart";
  }
}

// The pull rules of a list: the wheel at the top does not refresh; pushed on
// past the end it loads more once a gesture, and not again while loading.
// One quick gesture that pushes at the top and then runs down to the end
// still loads more there.
TEST_F(WheelTest, PastTheEndLoadsMoreOnceAndTheTopNeverRefreshes) {
  WheelRows rows;
  auto* table = new TableView(QRectF(0, 0, 820, 600), window->rootView());
  table->setDataSource(&rows);
  table->reloadData();
  auto* header = new PullRefreshView(table, PullRefreshView::Position::Top);
  auto* footer = new PullRefreshView(table, PullRefreshView::Position::Bottom);
  int refreshed = 0, loaded = 0;
  header->onTrigger = [&] { ++refreshed; };
  footer->onTrigger = [&] { ++loaded; };

  for (int i = 0; i < 20; ++i) wheel(table, {0, 120});
  EXPECT_EQ(table->contentOffset(), QPointF(0, 0));
  EXPECT_EQ(refreshed, 0);
  EXPECT_EQ(header->state(), PullRefreshView::State::Normal);

  // 30 rows of 44: the end is at 1320 - 600.
  for (int i = 0; i < 12; ++i) wheel(table, {0, -120});
  EXPECT_EQ(table->contentOffset(), QPointF(0, 720));
  EXPECT_EQ(loaded, 0);
  for (int i = 0; i < 30; ++i) wheel(table, {0, -120});
  EXPECT_EQ(loaded, 1);
  EXPECT_TRUE(footer->isLoading());
  EXPECT_EQ(refreshed, 0);
  // The footer's room shows at the end; a new push while loading asks nothing.
  QTest::qWait(WheelScroll::kGesturePause + 50);
  for (int i = 0; i < 30; ++i) wheel(table, {0, -120});
  EXPECT_EQ(table->contentOffset(), QPointF(0, 720 + PullRefreshView::kHeight));
  EXPECT_EQ(loaded, 1);
  // More rows came: the wheel goes on down to the new end without loading.
  rows.count = 40;
  footer->finishLoading();
  table->reloadData();
  QTest::qWait(WheelScroll::kGesturePause + 50);
  for (int i = 0; i < 8; ++i) wheel(table, {0, -120});
  EXPECT_EQ(table->contentOffset(), QPointF(0, 40 * 44 - 600));
  EXPECT_EQ(loaded, 1);
  // A touchpad's slow push past the new end loads once more.
  QTest::qWait(WheelScroll::kGesturePause + 50);
  for (int i = 0; i < 40; ++i) wheel(table, {0, -12}, {0, -10});
  EXPECT_EQ(loaded, 2);
  EXPECT_EQ(refreshed, 0);
}

// The carousel moves one item a sideways notch and leaves upright wheels to
// the page it lies on.
TEST_F(WheelTest, TheCarouselStepsSidewaysOnly) {
  class Items : public CarouselDataSource {
   public:
    qint64 numberOfItemsInCarousel(Carousel*) override { return 4; }
    QWidget* viewForItemAtIndex(Carousel*, qint64, QWidget* reuse) override {
      return reuse ? reuse : new View(QRectF(0, 0, 300, 200));
    }
  } items;
  ScrollView* page = scrollView(QSizeF(400, 900));
  auto* carousel = new Carousel(QRectF(0, 0, 400, 250), page->contentView());
  carousel->setItemWidth(300);
  carousel->setDataSource(&items);
  carousel->reloadData();
  wheel(carousel, {0, -120});
  EXPECT_EQ(carousel->currentItemIndex(), 0);
  EXPECT_GT(page->contentOffset().y(), 0);
  page->setContentOffset(QPointF(0, 0));
  wheel(carousel, {0, -120}, {}, Qt::ShiftModifier);
  wheel(carousel, {-120, 0});
  ASSERT_TRUE(waitUntil([&] { return !carousel->isScrolling(); }));
  EXPECT_EQ(carousel->currentItemIndex(), 2);
  EXPECT_EQ(page->contentOffset(), QPointF(0, 0));
  // A touchpad swipe: one item.
  QTest::qWait(WheelScroll::kGesturePause + 50);
  for (int i = 0; i < 15; ++i) wheel(carousel, {24, 0}, {20, 0});
  ASSERT_TRUE(waitUntil([&] { return !carousel->isScrolling(); }));
  EXPECT_EQ(carousel->currentItemIndex(), 1);
}

// A long text in a text view scrolls with the wheel.
TEST_F(WheelTest, TextViewsScroll) {
  auto* text = new TextView(QRectF(100, 100, 300, 120), window->rootView());
  QStringList lines;
  for (int i = 0; i < 60; ++i) lines << QStringLiteral("第%1行").arg(i);
  text->setText(lines.join('\n'));
  text->setEditable(false);
  EXPECT_EQ(text->verticalScrollBar()->value(), 0);
  wheel(text, {0, -120});
  EXPECT_GT(text->verticalScrollBar()->value(), 0);
}
