// The bought stories against the stand-in server's demo account (23 orders,
// one of page 1 with a null id): paging to the end, the sync and its message,
// answers that bring nothing, failures, the stored stories and playing.
#include <QRegularExpression>
#include <QTest>

#include "ListsFixture.h"
#include "lists/CloudStoryListController.h"
#include "lists/MyCloudStoryViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/View.h"
#include "player/SongViewController.h"
#include "store/QivDBUtil.h"
#include "views/LoadCell.h"
#include "views/SceneSongCell.h"

namespace {

const QString kMethod = QStringLiteral("biz.getOrderedGoodList");

class CloudStoryTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    UserDefaults::standard().setString(QStringLiteral("sandbox-demo-token"), QStringLiteral("app_token"));
  }
  MyCloudStoryViewController* openPage() {
    auto* page = new MyCloudStoryViewController(-11);
    show(page);
    return page;
  }
  bool waitIdle(CloudStoryListController* list, int ms = 15000) {
    return waitUntil([list] { return !list->isLoading; }, ms);
  }
  QStringList pagesAsked() const {
    QStringList pages;
    for (const SandboxCall& c : server.receivedCalls())
      if (c.method == kMethod) pages << c.param("page");
    return pages;
  }
  static QStringList overlayTexts(QWidget* view) {
    QStringList texts;
    for (ProgressHUD* hud : view->findChildren<ProgressHUD*>())
      if (!hud->labelText().isEmpty()) texts << hud->labelText();
    return texts;
  }
  // Shows the list's last row as the table would when it scrolls there.
  static void reachTheEnd(CloudStoryListController* list) {
    list->cellForRowAtIndexPath(list->table, IndexPath::forRow(list->goodsListArray.size()));
  }
};

TEST_F(CloudStoryTest, PagesThroughAllOrdersAndEndsOnTheShortPage) {
  MyCloudStoryViewController* page = openPage();
  CloudStoryListController* list = page->myCloudStoryListVC;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->view()->parentWidget(), page->myCloudStoryBodyView.data());
  ASSERT_TRUE(waitIdle(list));
  // Page 1 held ten orders, one without a story: nine shown, and the paging
  // goes on, since the server's page was full.
  ASSERT_EQ(list->goodsListArray.size(), 9);
  EXPECT_TRUE(list->hasMore);
  EXPECT_EQ(list->requestPage, 2);
  const SandboxCall first = server.receivedCalls().first();
  EXPECT_EQ(first.param("good_type"), QStringLiteral("audio"));
  EXPECT_EQ(first.param("pay_status"), QStringLiteral("1"));
  EXPECT_EQ(first.param("pagesize"), QStringLiteral("10"));

  reachTheEnd(list);
  ASSERT_TRUE(waitIdle(list));
  EXPECT_EQ(list->goodsListArray.size(), 19);
  EXPECT_TRUE(list->hasMore);
  reachTheEnd(list);
  ASSERT_TRUE(waitIdle(list));
  EXPECT_EQ(list->goodsListArray.size(), 22);
  EXPECT_FALSE(list->hasMore);
  EXPECT_EQ(list->requestPage, 4);
  EXPECT_EQ(pagesAsked(), (QStringList{"1", "2", "3"}));
  // The end row, not a load-more row, closes the list.
  TableViewCell* last = list->cellForRowAtIndexPath(list->table, IndexPath::forRow(22));
  EXPECT_NE(qobject_cast<WarningCell*>(last), nullptr);
  EXPECT_EQ(list->heightForRowAtIndexPath(list->table, IndexPath::forRow(22)), 52);
  QTest::qWait(200);
  EXPECT_EQ(pagesAsked().size(), 3);

  // Every story shown is in the story table, linked to no list.
  for (const PurchaseGoodsPtr& g : list->goodsListArray) {
    ASSERT_TRUE(g->song);
    EXPECT_GT(g->song->sid, 0);
    EXPECT_TRUE(QivDBUtil::hasSongId(g->song->sid)) << g->song->sid;
    EXPECT_FALSE(QivDBUtil::isSong(g->song->sid, -1));
  }
  auto* row = qobject_cast<SceneSongCell*>(list->table->cellForRowAtIndexPath(IndexPath::forRow(0)));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->cellType, -9);
}

