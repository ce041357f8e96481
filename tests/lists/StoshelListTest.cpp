// The personal list against a real store: counted titles and empty
// pictures, the recently played limit, stored and grouped orders, deleting
// only from the list whose row confirmed it, following the sort order, and
// what it hands the engine.
#include <QTest>

#include "ListsFixture.h"
#include "lists/MyFavSongsViewController.h"
#include "lists/RecentSongsViewController.h"
#include "lists/StoshelListController.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "player/SongViewController.h"
#include "store/QivDBUtil.h"
#include "views/SceneSongCell.h"

namespace {

class StoshelListTest : public ListsTest {
 protected:
  StoshelListController* shownList(qint64 type, qint64 order = 0) {
    auto* list = new StoshelListController(QString(), type);
    list->view();
    list->setListorder(order);
    show(list);
    return list;
  }
  static QStringList names(const QList<SongPtr>& songs) {
    QStringList out;
    for (const SongPtr& s : songs) out << s->name;
    return out;
  }
  static QWidget* emptyPicture(StoshelListController* list) {
    return View::viewWithTag(list->view(), StoshelListController::kEmptyTag);
  }
};

TEST_F(StoshelListTest, TitlesCountTheFolderAndEmptyListsShowTheirPicture) {
  StoshelListController* fav = shownList(-4);
  EXPECT_EQ(fav->title(), QStringLiteral("收藏夹"));
  QWidget* empty = emptyPicture(fav);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->y(), 0);
  EXPECT_EQ(fav->table->numberOfRowsInSection(0), 1);  // the end row only
  EXPECT_EQ(fav->heightForRowAtIndexPath(fav->table, IndexPath::forRow(0)), 0);

  fill(-1, {story(11, "Apple"), story(12, "Bear"), story(13, "Cat")});
  StoshelListController* down = shownList(-1);
  EXPECT_EQ(down->title(), QStringLiteral("本地故事(3)"));
  EXPECT_EQ(down->folderCount, 3);
  EXPECT_EQ(emptyPicture(down), nullptr);
  ASSERT_EQ(down->table->numberOfRowsInSection(0), 4);
  // Three rows of 114 do not fill the table: the end row takes no room.
  EXPECT_EQ(down->heightForRowAtIndexPath(down->table, IndexPath::forRow(3)), 0);
  // Newest link first.
  EXPECT_EQ(names(down->resultArray), (QStringList{"Cat", "Bear", "Apple"}));

  // An empty downloaded list shows its picture 50 points up.
  QivDBUtil::removeSongList(down->resultArray, -1);
  down->reloadData();
  EXPECT_EQ(down->title(), QStringLiteral("本地故事"));
  ASSERT_NE(emptyPicture(down), nullptr);
  EXPECT_EQ(emptyPicture(down)->y(), -50);

  // A favourite arriving takes the picture away.
  fill(-4, {story(21, "Duck")});
  NotificationCenter::defaultCenter().post(Notifications::FavoritedListChanged);
  EXPECT_EQ(fav->title(), QStringLiteral("收藏夹(1)"));
  EXPECT_EQ(emptyPicture(fav), nullptr);
}

TEST_F(StoshelListTest, RecentlyPlayedShowsTheNewestFifty) {
  QList<SongPtr> played;
  for (int i = 1; i <= 80; ++i) played << story(100 + i, QStringLiteral("Story %1").arg(i));
  for (const SongPtr& s : played) QivDBUtil::addSong(s);  // rows stored as the player stores them
  fill(-3, played);
  auto* pane = new RecentSongsViewController(-3);
  show(pane);
  StoshelListController* list = pane->recentSongsListVC;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->listtype, -3);
  EXPECT_EQ(list->songCellType, -2);
  ASSERT_EQ(list->resultArray.size(), 50);
  EXPECT_EQ(list->resultArray.first()->name, QStringLiteral("Story 80"));
  EXPECT_EQ(list->resultArray.last()->name, QStringLiteral("Story 31"));
  EXPECT_EQ(list->view()->parentWidget(), pane->recentSongsBodyView.data());
  EXPECT_EQ(emptyPicture(list), nullptr);
  // Fifty rows fill the table: the end row shows.
  EXPECT_EQ(list->heightForRowAtIndexPath(list->table, IndexPath::forRow(50)), 52);
}

TEST_F(StoshelListTest, FavouritesPaneShowsAllFavouritesNewestFirst) {
  fill(-4, {story(31, "Owl"), story(32, "Fox"), story(33, "Hen")});
  auto* pane = new MyFavSongsViewController(-4);
  show(pane);
  StoshelListController* list = pane->myFavSongsListVC;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->songCellType, -3);
  EXPECT_EQ(names(list->resultArray), (QStringList{"Hen", "Fox", "Owl"}));
  auto* row = qobject_cast<SceneSongCell*>(list->table->cellForRowAtIndexPath(IndexPath::forRow(0)));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->cellType, -3);
  EXPECT_EQ(row->nameLabel->text(), QStringLiteral("Hen"));
}

TEST_F(StoshelListTest, GroupingFilesStoriesUnderCollatedSections) {
  // Index letters as the store gives them: pinyin initials of Chinese names.
  const QList<SongPtr> songs = {story(1, QStringLiteral("小兔子"), "X"), story(2, QStringLiteral("大象"), "D"),
                                story(3, "avocado", "A"),                story(4, "Apple", "A"),
                                story(5, "123", "1"),                    story(6, QStringLiteral("★星星"), "#"),
                                story(7, "Zebra", ""),                   story(8, "Yak", "(null)")};
  const auto groups = StoshelListController::groupByNameIndex(songs);
  EXPECT_EQ(StoshelListController::sortedKeys(groups.keys()), (QStringList{"#", "1", "A", "D", "X"}));
  // Collation, not code points: "Apple" and "avocado" in dictionary order.
  EXPECT_EQ(names(groups.value("A")), (QStringList{"Apple", "avocado"}));
  // A story without a usable index still shows, under "#".
  EXPECT_EQ(groups.value("#").size(), 3);
  EXPECT_TRUE(names(groups.value("#")).contains("Zebra"));
  EXPECT_TRUE(names(groups.value("#")).contains("Yak"));
}

