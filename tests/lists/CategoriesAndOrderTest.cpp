// The local categories grid over a real store (rows of five, reuse by slot
// count, the empty picture, a tap) and the sort-order popover (check mark,
// stored order, the post, closing).
#include <QTest>

#include "ListsFixture.h"
#include "lists/CategoryCell.h"
#include "lists/OrderByViewController.h"
#include "lists/StoshelCategoryController.h"
#include "lists/StoshelListController.h"
#include "lists/StoshelSongCell.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Popover.h"
#include "platform/ui/View.h"
#include "store/QivDBUtil.h"

namespace {

// Fixture for the grid, cell, popover and row tests below. Its stories go into list -1, the
// downloads, and the categories the grid shows come from those stories.
class CategoriesTest : public ListsTest {
 protected:
  // n downloaded stories, each of its own category.
  static void downloadCategories(int n) {
    QList<SongPtr> songs;
    // Each story gets its own id and category name, so n stories yield n categories: for n = 6 the
    // ids run from 300 to 305.
    for (int i = 0; i < n; ++i)
      songs << story(300 + i, QStringLiteral("Story %1").arg(i), "S", QStringLiteral("类别%1").arg(i));
    fill(-1, songs);
  }
  // Stands in for the cell's owner and keeps the map of each tapped category, so a test can tell
  // which slot was tapped.
  class Recorder : public CategoryCellDelegate {
   public:
    void pushToListFromCategory(const QVariantMap& c) override { pushed << c; }
    QList<QVariantMap> pushed;
  };
};

TEST_F(CategoriesTest, RowsOfFiveReusedBySlotCount) {
  struct Case {
    int categories;
    int rows;
    QStringList identifiers;
  };
  // Five categories fill a row and the rest go into a shorter last one: 11 gives 5 + 5 + 1, three
  // rows, the last with the one-slot identifier.
  for (const Case& c : {Case{0, 0, {}}, Case{5, 1, {"FiveCategoryCell"}},
                        Case{6, 2, {"FiveCategoryCell", "OneCategoryCell"}},
                        Case{11, 3, {"FiveCategoryCell", "FiveCategoryCell", "OneCategoryCell"}}}) {
    SCOPED_TRACE(c.categories);
    // The store outlives a pass of the loop, so the downloads of the pass before are removed
    // first.
    QivDBUtil::removeSongList(QivDBUtil::getSongList(-1), -1);
    downloadCategories(c.categories);
    StoshelCategoryController grid;
    grid.view();
    grid.reloadData();
    EXPECT_EQ(grid.folderCount, c.categories);
    ASSERT_EQ(grid.numberOfRowsInSection(grid.table, 0), c.rows);
    QStringList identifiers;
    for (int r = 0; r < c.rows; ++r) {
      auto* cell = qobject_cast<CategoryCell*>(grid.cellForRowAtIndexPath(grid.table, IndexPath::forRow(r)));
      ASSERT_NE(cell, nullptr);
      identifiers << cell->reuseIdentifier();
      // A cell asked for directly may belong to no table. Such a cell is deleted here, while one
      // attached to a table is left to it.
      if (!cell->tableView()) delete cell;
    }
    EXPECT_EQ(identifiers, c.identifiers);
    // The empty picture shows exactly when there is no category.
    EXPECT_EQ(View::viewWithTag(grid.view(), StoshelCategoryController::kEmptyTag) != nullptr, c.categories == 0);
  }
}

TEST_F(CategoriesTest, PartRowsLeaveTheirMissingSlotsUntappable) {
  // The identifier sets the slot count, here two, so slots 2 up to kSlots - 1 must have no text
  // and an empty icon area that leaves nothing to tap.
  CategoryCell cell(CategoryCell::identifierForCount(2));
  Recorder owner;
  cell.delegate = &owner;
  cell.setCategoryData({{"cat_name", QStringLiteral("童话")}, {"cat_icon_url", ""}, {"cat_count", "0"}},
                       {{"cat_name", QStringLiteral("儿歌")}, {"cat_icon_url", ""}, {"cat_count", "0"}});
  EXPECT_EQ(cell.nameLabel[1]->text(), QStringLiteral("儿歌"));
  for (int k = 2; k < CategoryCell::kSlots; ++k) {
    EXPECT_TRUE(cell.iconView[k]->geometry().isEmpty()) << k;
    EXPECT_TRUE(cell.nameLabel[k]->text().isEmpty());
  }
  cell.iconView[1]->sendActionsForEvent();
  // Stops the test when no tap arrived, since first() must not be called on an empty list.
  ASSERT_EQ(owner.pushed.size(), 1);
  EXPECT_EQ(owner.pushed.first().value("cat_name").toString(), QStringLiteral("儿歌"));
}

TEST_F(CategoriesTest, TheSortPopoverChecksStoresPostsAndCloses) {
  auto* chooser = new OrderByViewController(1, Notifications::onListOrderBy);
  auto* popover = new Popover(chooser, root->view());
  chooser->setPopover(popover);
  popover->setPopoverContentSize(QSize(180, 88));
  popover->presentPopoverFromRect(QRect(100, 100, 40, 30), root->view(), Popover::ArrowDirection::Up, false);
  ASSERT_EQ(chooser->resultArray.size(), 2);
  EXPECT_TRUE(chooser->isRowChecked(1));
  EXPECT_FALSE(chooser->isRowChecked(0));

  fill(-4, {story(401, "Bee"), story(402, "Ant")});
  auto* list = new StoshelListController(QString(), -4);
  show(list);
  // Starts the list at 1, so the 0 expected after the choice can only come from the notification
  // and not from a starting value.
  list->setListorder(1);
  QList<qint64> posted;
  QObject observer;
  NotificationCenter::defaultCenter().addObserver(&observer, Notifications::onListOrderBy, [&](const Notification& n) {
    posted << n.userInfo.value("order").toLongLong();
  });
  chooser->didSelectRowAtIndexPath(chooser->table, IndexPath::forRow(0));
  EXPECT_TRUE(chooser->isRowChecked(0));
  EXPECT_EQ(UserDefaults::standard().integerForKey(OrderByViewController::kOrderKey), 0);
  EXPECT_EQ(posted, QList<qint64>{0});
  EXPECT_EQ(list->listorder, 0);  // the list follows
  EXPECT_FALSE(popover->isPopoverVisible());

  // The row already checked stores and posts all the same.
  chooser->didSelectRowAtIndexPath(chooser->table, IndexPath::forRow(0));
  // The extra parentheses keep the macro from splitting the list at its comma.
  EXPECT_EQ(posted, (QList<qint64>{0, 0}));

  // Made without a name, a choice moves the mark and posts nothing.
  OrderByViewController plain;
  plain.view();
  plain.didSelectRowAtIndexPath(plain.table, IndexPath::forRow(1));
  EXPECT_TRUE(plain.isRowChecked(1));
  EXPECT_EQ(posted.size(), 2);
  // Row 1 was chosen, yet the stored order is still the 0 of the earlier choice: without a name
  // the chooser leaves the setting alone too.
  EXPECT_EQ(UserDefaults::standard().integerForKey(OrderByViewController::kOrderKey), 0);
}

TEST_F(CategoriesTest, PersonalListRowShowsWhatItsListTypeAsks) {
  SongPtr s = story(501, "Moon", "M", QStringLiteral("童话,儿歌"));
  // Being in list -1 is what makes the story count as downloaded, so its row among the favourites
  // shows the mark.
  fill(-1, {s});
  StoshelSongCell row;
  row.setSong(s, -4);
  EXPECT_EQ(row.listType, QStringLiteral("favorited"));
  EXPECT_EQ(row.ageLabel->text(), QStringLiteral("3-5岁 "));
  EXPECT_FALSE(row.downloadedMark->isHidden());
  // The mark follows the age text with a gap of 5: a label 40 wide puts it at 88 + 40 + 5 = 133.
  EXPECT_EQ(row.downloadedMark->x(), 88 + row.ageLabel->width() + 5);
  EXPECT_TRUE(row.categoryLabel->isHidden());
  EXPECT_EQ(row.dropDownBtn->tag(), 116);

  // The same row is filled again, so whatever the favourites layout showed and this one doesn't
  // must be hidden again.
  row.setSong(s, -1);
  EXPECT_EQ(row.listType, QStringLiteral("downloaded"));
  EXPECT_EQ(row.categoryLabel->text(), QStringLiteral("童话,儿歌"));
  EXPECT_TRUE(row.ageLabel->isHidden());
  EXPECT_TRUE(row.downloadedMark->isHidden());

  // This story is never put into list -1, so it gets no downloaded mark, and with its age text
  // cleared the age label has nothing to show.
  SongPtr notDownloaded = story(502, "Star");
  notDownloaded->ageLabel.clear();
  row.setSong(notDownloaded, -3);
  EXPECT_EQ(row.listType, QStringLiteral("latestplay"));
  EXPECT_TRUE(row.ageLabel->isHidden());
  EXPECT_TRUE(row.downloadedMark->isHidden());
}

}  // namespace