TEST_F(CloudStoryTest, SyncAsksForPageOneAndSaysSo) {
  MyCloudStoryViewController* page = openPage();
  CloudStoryListController* list = page->myCloudStoryListVC;
  ASSERT_TRUE(waitIdle(list));
  reachTheEnd(list);
  ASSERT_TRUE(waitIdle(list));
  ASSERT_EQ(list->goodsListArray.size(), 19);
  server.clearReceivedCalls();

  page->synBtn->sendActionsForEvent();
  EXPECT_TRUE(list->isCloudSynClicked);
  ASSERT_TRUE(waitIdle(list));
  EXPECT_FALSE(pagesAsked().isEmpty());
  EXPECT_EQ(pagesAsked().filter(QRegularExpression("^1$")).size(), pagesAsked().size()) << pagesAsked().join(",").toStdString();
  // Page 1 replaces the list.
  EXPECT_EQ(list->goodsListArray.size(), 9);
  EXPECT_FALSE(list->isCloudSynClicked);
  EXPECT_TRUE(overlayTexts(list->table).contains(QStringLiteral("同步成功")));

  // A sync whose answer brings nothing clears the flag without the message.
  // The first sync's message has gone (it fades out after a second).
  ASSERT_TRUE(waitUntil([&] { return !overlayTexts(list->table).contains(QStringLiteral("同步成功")); }, 10000));
  Misbehaviour empty;
  empty.httpStatus = 200;
  empty.httpBody = R"({"retcode":0,"order_list":[]})";
  empty.times = 1;
  server.setMisbehaviour(kMethod, empty);
  server.clearReceivedCalls();
  NotificationCenter::defaultCenter().post(Notifications::SceneSynButtonClick);
  // Idle only once the empty answer has been asked for and taken.
  ASSERT_TRUE(waitUntil([&] { return !pagesAsked().isEmpty() && !list->isLoading; }, 15000));
  EXPECT_FALSE(list->isCloudSynClicked);
  EXPECT_FALSE(overlayTexts(list->table).contains(QStringLiteral("同步成功")));
  EXPECT_TRUE(waitUntil([&] { return list->errorPage && list->errorPage->parentWidget() == list->view(); }, 5000));
}

TEST_F(CloudStoryTest, AnswersThatBringNothingNeverLockTheList) {
  struct Case {
    const char* what;
    Misbehaviour how;
  };
  Misbehaviour broken;
  broken.brokenBody = true;
  Misbehaviour fault;
  fault.fault = true;
  Misbehaviour nullList;
  nullList.httpStatus = 200;
  nullList.httpBody = R"({"retcode":0,"order_list":null})";
  Misbehaviour errorCode;
  errorCode.retcode = 7;
  Misbehaviour emptyBody;
  emptyBody.emptyBody = true;
  for (Case c : {Case{"broken body", broken}, Case{"fault", fault}, Case{"null order_list", nullList},
                 Case{"error code", errorCode}, Case{"empty body", emptyBody}}) {
    SCOPED_TRACE(c.what);
    c.how.times = 1;
    server.setMisbehaviour(kMethod, c.how);
    server.clearReceivedCalls();
    auto* list = new CloudStoryListController(QString(), -11);
    show(list);
    ASSERT_TRUE(waitIdle(list));
    EXPECT_TRUE(list->goodsListArray.isEmpty());
    // No overlay stays, and the next pull-down sends a request that is answered.
    EXPECT_TRUE(list->view()->findChildren<ProgressHUD*>().isEmpty() ||
                waitUntil([list] { return list->view()->findChildren<ProgressHUD*>().isEmpty(); }, 2000));
    list->dragTableDidTriggerRefresh();
    ASSERT_TRUE(waitIdle(list));
    EXPECT_EQ(pagesAsked().size(), 2);
    EXPECT_EQ(list->goodsListArray.size(), 9);
    delete list;
  }
}

TEST_F(CloudStoryTest, FailuresShowTheErrorPageOrAMessageAndTheRetryAsksAgain) {
  Misbehaviour down;
  down.dropConnection = true;
  down.times = 1;
  server.setMisbehaviour(kMethod, down);
  MyCloudStoryViewController* page = openPage();
  CloudStoryListController* list = page->myCloudStoryListVC;
  ASSERT_TRUE(waitIdle(list));
  EXPECT_TRUE(list->goodsListArray.isEmpty());
  ASSERT_NE(list->errorPage, nullptr);
  EXPECT_EQ(list->errorPage->parentWidget(), list->view());
  list->resendRequest();
  ASSERT_TRUE(waitIdle(list));
  EXPECT_EQ(list->goodsListArray.size(), 9);
  EXPECT_EQ(list->errorPage->parentWidget(), nullptr);
}

TEST_F(CloudStoryTest, PlaysTheWholeListFromAStory) {
  MyCloudStoryViewController* page = openPage();
  CloudStoryListController* list = page->myCloudStoryListVC;
  ASSERT_TRUE(waitIdle(list));
  const SongPtr third = list->goodsListArray.at(2)->song;
  list->playSong(third, -4);  // not this list's code
  EXPECT_TRUE(engine->songsData.isEmpty());
  list->playSong(third, -9);
  // The engine queues the bought stories and starts with the chosen one.
  QStringList queued;
  for (const AudioPtr& a : engine->songsData)
    if (a->kind() == QStringLiteral("Song")) queued << a->songId;
  QStringList shown;
  for (const PurchaseGoodsPtr& g : list->goodsListArray) shown << g->song->songId;
  // (The play mode may shuffle the queue, and the engine leaves out what it
  // cannot play.)
  EXPECT_GE(queued.size(), 3);
  for (const QString& id : queued) EXPECT_TRUE(shown.contains(id)) << id.toStdString();
  ASSERT_NE(engine->currentSong, nullptr);
  EXPECT_TRUE(engine->currentSong->songId.startsWith(third->songId)) << engine->currentSong->songId.toStdString();
}

}  // namespace