TEST_F(StoshelListTest, OrdersZeroAndOneOverTheStore) {
  // The store computes the index of names stored without one.
  fill(-1, {story(41, QStringLiteral("小兔子")), story(42, "Moon"), story(43, QStringLiteral("大象")),
            story(44, "apple"), story(45, QStringLiteral("☆")), story(46, QStringLiteral("狗"))});
  StoshelListController* list = shownList(-1, 0);
  EXPECT_EQ(list->table->numberOfSections(), 1);
  EXPECT_EQ(list->table->numberOfRowsInSection(0), 7);

  list->setListorder(1);
  list->reloadData();
  EXPECT_EQ(list->sectionKeys(), (QStringList{"#", "A", "D", "G", "M", "X"}));
  ASSERT_EQ(list->table->numberOfSections(), 6);
  EXPECT_EQ(list->heightForHeaderInSection(list->table, 0), 20);
  auto* header = list->viewForHeaderInSection(list->table, 3);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->findChild<Label*>("sectionTitle")->text(), QStringLiteral("G"));
  delete header;
  // No end row in the grouped view; a tap anywhere opens that row's story.
  EXPECT_EQ(list->table->numberOfRowsInSection(5), 1);
  EXPECT_EQ(list->songAt(IndexPath::forRow(0, 5))->name, QStringLiteral("小兔子"));
  list->didSelectRowAtIndexPath(list->table, IndexPath::forRow(0, 2));
  ASSERT_NE(list->songInfoPopup, nullptr);

  // Playing from the grouped view queues the stored order.
  list->playSong(list->songAt(IndexPath::forRow(0, 4)), -1);
  ASSERT_EQ(engine->songsData.size(), 6);
  EXPECT_EQ(engine->songsData.first()->name, QStringLiteral("狗"));
  EXPECT_EQ(engine->songsData.last()->name, QStringLiteral("小兔子"));
}

TEST_F(StoshelListTest, FollowsTheSortOrderNotificationOnlyWhenItChanges) {
  fill(-4, {story(51, "Bee"), story(52, "Ant")});
  StoshelListController* list = shownList(-4);
  auto& center = NotificationCenter::defaultCenter();
  center.post(Notifications::onListOrderBy, nullptr, {{QStringLiteral("order"), 1}});
  EXPECT_EQ(list->listorder, 1);
  EXPECT_EQ(list->sectionKeys(), (QStringList{"A", "B"}));
  // The recently played list follows no order.
  StoshelListController* recent = shownList(-3);
  center.post(Notifications::onListOrderBy, nullptr, {{QStringLiteral("order"), 1}});
  EXPECT_EQ(recent->listorder, 0);
  center.post(Notifications::onListOrderBy, nullptr, {{QStringLiteral("order"), 0}});
  EXPECT_EQ(list->listorder, 0);
  EXPECT_EQ(list->table->numberOfSections(), 1);
}

TEST_F(StoshelListTest, DeleteInTheDownloadedListLeavesFavouritesAlone) {
  const QList<SongPtr> songs = {story(61, "Kite"), story(62, "Lamp")};
  fill(-1, songs);
  fill(-4, songs);
  StoshelListController* down = shownList(-1);
  StoshelListController* fav = shownList(-4);
  ASSERT_EQ(down->resultArray.size(), 2);
  ASSERT_EQ(fav->resultArray.size(), 2);

  // The user confirms the delete in a row of the downloaded list.
  auto* row = qobject_cast<SceneSongCell*>(down->table->cellForRowAtIndexPath(IndexPath::forRow(0)));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->song->name, QStringLiteral("Lamp"));
  row->alertViewClickedButtonAtIndex(1);

  EXPECT_FALSE(QivDBUtil::isSong(62, -1));
  EXPECT_TRUE(QivDBUtil::isSong(62, -4));
  EXPECT_EQ(QivDBUtil::countSongAtFolderId(-4), 2);
  EXPECT_EQ(down->resultArray.size(), 1);  // re-read on "DownloadedListChanged"
  EXPECT_EQ(fav->resultArray.size(), 2);
  EXPECT_EQ(down->title(), QStringLiteral("本地故事(1)"));
}

TEST_F(StoshelListTest, CategoryListPlaysTheWholeCategoryWithItsOwnCode) {
  fill(-1, {story(71, "Rain", "R", QStringLiteral("儿歌,童话")), story(72, "Sun", "S", QStringLiteral("童话")),
            story(73, "Tide", "T", QStringLiteral("科普"))});
  auto* list = StoshelListController::initWithCategory({{"cat_name", QStringLiteral("童话")}});
  list->view();
  show(list);
  EXPECT_EQ(list->title(), QString());  // the title view carries it
  EXPECT_EQ(list->taxonomy, QStringLiteral("童话"));
  ASSERT_EQ(list->resultArray.size(), 2);
  auto* row = qobject_cast<SceneSongCell*>(list->table->cellForRowAtIndexPath(IndexPath::forRow(0)));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->listType, -5);
  list->playSong(list->resultArray.at(1), -8);
  EXPECT_EQ(engine->songsData.size(), 2);
  // A code that is not the list's own is ignored.
  const auto before = engine->songsData;
  list->playSong(list->resultArray.at(0), -3);
  EXPECT_EQ(engine->songsData, before);
}

}  // namespace
