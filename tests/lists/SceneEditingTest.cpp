// Changing what a scene holds: the editor's delete, the add-stories list's
// add job and the add-to-scenes sheet, against the real store (and the
// stand-in server for the stories and the click statistics).
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "ScenesFixture.h"
#include "views/ErrorPageView.h"
#include "views/ScrollViewDelay.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/ImageView.h"
#include "app/AppDelegate.h"
#include "app/HomeViewController.h"
#include "lists/AddSongToScenesController.h"
#include "lists/AddSongsListViewController.h"
#include "lists/EditSceneController.h"
#include "lists/SceneSongsSearchViewController.h"
#include "model/Chapter.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toast.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "store/WLDBManager.h"
#include "platform/sql/SqlDatabase.h"
#include "platform/sql/SqlDatabaseQueue.h"

namespace {
// Records the names of the two reload notifications in the order they are posted. Only posts made
// after its construction count, so the tests create it once their own set-up is done.
struct Posts : QObject {
  QStringList names;
  Posts() {
    for (NotificationName n : {Notifications::ReloadSceneSongData, Notifications::ReloadEditSceneSongData})
      NotificationCenter::defaultCenter().addObserver(this, n,
                                                      [this](const Notification& note) { names << note.name; });
  }
};
}  // namespace

class SceneEditingTest : public ScenesTest {
 protected:
  // A scene whose folder holds the given catalogue stories, in order.
  QList<SongPtr> fill(const QString& sceneId, const QList<qint64>& storyIds) {
    QList<SongPtr> out;
    for (qint64 id : storyIds) {
      SongPtr s = catalogueStory(id);
      QivDBUtil::addSong(s, QivDBUtil::SceneFolderId(sceneId));
      out << s;
    }
    // Read back from the store rather than built here, so the editor gets the records as stored. A
    // story's position in this list is the index that checkBoxAt() takes.
    return QivDBUtil::getSongList(QivDBUtil::SceneFolderId(sceneId));
  }
};

// --- the editor --------------------------------------------------------------------------------------

TEST_F(SceneEditingTest, EditorGridLaysOutFiveTilesARow) {
  storeScene(QStringLiteral("c1"), QStringLiteral("十一个"), true);
  const QList<SongPtr> list =
      fill(QStringLiteral("c1"), {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011});
  EditSceneController editor;
  editor.setSceneId(QStringLiteral("c1"));
  editor.setSongDataArray(list);
  editor.view();
  // iconRect is left at the last tile placed: index 10 is the first in the third row, hence x =
  // 35. The tile ends at 431 + 120 = 551, and the content height of 591 leaves 40 below it.
  EXPECT_EQ(editor.iconRect, QRectF(35, 431, 120, 120));
  EXPECT_EQ(editor.sceneSongPanel->contentSize().height(), 591);
  ASSERT_NE(editor.checkBoxAt(10), nullptr);
  EXPECT_EQ(editor.checkBoxAt(11), nullptr);

  // Checking every tile selects select-all; unchecking one unselects it.
  for (qint64 i = 0; i < 10; ++i) editor.checkBoxAction(editor.checkBoxAt(i));
  // Ten of the eleven are checked here; select-all needs the last one too.
  EXPECT_FALSE(editor.selectAllBt->isSelected());
  // A tap on a cover acts as its check box.
  auto* cover = editor.sceneSongPanel->contentView()->findChild<Button*>(QStringLiteral("cover_10"));
  ASSERT_NE(cover, nullptr);
  editor.tapSongIcon(cover);
  EXPECT_TRUE(editor.selectAllBt->isSelected());
  EXPECT_TRUE(editor.checkBoxAt(10)->isSelected());
  editor.checkBoxAction(editor.checkBoxAt(3));
  EXPECT_FALSE(editor.selectAllBt->isSelected());
  EXPECT_EQ(editor.delIdexSet.size(), 10);
}

