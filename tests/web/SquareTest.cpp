// The activity square: its tiles, the panes they open and its own dimmed stack.
#include <gtest/gtest.h>

#include "WebFixture.h"
#include "platform/ui/Button.h"
#include "platform/ui/GridView.h"
#include "platform/ui/Label.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "store/QivConfigUtil.h"
#include "study/ChildrenBookViewController.h"
#include "views/ShadowView.h"
#include "web/SquareCollectionCell.h"
#include "web/SquareViewController.h"
#include "web/TopAtvViewController.h"

namespace {
// The tests build the square on the stack and look at it from outside: at its grid cells, its own
// stack and the dimming layers on that stack.
class SquareTest : public WebTest {
 protected:
  // Null when the cell is of another class, so a test that uses the result unchecked needs an
  // index it knows to be on the grid.
  SquareCollectionCell* cell(SquareViewController& square, int i) {
    return qobject_cast<SquareCollectionCell*>(square.myCollectionView->cellForItemAtIndex(i));
  }
  // Counts direct children only, so a shadow nested deeper, inside a pane, does not add to the
  // number of dimming layers.
  int shadows(SquareViewController& square) {
    return square.psstackedVC->view()->findChildren<ShadowView*>(QString(), Qt::FindDirectChildrenOnly).size();
  }
};
}  // namespace

TEST_F(SquareTest, SwitchOffShowsOnlyTheStudyRoomTile) {
  QivConfigUtil::setSettingMoreSwitch(false);
  SquareViewController square;
  show(&square, 1024, 624);
  ASSERT_EQ(square.myCollectionView->numberOfItems(), 1);
  SquareCollectionCell* only = cell(square, 0);
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(only->squareLabel->text(), QStringLiteral("Pagoro"));
  only->squareBtn->sendActionsForEvent();
  EXPECT_NE(qobject_cast<ChildrenBookViewController*>(square.psstackedVC->topViewController()), nullptr);
  EXPECT_EQ(square.selectIndexPath, 0);
  // The host window from show() deletes its children in TearDown; taken out first, the view is not
  // deleted with it.
  square.view()->setParent(nullptr);
}

TEST_F(SquareTest, TilesOpenTheirPagesOnTheSquaresOwnStackAndDimmingTapsPopThem) {
  QivConfigUtil::setSettingMoreSwitch(true);
  SquareViewController square;
  show(&square, 1024, 624);
  ASSERT_EQ(square.myCollectionView->numberOfItems(), 8);
  EXPECT_EQ(square.myCollectionView->numberOfColumns(), 4);
  EXPECT_EQ(square.myCollectionView->rectForItemAtIndex(0), QRect(60, 40, 166, 218));
  // Left margin 60, one tile of 166 and a gap of 25 put the second tile at x = 251.
  EXPECT_EQ(square.myCollectionView->rectForItemAtIndex(1).x(), 60 + 166 + 25);
  // With four columns, item 4 begins the second row: 40 + 218 + 50 = 308.
  EXPECT_EQ(square.myCollectionView->rectForItemAtIndex(4).y(), 40 + 218 + 50);
  // The stack lies behind the grid until a pane comes.
  QWidget* stackView = square.psstackedVC->view();
  // Qt keeps sibling widgets in stacking order, the topmost last, so a higher index means that the
  // stack covers the grid. Each call reads the order anew.
  auto order = [&] { return square.view()->children().indexOf(stackView) > square.view()->children().indexOf(square.myCollectionView.data()); };
  EXPECT_FALSE(order());

  cell(square, 6)->squareBtn->sendActionsForEvent();
  auto* education = qobject_cast<TopAtvViewController*>(square.psstackedVC->topViewController());
  ASSERT_NE(education, nullptr);
  EXPECT_EQ(education->baseUrl, server.baseUrl() + "/?hidden=2&caller=2007&");
  EXPECT_EQ(education->style, 1);
  EXPECT_EQ(education->titleStr, QStringLiteral("教育资源赞"));
  // "caller" comes twice: once from the tile's own address, once from the query added to every
  // page of the maker's site.
  EXPECT_TRUE(education->loginOKUrlStr.startsWith(server.baseUrl() + "/?hidden=2&caller=2007&caller=2007&brithday="));
  EXPECT_TRUE(order());
  EXPECT_EQ(shadows(square), 1);

  square.openTile(7);
  EXPECT_NE(qobject_cast<ChildrenBookViewController*>(square.psstackedVC->topViewController()), nullptr);
  EXPECT_EQ(shadows(square), 2);

  // Two taps on the dimmed area: back to the bare grid with the stack behind it.
  for (int i = 0; i < 2; ++i) {
    // Looked up afresh in each round, because the pop before it takes a layer away; the last child
    // is the topmost layer.
    auto layers = stackView->findChildren<ShadowView*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(layers.isEmpty());
    ASSERT_TRUE(layers.last()->singleRecognizer);
    layers.last()->singleRecognizer->fire();
    // Waits for one pane to be left after the first tap and none after the second.
    waitUntil([&] { return square.psstackedVC->viewControllers().size() == 1 - i; }, 3000);
  }
  EXPECT_TRUE(square.psstackedVC->viewControllers().isEmpty());
  EXPECT_TRUE(waitUntil([&] { return shadows(square) == 0; }, 3000));
  EXPECT_FALSE(order());
  square.view()->setParent(nullptr);
}
