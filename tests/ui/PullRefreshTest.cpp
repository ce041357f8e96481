/*
 * Takes a pull-to-refresh header on a 30-row table through its whole cycle with simulated mouse
 * drags. A pull too short to count comes first, then a long one that fires onTrigger, then another
 * that is ignored while loading, and last finishLoading, which puts state, text and inset back.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "TestHome.h"
#include "platform/ui/Label.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace {
class Rows : public TableViewDataSource {
 public:
  qint64 numberOfRowsInSection(TableView*, qint64) override { return 30; }
  TableViewCell* cellForRowAtIndexPath(TableView* t, const IndexPath&) override {
    TableViewCell* c = t->dequeueReusableCellWithIdentifier("r");
    return c ? c : new TableViewCell(TableViewCell::Style::Default, "r");
  }
};

// Moves in 15 steps of 16 ms, about 240 ms in all, so that the table sees a drag and not a jump.
// Multiplying before dividing makes the last step land exactly on from + by.
void drag(Window& w, QPoint from, QPoint by) {
  QTest::mousePress(w.windowHandle(), Qt::LeftButton, {}, from);
  for (int i = 1; i <= 15; ++i) {
    QTest::qWait(16);
    QTest::mouseMove(w.windowHandle(), from + by * i / 15);
  }
  QTest::mouseRelease(w.windowHandle(), Qt::LeftButton, {}, from + by);
}
}  // namespace

TEST(PullRefresh, PullingPastTheTriggerLoadsOnceUntilFinished) {
  TestHome home;
  Window window;
  Rows rows;
  auto* table = new TableView(QRectF(0, 0, 820, 600), window.rootView());
  table->setDataSource(&rows);
  table->reloadData();
  auto* header = new PullRefreshView(table, PullRefreshView::Position::Top);
  int triggered = 0;
  header->onTrigger = [&] { ++triggered; };
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  // A short pull does nothing.
  drag(window, QPoint(400, 100), QPoint(0, 40));
  // Gives a late trigger time to show before the count is checked.
  QTest::qWait(400);
  EXPECT_EQ(triggered, 0);
  EXPECT_EQ(header->state(), PullRefreshView::State::Normal);

  // A long pull loads; the header stays in sight.
  drag(window, QPoint(400, 100), QPoint(0, 420));
  ASSERT_TRUE(waitUntil([&] { return triggered == 1; }, 3000));
  EXPECT_TRUE(header->isLoading());
  EXPECT_EQ(header->statusLabel()->text(), QStringLiteral("加载中..."));
  // The inset lets the list rest one header height lower, which keeps the header uncovered while
  // loading.
  EXPECT_EQ(table->contentInset().top(), PullRefreshView::kHeight);
  // Pulling again while loading does not ask again.
  drag(window, QPoint(400, 100), QPoint(0, 420));
  QTest::qWait(300);
  EXPECT_EQ(triggered, 1);

  header->finishLoading();
  EXPECT_EQ(header->state(), PullRefreshView::State::Normal);
  EXPECT_EQ(table->contentInset().top(), 0);
  EXPECT_EQ(header->statusLabel()->text(), QStringLiteral("下拉刷新..."));
  // State, text and inset are back when finishLoading returns, but the list may still be sliding,
  // so its offset is polled.
  ASSERT_TRUE(waitUntil([&] { return table->contentOffset().y() >= 0; }, 3000));
}