TEST_F(SceneEditingTest, EditorDeleteAsksThenUnlinksTheCheckedStoriesAndPosts) {
  storeScene(QStringLiteral("c2"), QStringLiteral("删两个"), true);
  const qint64 folder = QivDBUtil::SceneFolderId(QStringLiteral("c2"));
  const QList<SongPtr> list = fill(QStringLiteral("c2"), {1016, 1020, 1021, 1042});
  EditSceneController editor;
  editor.setSceneId(QStringLiteral("c2"));
  editor.setSongDataArray(list);
  editor.view();
  Posts posts;

  // Nothing checked: only the hint.
  editor.delClickAction();
  EXPECT_EQ(editor.confirmAlert, nullptr);

  // Boxes 1 and 3 stand for 1020 and 1042, so 1016 and 1021 are the ones that must remain.
  editor.checkBoxAction(editor.checkBoxAt(1));
  editor.checkBoxAction(editor.checkBoxAt(3));
  editor.delClickAction();
  ASSERT_NE(editor.confirmAlert, nullptr);
  EXPECT_EQ(editor.confirmAlert->message(), QStringLiteral("是否删除故事"));
  // Cancel keeps everything.
  editor.alertViewClickedButtonAtIndex(0);
  EXPECT_EQ(QivDBUtil::countSongAtFolderId(folder), 4);
  EXPECT_EQ(editor.delIdexSet.size(), 2);
  EXPECT_TRUE(posts.names.isEmpty());

  // The checks survived the cancel, so the same two stories are deleted without being checked
  // again.
  editor.alertViewClickedButtonAtIndex(1);
  EXPECT_EQ(ids(QivDBUtil::getSongList(folder)), (QStringList{"1016", "1021"}));
  EXPECT_EQ(ids(editor.songDataArray), (QStringList{"1016", "1021"}));
  // Deleting posts only the scene's own reload; the editor's reload belongs to the jobs that add
  // stories.
  EXPECT_EQ(posts.names, QStringList{"ReloadSceneSongData"});
  settle(50);
  // Two tiles are left, with boxes 0 and 1. The set has to be emptied as well, since its old
  // indexes 1 and 3 would now point at another story or past the end.
  EXPECT_NE(editor.checkBoxAt(1), nullptr);
  EXPECT_EQ(editor.checkBoxAt(2), nullptr);
  EXPECT_TRUE(editor.delIdexSet.isEmpty());
  EXPECT_FALSE(editor.selectAllBt->isSelected());
}

// --- the add-stories list ---------------------------------------------------------------------------------

// The add job links the new stories and answers "添加成功" with both
// notifications; stories all in the scene already answer "故事已存在".
TEST_F(SceneEditingTest, AddJobAnswersForNewAndExistingStories) {
  storeScene(QStringLiteral("105"), QStringLiteral("路上听"));
  const qint64 folder = QivDBUtil::SceneFolderId(QStringLiteral("105"));
  fill(QStringLiteral("105"), {1034});
  AddSongsListViewController list(QRectF(0, 0, 556, 574), -3, QStringLiteral("105"));
  list.view();
  // 1001 is given twice and kept once, which leaves row 0 for 1034, row 1 for 1001 and row 2 for
  // 1002. Only row 0 is in the scene already.
  list.setResultList({catalogueStory(1034), catalogueStory(1001), catalogueStory(1002), catalogueStory(1001)});
  ASSERT_EQ(list.resultListSet.size(), 3);  // listed once
  EXPECT_EQ(list.checkImageForRow(0), QStringLiteral("addSongSceneView_cellSelectedBefore"));
  EXPECT_EQ(list.checkImageForRow(1), QStringLiteral("addSongSceneView_cellUnselected"));

  Posts posts;
  list.addSongToList(list.okBt);
  EXPECT_EQ(Toast::currentText(list.view()), QStringLiteral("没有要添加的故事"));

  // The set holds row numbers, not story ids: rows 1 and 2 are 1001 and 1002.
  list.checkIdexSet = {1, 2};
  list.addSongToList(list.okBt);
  // The job answers asynchronously, so its two notifications are awaited before the store is read.
  ASSERT_TRUE(waitUntil([&] { return posts.names.size() == 2; }, 5000));
  EXPECT_EQ(posts.names, (QStringList{"ReloadSceneSongData", "ReloadEditSceneSongData"}));
  EXPECT_TRUE(waitUntil([&] { return Toast::currentText(list.view()) == QStringLiteral("添加成功"); }, 5000));
  QStringList held = ids(QivDBUtil::getSongList(folder));
  // Sorted because only the membership matters here; ids of equal length sort the same as text and
  // as numbers.
  held.sort();
  EXPECT_EQ(held, (QStringList{"1001", "1002", "1034"}));
  EXPECT_TRUE(list.checkIdexSet.isEmpty());
  EXPECT_EQ(list.checkImageForRow(1), QStringLiteral("addSongSceneView_cellSelectedBefore"));
  // One record for each story linked, with the scene named as standard_ and its id.
  ASSERT_TRUE(waitUntil([&] { return statEvents("add_to_scene").size() == 2; }, 5000));
  EXPECT_EQ(statEvents("add_to_scene").first().value("refer").toString(), QStringLiteral("standard_105"));

  // Stored meanwhile by another screen: nothing new.
  list.checkIdexSet = {2};
  list.addSongToList(list.okBt);
  ASSERT_TRUE(waitUntil([&] { return Toast::currentText(list.view()) == QStringLiteral("故事已存在"); }, 5000));
  // When nothing new was linked, the check stays and no further notification is posted: the count
  // is still the 2 from the first job.
  EXPECT_EQ(list.checkIdexSet, QSet<qint64>{2});
  EXPECT_EQ(posts.names.size(), 2);

  // A box of a story already in the scene only says so.
  list.checkIdexSet.clear();
  list.reloadSongTableView();
  // A check box's tag is the base plus its row, so the bare base finds row 0, the story 1034 that
  // was in the scene from the start.
  auto* box = qobject_cast<Button*>(View::viewWithTag(list.tableView, AddSongsListViewController::kCheckTagBase));
  ASSERT_NE(box, nullptr);
  list.checkOrNot(box);
  EXPECT_TRUE(list.checkIdexSet.isEmpty());
}

// The same-age list pages by 20 from the stand-in server; an empty first
// page shows the no-content page and hides the add button.
TEST_F(SceneEditingTest, SameAgeListPagesAndMostChosenAsksForTheScene) {
  UserDefaults::standard().setString(QStringLiteral("2021-01-01"), QString::fromLatin1(QivConfigUtil::kKidBirthday));
  AddSongsListViewController sameAge(QRectF(0, 0, 556, 574), -1, QStringLiteral("101"));
  sameAge.view();
  sameAge.prepareSameAgeOrMostSelectData();
  ASSERT_TRUE(waitUntil([&] { return !sameAge.resultListSet.isEmpty(); }, 8000));
  EXPECT_EQ(calls(QStringLiteral("wenlo.getAudioList.sameage-play")).size(), 1);
  // The counter already points at the next page to ask for, though only page 1 was requested.
  EXPECT_EQ(sameAge.requestPage, 2);
  // The view is not shown in this test, so isVisible() would be false whatever the list did.
  // isVisibleTo() tells whether the button itself is hidden.
  EXPECT_TRUE(sameAge.okBt->isVisibleTo(sameAge.view()));

  AddSongsListViewController most(QRectF(0, 0, 556, 574), -2, QStringLiteral("104"));
  most.view();
  most.prepareSameAgeOrMostSelectData();
  // Either outcome ends the wait, because the checks below are about the request and not about
  // what the server has for this scene.
  ASSERT_TRUE(waitUntil([&] { return !most.resultListSet.isEmpty() || most.errorPage->parentWidget(); }, 8000));
  const auto asked = calls(QStringLiteral("wenlo.getAudioList.byscene-most-select"));
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked.first().param("scene"), QStringLiteral("104"));
  EXPECT_EQ(asked.first().param("pagesize"), QStringLiteral("20"));

  AddSongsListViewController none(QRectF(0, 0, 556, 574), -2, QStringLiteral("no-such-scene"));
  none.view();
  none.prepareSameAgeOrMostSelectData();
  // The error page object exists from the start and gets a parent only when it is put on screen,
  // so the parent tells that it is showing.
  ASSERT_TRUE(waitUntil([&] { return none.errorPage->parentWidget() != nullptr; }, 8000));
  EXPECT_EQ(none.errorPage->errorType, ErrorPageView::NoContent);
  EXPECT_FALSE(none.okBt->isVisibleTo(none.view()));
}

// --- the scene search ------------------------------------------------------------------------------------

TEST_F(SceneEditingTest, KeywordPanelTurnsPagesOfTwelveAndSearchesAWord) {
  QJsonArray entries;
  for (int i = 1; i <= 25; ++i) entries.append(QJsonObject{{"qiv_keyword", QStringLiteral("词%1").arg(i)}});
  // The cache is a pair of the JSON text and its expiry time. An expiry an hour ahead makes it
  // count as fresh.
  UserDefaults::standard().setObject(
      QVariantList{QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact)),
                   QDateTime::currentDateTime().addSecs(3600)},
      QString::fromLatin1(QivConfigUtil::kHotKeywordsArray));
  SceneSongsSearchViewController page(QRectF(0, 0, 556, 574), QStringLiteral("101"));
  page.view();
  EXPECT_EQ(page.topPageLen, 12);
  page.changeAction();
  EXPECT_EQ(page.topPage, 2);
  // The 25 words make pages of 12, 12 and 1, so the third page holds word 25 alone.
  page.changeAction();
  EXPECT_EQ(page.topPageLen, 1);
  // The same buttons serve each page: the first is retitled and those without a word are hidden.
  EXPECT_TRUE(page.keywordButtons[0]->isVisibleTo(page.view()));
  EXPECT_FALSE(page.keywordButtons[1]->isVisibleTo(page.view()));
  EXPECT_EQ(page.keywordButtons[0]->currentTitle(), QStringLiteral("词25"));
  // Past the last page the panel starts again at page 1.
  page.changeAction();
  EXPECT_EQ(page.topPage, 1);
  EXPECT_EQ(page.keywordButtons[0]->currentTitle(), QStringLiteral("词1"));
  // The page did not fetch: its cache is fresh.
  EXPECT_TRUE(calls(QStringLiteral("qiv.getHotKeywords")).isEmpty());

  // A keyword button searches its title through the embedded list.
  page.keywordButtons[0]->setTitle(QStringLiteral("小"));
  page.TopSearchBtnAction(page.keywordButtons[0]);
  EXPECT_EQ(page.songSearchBar->text(), QStringLiteral("小"));
  ASSERT_TRUE(waitUntil([&] { return !page.addSongsListVC->resultListSet.isEmpty(); }, 8000));
  const SandboxCall asked = calls(QStringLiteral("wenlo.searchAudio")).last();
  EXPECT_EQ(asked.param("keyword"), QStringLiteral("小"));
  EXPECT_EQ(asked.param("orderby"), QStringLiteral("50"));
  EXPECT_FALSE(page.topSearchWordsPanel->isVisibleTo(page.view()));

  // Cancel brings back the panel with an empty bar and an emptied list.
  page.showWordsPanel();
  EXPECT_TRUE(page.songSearchBar->text().isEmpty());
  EXPECT_TRUE(page.addSongsListVC->resultListSet.isEmpty());
  EXPECT_TRUE(page.topSearchWordsPanel->isVisibleTo(page.view()));
}

TEST_F(SceneEditingTest, KeywordPanelWithoutACacheIsEmptyAndFetchesIt) {
  SceneSongsSearchViewController page(QRectF(0, 0, 556, 574), QStringLiteral("101"));
  page.view();
  // Checked before the event loop runs, so the fetch started by view() cannot have answered yet.
  EXPECT_EQ(page.topPageLen, 0);
  EXPECT_FALSE(page.changeButton->isVisibleTo(page.view()));
  ASSERT_TRUE(waitUntil([&] { return page.topPageLen > 0; }, 8000));
  EXPECT_TRUE(page.changeButton->isVisibleTo(page.view()));
  // The flag for a running fetch must be down again once the words are in.
  EXPECT_FALSE(AppDelegate::isUpdatehotkeywords());
}

// --- the add-to-scenes sheet -------------------------------------------------------------------------------

// The sheet offers only the scenes without the story and links it into the
// checked ones, with one statistics record each.
TEST_F(SceneEditingTest, SheetOffersScenesWithoutTheStoryAndLinksTheCheckedOnes) {
  storeScene(QStringLiteral("101"), QStringLiteral("起床啦"));
  storeScene(QStringLiteral("c9"), QStringLiteral("我的场景"), true);
  storeScene(QStringLiteral("103"), QStringLiteral("睡前故事"));
  storeScene(QStringLiteral("104"), QStringLiteral("洗澡玩水"));
  const SongPtr story = catalogueStory(1016);
  QivDBUtil::addSong(story, QivDBUtil::SceneFolderId(QStringLiteral("103")));

  AddSongToScenesController sheet(story);
  sheet.view();
  QStringList offered;
  for (const ScenePtr& s : sheet.sceneArray) offered << s->sceneId;
  // The scenes keep their stored order with 103 left out, so rows 0, 1 and 2 are 101, c9 and 104.
  EXPECT_EQ(offered, (QStringList{"101", "c9", "104"}));
  EXPECT_FALSE(sheet.noSceneView->isVisibleTo(sheet.view()));

  // Checking a row twice leaves it unchecked.
  sheet.didSelectRowAtIndexPath(sheet.sceneList, IndexPath::forRow(2));
  sheet.didSelectRowAtIndexPath(sheet.sceneList, IndexPath::forRow(2));
  EXPECT_TRUE(sheet.selectedIndexes.isEmpty());
  sheet.didSelectRowAtIndexPath(sheet.sceneList, IndexPath::forRow(0));
  sheet.didSelectRowAtIndexPath(sheet.sceneList, IndexPath::forRow(1));
  Posts posts;
  sheet.okBtnClick();
  // The links are made within okBtnClick(), so no wait is needed. 103 held the story beforehand
  // and must still hold it.
  for (const QString& id : {QStringLiteral("101"), QStringLiteral("c9"), QStringLiteral("103")})
    EXPECT_TRUE(QivDBUtil::isSong(story->sid, QivDBUtil::SceneFolderId(id))) << id.toStdString();
  EXPECT_FALSE(QivDBUtil::isSong(story->sid, QivDBUtil::SceneFolderId(QStringLiteral("104"))));
  EXPECT_EQ(posts.names, (QStringList{"ReloadSceneSongData", "ReloadEditSceneSongData"}));
  // The text is shown over the home view and not over the sheet.
  ProgressHUD* hud = ProgressHUD::HUDForView(AppDelegate::shared()->homeVC->view());
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(hud->labelText(), QStringLiteral("已成功添加到场景"));
  ASSERT_TRUE(waitUntil([&] { return statEvents("add_to_scene").size() == 2; }, 5000));
  QStringList refers;
  for (const QVariantMap& e : statEvents("add_to_scene")) refers << e.value("refer").toString();
  refers.sort();
  // A standard scene is reported as standard_ and its id, while c9, stored with the flag set, is
  // reported by its name. The records may arrive in either order, hence the sort.
  EXPECT_EQ(refers, (QStringList{"standard_101", "我的场景"}));
  EXPECT_EQ(statEvents("add_to_scene").first().value("obj_id").toString(), QStringLiteral("1016"));
}

// A chapter is added as its stored story; a story every scene holds leaves
// nothing to offer; OK with nothing checked adds nothing and shows no text.
TEST_F(SceneEditingTest, SheetWorksOnTheChaptersStoryAndShowsNoSceneWhenAllHoldIt) {
  storeScene(QStringLiteral("104"), QStringLiteral("洗澡玩水"));
  const SongPtr book = catalogueStory(1064);
  ASSERT_TRUE(book->isMultichapter);
  // The book has to be stored before the sheet is made: the constructor looks up the stored story
  // behind the chapter, and without one addSong stays null, as the second half shows.
  QivDBUtil::addSong(book, QivDBUtil::SceneFolderId(QStringLiteral("104")));
  AddSongToScenesController sheet(book->chapterSongs.first());
  ASSERT_TRUE(sheet.addSong);
  EXPECT_EQ(sheet.addSong->songId, QStringLiteral("1064"));
  sheet.view();
  EXPECT_TRUE(sheet.sceneArray.isEmpty());
  EXPECT_TRUE(sheet.noSceneView->isVisibleTo(sheet.view()));
  Posts posts;
  sheet.okBtnClick();
  EXPECT_EQ(ProgressHUD::HUDForView(AppDelegate::shared()->homeVC->view()), nullptr);
  // OK with nothing checked still posts both reloads, though no scene changed.
  EXPECT_EQ(posts.names.size(), 2);

  // A chapter whose story is not stored leaves nothing to add.
  const SongPtr other = catalogueStory(1043);
  AddSongToScenesController orphan(other->chapterSongs.first());
  EXPECT_FALSE(orphan.addSong);
  orphan.view();
  // Scene 104 does not hold this story, yet it is not offered: without a story to add the list
  // stays empty.
  EXPECT_TRUE(orphan.sceneArray.isEmpty());
}

// A touch on the dimmed area closes the sheet; one on the panel does not.
TEST_F(SceneEditingTest, SheetClosesOnATouchOutsideThePanel) {
  auto* root = AppDelegate::shared()->homeVC.data();
  auto* sheet = new AddSongToScenesController(catalogueStory(1016));
  root->presentViewController(sheet, false);
  settle(100);
  // x = 300 is on the panel and x = 100 is left of it, at the same height. The pause after this
  // touch gives a wrong dismissal time to show itself.
  sheet->touchBeganAt(QPointF(300, 300));
  settle(300);
  EXPECT_EQ(root->presentedViewController(), sheet);
  sheet->touchBeganAt(QPointF(100, 300));
  // Leaves time for the dismissal to finish before the presented controller is checked.
  settle(600);
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

// --- store failures ------------------------------------------------------------------------------------------

namespace {
// Makes SQLite refuse every change of the given kind to the scene links of one story.
void refuseLinks(const char* change, qint64 storyId) {
  // The trigger is created through the store's own queue. SQLite offers the row as OLD in a delete
  // trigger and as NEW in an insert trigger, so refuseLinks("INSERT", 1016) tests NEW.id = 1016.
  // RAISE(ABORT) makes the statement fail and undoes its changes. ASSERT_TRUE leaves only the
  // lambda here: a failure is recorded, but the calling test goes on.
  WLDBManager::shareInstance()->getDatabaseQueue()->inDatabase([&](SqlDatabase& db) {
    ASSERT_TRUE(db.executeUpdate(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON FOLDERSONG WHEN %2.id = %3 "
                                                "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                     .arg(QString::fromLatin1(change))
                                     .arg(QString::fromLatin1(qstrcmp(change, "DELETE") == 0 ? "OLD" : "NEW"))
                                     .arg(storyId)));
  });
}
}  // namespace

// A link the store refuses is reported: no success text, no notifications.
TEST_F(SceneEditingTest, SheetReportsALinkTheStoreRefused) {
  storeScene(QStringLiteral("101"), QStringLiteral("起床啦"));
  const SongPtr story = catalogueStory(1016);
  // Must come before refuseLinks(): with the trigger in place, a new FOLDERSONG row for 1016 would
  // be refused here too.
  QivDBUtil::addSong(story);
  refuseLinks("INSERT", 1016);
  AddSongToScenesController sheet(story);
  sheet.view();
  ASSERT_EQ(sheet.sceneArray.size(), 1);
  sheet.didSelectRowAtIndexPath(sheet.sceneList, IndexPath::forRow(0));
  Posts posts;
  sheet.okBtnClick();
  EXPECT_FALSE(QivDBUtil::isSong(story->sid, QivDBUtil::SceneFolderId(QStringLiteral("101"))));
  EXPECT_TRUE(posts.names.isEmpty());
  ProgressHUD* hud = ProgressHUD::HUDForView(AppDelegate::shared()->homeVC->view());
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(hud->labelText(), QStringLiteral("添加到场景失败"));
  // Statistics arrive late, so an immediate check for none would pass even if one had been sent.
  settle(200);
  EXPECT_TRUE(statEvents("add_to_scene").isEmpty());
}

// A story whose unlinking the store refuses stays in the editor's grid, and
// the user is told; the others go.
TEST_F(SceneEditingTest, EditorKeepsAStoryTheStoreWouldNotUnlink) {
  storeScene(QStringLiteral("c3"), QStringLiteral("删不掉"), true);
  const qint64 folder = QivDBUtil::SceneFolderId(QStringLiteral("c3"));
  const QList<SongPtr> list = fill(QStringLiteral("c3"), {1016, 1020, 1021});
  // Only 1020 is held back, which lets the same delete both fail and succeed.
  refuseLinks("DELETE", 1020);
  EditSceneController editor;
  editor.setSceneId(QStringLiteral("c3"));
  editor.setSongDataArray(list);
  editor.view();
  Posts posts;
  editor.checkBoxAction(editor.checkBoxAt(1));
  editor.checkBoxAction(editor.checkBoxAt(2));
  // Answers the question without asking it first: the handler works from the checked boxes, here
  // 1020 and 1021.
  editor.alertViewClickedButtonAtIndex(1);
  QStringList held = ids(QivDBUtil::getSongList(folder));
  held.sort();
  EXPECT_EQ(held, (QStringList{"1016", "1020"}));
  QStringList shown = ids(editor.songDataArray);
  shown.sort();
  // The grid must follow what the store really holds and not what was checked, so 1020 is still
  // listed and only 1021 is gone.
  EXPECT_EQ(shown, held);
  // One story did go, so the reload is posted even though the delete failed in part.
  EXPECT_EQ(posts.names, QStringList{"ReloadSceneSongData"});
  ProgressHUD* hud = ProgressHUD::HUDForView(editor.view());
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(hud->labelText(), QStringLiteral("删除失败，请重试"));
}
