// A family's room, the rankings and the book detail page against the
// stand-in server: paging, the offline copy of the own room per account,
// the two ranking tabs, and removing a book.
#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include "StudyFixture.h"
#include "model/Book.h"
#include "platform/NotificationCenter.h"
#include "platform/services/Analytics.h"
#include "platform/ui/WebView.h"
#include "platform/net/HttpClient.h"
#include <QNetworkReply>
#include "platform/ui/Toast.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Label.h"
#include "platform/ui/StackedViewController.h"
#include "store/QivConfigUtil.h"
#include "study/BookDetailViewController.h"
#include "study/BookListCell.h"
#include "study/ChildrenBookViewController.h"
#include "study/MoreStudyCell.h"
#include "study/MoreStudyViewController.h"
#include "study/MyStudyViewController.h"
#include "study/ScannedBookList.h"
#include "views/AttributedLabel.h"
#include "views/ErrorPageView.h"
#include "views/LoadCell.h"

namespace {
// Pushes the room, ranking, entry and book detail controllers through the fixture's stack and
// reads their state, their widgets and the calls the server recorded. A test opens a controller,
// waits with a deadline until its loading flags settle or a call is counted, and only then checks
// results, since answers arrive through the event loop. The signed-in account, the reachability
// override, the archive file, the user defaults and the server's misbehaviour lie outside the
// controllers, so a test sets them before it opens the page that depends on them. Expected numbers
// such as 23 books and 38 families come from the server's demo data.
class RoomTest : public StudyTest {
 protected:
  // Kind 0 is the account's own room; kind 1 is another family's, described by the record. The
  // push is not animated, so the room is on top at return, but its books may still be on their
  // way: follow with a wait on loaded().
  MyStudyViewController* open(qint64 kind, const QVariantMap& record = {}) {
    auto* room = new MyStudyViewController(kind, record);
    stack()->pushViewController(room, false);
    return room;
  }
  // Both flags are needed: isLoading is also false after a failed load, and loadedFromServer alone
  // would not show that a later page is still being fetched.
  static bool loaded(MyStudyViewController* room) { return !room->isLoading && room->loadedFromServer; }
  // Runs the disappearance callbacks without taking the room off the stack. The own room's offline
  // copy is written as a result of this, not when the books arrive.
  static void leave(ViewController* vc) {
    vc->beginAppearanceTransition(false, false);
    vc->endAppearanceTransition();
  }
};
}  // namespace

TEST_F(RoomTest, TheOwnRoomLoadsPageByPage) {
  MyStudyViewController* room = open(0);
  ASSERT_TRUE(waitUntil([&] { return loaded(room); }, 8000));
  EXPECT_EQ(room->titleLabel->text(), QStringLiteral("我的书房"));
  EXPECT_EQ(room->bookListArray.size(), 20);
  EXPECT_TRUE(room->hasMore);
  EXPECT_EQ(room->bookNumber, 23);
  // The rank depends on the other families in the demo data, so only its lower bound is fixed; the
  // label below is then compared with whatever rank came.
  EXPECT_GE(room->bookRank, 1);
  // requestPage is the page to ask for next, not the one shown: 2 after the first page, 3 after
  // the second.
  EXPECT_EQ(room->requestPage, 2);
  EXPECT_EQ(room->numberOfRowsInSection(room->listTable, 0), 6);  // 5 rows of books and the load row
  ASSERT_TRUE(room->countLabel);
  EXPECT_EQ(room->countLabel->text(), QStringLiteral("共藏书23本，总藏书排第%1名").arg(room->bookRank));
  // The call is optional, so it must be asserted before the parameters are read through it.
  const auto call = server.lastCall("book.getScanBookListByUid");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->param("uid"), "10001");
  EXPECT_EQ(call->param("pageSize"), "20");

  // The load row asks for the next page when it comes into view.
  room->listTable->scrollToRowAtIndexPath(IndexPath::forRow(5), TableView::ScrollPosition::Bottom, false);
  // The size alone is not enough: hasMore and requestPage are read next and are only settled once
  // the load has ended.
  ASSERT_TRUE(waitUntil([&] { return room->bookListArray.size() == 23 && !room->isLoading; }, 8000));
  EXPECT_FALSE(room->hasMore);
  EXPECT_EQ(room->requestPage, 3);
  // The size of the latest page, not the total: 23 books less the 20 of page one leave 3.
  EXPECT_EQ(room->resultCountNumber, 3);
  EXPECT_EQ(room->numberOfRowsInSection(room->listTable, 0), 7);  // 6 rows and the end row
  // The last row of books shows three slots.
  room->listTable->scrollToRowAtIndexPath(IndexPath::forRow(5), TableView::ScrollPosition::Bottom, false);
  auto* last = qobject_cast<BookListCell*>(room->listTable->cellForRowAtIndexPath(IndexPath::forRow(5)));
  ASSERT_NE(last, nullptr);
  // Four books go to a row, so 23 fill rows 0 to 4 and leave 3 for row 5. Slots count from 1,
  // hence 3 is shown and 4 is not. Visibility is asked relative to the cell, so it does not depend
  // on the window being shown.
  EXPECT_TRUE(last->slotView(3)->isVisibleTo(last));
  EXPECT_FALSE(last->slotView(4)->isVisibleTo(last));
}

TEST_F(RoomTest, TheOfflineCopyBelongsToTheAccountThatLoadedIt) {
  MyStudyViewController* room = open(0);
  ASSERT_TRUE(waitUntil([&] { return loaded(room); }, 8000));
  // A copy of the first page, kept to compare with what the archive gives back.
  const QVariantList shown = room->bookListArray;
  leave(room);
  // The file can appear after leave() has returned, so the test waits for it before going offline.
  ASSERT_TRUE(waitUntil([] { return QFile::exists(MyStudyViewController::archivePath()); }, 5000));

  // Offline, the same account sees its archived room.
  Reachability::setStatusOverride(Reachability::Status::NotReachable);
  // The override has to be in place before this push. There is no wait afterwards: the archived
  // books must be there as soon as open() returns.
  MyStudyViewController* offline = open(0);
  EXPECT_FALSE(offline->isNet);
  EXPECT_EQ(offline->bookListArray, shown);
  // The archive keeps the room's total apart from its books: 23 is still reported although only
  // the 20 of page one were stored.
  EXPECT_EQ(offline->bookNumber, 23);
  EXPECT_EQ(offline->numberOfRowsInSection(offline->listTable, 0), 5);  // no last row offline
  // Another account signed in on the device never sees it.
  signIn(QStringLiteral("10002"));
  MyStudyViewController* other = open(0);
  // The device is still offline here, so no server answer can fill the list; only a wrongly
  // accepted archive could.
  EXPECT_TRUE(other->bookListArray.isEmpty());
  // The archive is matched by user id when it is read. Refusing 10002 does not delete it: 10001
  // can still read the same file.
  EXPECT_FALSE(MyStudyViewController::readArchive(QStringLiteral("10002")).has_value());
  EXPECT_TRUE(MyStudyViewController::readArchive(QStringLiteral("10001")).has_value());
}

TEST_F(RoomTest, AFailedLoadDoesNotReplaceTheOfflineCopy) {
  // One book and rank 9 for account 10001. A first page from the server would bring 20 books, so
  // the size checked at the end shows which copy survived.
  ASSERT_TRUE(MyStudyViewController::writeArchive({{QVariantMap{{"book_id", "3001"}}}, 2, 1, 9, "10001"}));
  server.setMisbehaviour("book.getScanBookListByUid", Misbehaviour{.httpStatus = 500});
  MyStudyViewController* room = open(0);
  // The call count proves the request was made; isLoading on its own would also be false before a
  // load had begun.
  ASSERT_TRUE(waitUntil([&] { return callsOf("book.getScanBookListByUid") == 1 && !room->isLoading; }, 8000));
  leave(room);
  // No signal tells that a write did not happen, so a late one gets time to land before the file
  // is read.
  QTest::qWait(300);
  const auto kept = MyStudyViewController::readArchive(QStringLiteral("10001"));
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->bookRank, 9);
  EXPECT_EQ(kept->books.size(), 1);
}

TEST_F(RoomTest, AnotherFamilysRoom) {
  const QVariantMap record{{"uid", "10003"}, {"book_counts", "12"},
                           {"kid_info", QVariantMap{{"kid_nickname", "乐乐"}, {"age_label", ""}}}};
  MyStudyViewController* room = open(1, record);
  ASSERT_TRUE(waitUntil([&] { return loaded(room); }, 8000));
  EXPECT_EQ(room->titleLabel->text(), QStringLiteral("乐乐的书房"));
  EXPECT_EQ(room->shareBtn, nullptr);
  // The id comes from the record, not from the signed-in account 10001.
  EXPECT_EQ(server.lastCall("book.getScanBookListByUid")->param("uid"), "10003");
  // Only the part up to the comma is fixed, as the rank after it is the server's to decide.
  EXPECT_TRUE(room->countLabel->text().startsWith(QStringLiteral("共藏书12本，")));
  EXPECT_EQ(room->nameLabel->text(), QStringLiteral("乐乐"));
  leave(room);
  QTest::qWait(200);
  // Only the own room is archived. The pause before this check gives an unwanted write time to
  // show up.
  EXPECT_FALSE(QFile::exists(MyStudyViewController::archivePath()));
  // Titles and share buttons by the record.
  EXPECT_EQ(MyStudyViewController::titleFor({{"uid", "10004"}}, "10001"), QStringLiteral("宝贝的书房"));
  // The id decides, not the presence of a record: one that carries the account's own id, or no id
  // at all, gives the own room's title.
  EXPECT_EQ(MyStudyViewController::titleFor({{"uid", "10001"}}, "10001"), QStringLiteral("我的书房"));
  EXPECT_EQ(MyStudyViewController::titleFor({}, "10001"), QStringLiteral("我的书房"));
  // Rank 0 stands for not ranked and gets its own wording instead of a number.
  EXPECT_EQ(MyStudyViewController::countLineFor(4, 0), QStringLiteral("共藏书4本，暂未排名"));
}

TEST_F(RoomTest, AnEmptyRoomShowsTheNoContentPage) {
  MyStudyViewController* room = open(1, {{"uid", "10008"}, {"book_counts", "0"}});
  ASSERT_TRUE(waitUntil([&] { return loaded(room); }, 8000));
  ASSERT_TRUE(room->errorPage);
  EXPECT_TRUE(room->errorPage->isVisibleTo(room->view()));
  // An empty answer is a successful load, so the page is NoContent, as opposed to the NetError of
  // a lost connection.
  EXPECT_EQ(room->errorPage->errorType, ErrorPageView::NoContent);
  EXPECT_EQ(room->countLabel->text(), QStringLiteral("共藏书0本，暂未排名"));
}

TEST_F(RoomTest, RankingsLoadBothTabsOnTheirOwn) {
  auto* rankings = new MoreStudyViewController();
  stack()->pushViewController(rankings, false);
  // Each tab has its own call and flag, and either may finish first. The push must already have
  // started both, or this wait would end at once with empty lists.
  ASSERT_TRUE(waitUntil([&] { return !rankings->recent.isLoading && !rankings->counts.isLoading; }, 8000));
  EXPECT_EQ(rankings->recent.list.size(), 20);
  EXPECT_EQ(rankings->counts.list.size(), 20);
  EXPECT_TRUE(rankings->counts.hasMore);
  // The most books tab is in the order of the counts.
  qint64 previous = 1 << 30;
  // previous starts at 1 << 30, above the counts in the demo data, so the first row passes.
  // Families may tie, hence not greater rather than strictly less.
  for (const QVariant& r : rankings->counts.list) {
    const qint64 n = r.toMap().value("book_counts").toLongLong();
    EXPECT_LE(n, previous);
    previous = n;
  }
  const auto sent = server.lastCall("book.getBookRoomsOfScan");
  EXPECT_EQ(sent->param("pageSize"), "20");
  // A rank badge for the first rows, and the room without a child's record.
  rankings->selectTab(rankings->counts);
  // Row 0 carries rank 1, one more than its index.
  auto* top = qobject_cast<MoreStudyForCountsCell*>(rankings->counts.table->cellForRowAtIndexPath(IndexPath::forRow(0)));
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->numberForCounts->text(), "1");
  EXPECT_EQ(top->numberForCounts->textColor(), QColor(Qt::white));
  // The same cell is given other ranks to see its styles change: at 4 the number loses its
  // coloured background, at 100 the label is hidden.
  top->setRank(4);
  EXPECT_EQ(top->numberForCounts->backgroundColor().alpha(), 0);
  top->setRank(100);
  EXPECT_TRUE(top->numberForCounts->isHidden());
  MoreStudyCell plain;
  // Without kid_info in the record, name and age fall back to placeholder texts. The cell is never
  // shown, so isHidden() is asked, which reads its own flag; isVisible() would be false either
  // way.
  plain.fill({{"uid", "1"}, {"book_counts", "3"}, {"vip_info", QVariantMap{{"vip", 1}}}}, 24);
  EXPECT_EQ(plain.userName->text(), QStringLiteral("宝贝"));
  EXPECT_EQ(plain.userAge->text(), QStringLiteral("秘密哟"));
  EXPECT_FALSE(plain.vipImg->isHidden());
  // Paging the recently active tab leaves the other alone.
  const int countsCalls = callsOf("book.getBookRoomsOfScan");
  rankings->nextPageRequest(rankings->recent);
  ASSERT_TRUE(waitUntil([&] { return !rankings->recent.isLoading && rankings->recent.page == 3; }, 8000));
  // The second page brings 18 more, 20 + 18 = 38. It is short of the page size of 20, and nothing
  // is left to fetch.
  EXPECT_EQ(rankings->recent.list.size(), 38);
  EXPECT_FALSE(rankings->recent.hasMore);
  EXPECT_EQ(rankings->counts.list.size(), 20);
  // Both tabs use this one server method, so exactly one more call means that the other tab did
  // not ask again.
  EXPECT_EQ(callsOf("book.getBookRoomsOfScan"), countsCalls + 1);
  // A room opens that family's room.
  rankings->didSelectRowAtIndexPath(rankings->recent.table, IndexPath::forRow(2));
  auto* opened = qobject_cast<MyStudyViewController*>(stack()->topViewController());
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->myFromType, 1);
  // The row's whole record is handed on, so the opened room can take its title and user id from
  // it.
  EXPECT_EQ(opened->myDataDic, rankings->recent.list[2].toMap());
}

TEST_F(RoomTest, NoRoomsAndFailuresShowEachTabsOwnPage) {
  // Set before the push, because the tabs ask for their lists as soon as the page is opened.
  server.setValue("study.noRooms", true);
  auto* rankings = new MoreStudyViewController();
  stack()->pushViewController(rankings, false);
  ASSERT_TRUE(waitUntil([&] { return !rankings->recent.isLoading && !rankings->counts.isLoading; }, 8000));
  EXPECT_EQ(rankings->recent.errorPage->errorType, ErrorPageView::NoContent);
  EXPECT_EQ(rankings->counts.errorPage->errorType, ErrorPageView::NoContent);
  EXPECT_EQ(rankings->recent.errorPage->geometry().y(), 50);
  EXPECT_EQ(rankings->counts.errorPage->geometry().y(), 100);
}

TEST_F(RoomTest, TheEntryPageCountsRoomsAndAsksForAnAccount) {
  auto* entry = new ChildrenBookViewController();
  stack()->pushViewController(entry, false);
  // The button's title is "0" until the answer comes, so the first change marks the end of the
  // load.
  ASSERT_TRUE(waitUntil([&] { return entry->NumberBtn->currentTitle() != "0"; }, 8000));
  EXPECT_EQ(entry->studyRoomNum, 38);  // the families with books
  // The entry page spells this parameter in lower case, while the rankings send pageSize; the
  // names are matched as written.
  EXPECT_EQ(server.lastCall("book.getBookRoomsOfScan")->param("pagesize"), "20");
  entry->goMoreStudyRoom(nullptr);
  EXPECT_NE(qobject_cast<MoreStudyViewController*>(stack()->topViewController()), nullptr);
  // Brings the entry page back to the top, which the comparison with topViewController() further
  // down relies on.
  stack()->popViewControllerAnimated(false);
  entry->goMyStudyRoom(nullptr);
  EXPECT_NE(qobject_cast<MyStudyViewController*>(stack()->topViewController()), nullptr);
  stack()->popViewControllerAnimated(false);
  // Signed out: the own room and the scanner need an account.
  UserDefaults::standard().removeObjectForKey("app_token");
  entry->goMyStudyRoom(nullptr);
  // Without an account nothing is pushed; instead something is presented over the entry page,
  // which stays on top of the stack.
  EXPECT_EQ(stack()->topViewController(), entry);
  ASSERT_NE(entry->presentedViewController(), nullptr);
}

TEST_F(RoomTest, RemovingABookMarksItAndTellsTheRoom) {
  // Asks the server object directly, without HTTP, for a page of one book, so the test works with
  // a book that really is in the room.
  const QVariantMap record = StudyTest::server.dispatch(SandboxCall{"", "book.getScanBookListByUid",
                                                                   {{"uid", "10001"}, {"page", "1"}, {"pageSize", "1"}}})
                                 .value("books").toList().value(0).toMap();
  BookPtr book = Book::initWithDict(record);
  ASSERT_FALSE(book->bookID.isEmpty());
  // The device's list is keyed by barcode, which must equal the book's ISBN for the removal to
  // find the entry. The scan count of 2 is there to show that it is left alone.
  ScannedBookList::save({QVariantMap{{"barcode", book->bookIsbn}, {"bookstatus", "noremoved"}, {"numofscan", "2"}}});
  int removed = 0;
  QObject observer;
  NotificationCenter::defaultCenter().addObserver(&observer, Notifications::BookRemoved, [&](const Notification&) { ++removed; });

  // Refused by the server (a book that is not in the room): nothing changes.
  auto notInRoom = std::make_shared<Book>(*book);
  // Changed on a copy, so the book removed successfully below keeps its own id.
  notInRoom->bookID = "3018";
  BookDetailViewController refused(notInRoom, 0);
  refused.view();
  refused.removeBook();
  ASSERT_TRUE(waitUntil([&] { return callsOf("book.delBookFromBookRoom") == 1; }));
  // The call is counted when the server gets it; the pause lets the refusal travel back and be
  // handled before the unchanged state is checked.
  QTest::qWait(300);
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(ScannedBookList::load()[0].toMap().value("bookstatus"), "noremoved");

  BookDetailViewController detail(book, 0);
  detail.view();
  EXPECT_NE(detail.removeBtn, nullptr);
  detail.removeBook();
  // On failure the number of calls is printed: 1 means the second request never went out, 2 means
  // it did but no notification followed.
  ASSERT_TRUE(waitUntil([&] { return removed == 1; }, 8000)) << callsOf("book.delBookFromBookRoom");
  // The entry is marked and not deleted; comparing the whole map shows that only bookstatus
  // changed.
  EXPECT_EQ(ScannedBookList::load()[0].toMap(),
            (QVariantMap{{"barcode", book->bookIsbn}, {"bookstatus", "removed"}, {"numofscan", "2"}}));
  EXPECT_EQ(server.lastCall("book.delBookFromBookRoom")->param("book_id"), book->bookID);
  EXPECT_TRUE(AlertCenter::pendingMessages().contains(QStringLiteral("已移除藏书"))) << AlertCenter::pendingMessages().join("|").toStdString();
  // Another family's book offers no removal; a tap on the card's edge closes.
  BookDetailViewController theirs(book, 1);
  theirs.view();
  EXPECT_EQ(theirs.removeBtn, nullptr);
  EXPECT_EQ(theirs.shareBtn->geometry().x(), 579);
  // The card begins just right of x = 200: a tap at 200 is outside, one at 201 is inside.
  EXPECT_FALSE(BookDetailViewController::isInsideCard(QPointF(200, 300)));
  EXPECT_TRUE(BookDetailViewController::isInsideCard(QPointF(201, 61)));
}

TEST_F(RoomTest, SharingTheRoom) {
  const QVariantMap dict{{"title", QStringLiteral("小文的书房")},
                         {"linkUrl", MyStudyViewController::shareLinkFor("10001")},
                         {"description", MyStudyViewController::shareDescriptionFor(23)}};
  EXPECT_EQ(dict.value("description").toString(), QStringLiteral("我在#Pagoro#里记录了23本书，你也来比比吧！"));
  EXPECT_TRUE(dict.value("linkUrl").toString().contains("/mobile.php?etr=touch&mod=share_bookstore&uid="));
  // A null picture makes fillShareData fall back to the app's icon where the platform takes an
  // image at all.
  const QPixmap none;
  const struct {
    const char* platform;
    bool picture;
    bool linkInText;
  } cases[] = {{"qq", true, false},      {"qzone", true, false}, {"wxtimeline", true, false}, {"wxsession", true, false},
               {"tencent", true, true},  {"sina", true, true},   {"sms", false, true},        {"email", false, true}};
  for (const auto& c : cases) {
    // A fresh ShareData for each platform, so no image or text carries over from the one before.
    // Where linkInText is set, the result must be description and link joined without a separator;
    // for sms that comes with no image.
    ShareData data;
    data.text = dict.value("description").toString();
    MyStudyViewController::fillShareData(c.platform, dict, none, data);
    EXPECT_EQ(!data.image.isNull(), c.picture) << c.platform;  // the app's icon stands in
    EXPECT_EQ(data.text == dict.value("description").toString() + dict.value("linkUrl").toString(), c.linkInText)
        << c.platform;
  }
  ShareData timeline;
  MyStudyViewController::fillShareData("wxtimeline", dict, none, timeline);
  // The timeline's title is the description followed by the room's title in 《》, not the plain
  // title the dictionary holds.
  EXPECT_EQ(timeline.title, QStringLiteral("我在#Pagoro#里记录了23本书，你也来比比吧！《小文的书房》"));
  // The parent's picture is fetched when the panel opens; choosing a
  // platform takes what has come, without waiting.
  UserDefaults::standard().setString(server.baseUrl() + "/files/avatars/parent_middle.png", "i_headermiddleurl");
  EXPECT_EQ(open(0)->shareBtn, nullptr);  // only while the extra features are on
  // The share button is decided when a room is opened, so the switch is set first and a second
  // room is opened; the one pushed above stays without it.
  QivConfigUtil::setSettingMoreSwitch(true);
  MyStudyViewController* room = open(0);
  // The description carries the number of books, so the button is pressed only after the 23 are
  // known.
  ASSERT_TRUE(waitUntil([&] { return loaded(room); }, 8000));
  ASSERT_NE(room->shareBtn, nullptr);
  room->shareBtn->sendActionsForEvent();
  ASSERT_TRUE(room->sharePanel);
  EXPECT_EQ(room->shareDict.value("title").toString(), QStringLiteral("小文的书房"));
  EXPECT_EQ(room->shareDict.value("description").toString(), MyStudyViewController::shareDescriptionFor(23));
  // The picture reaches the memory cache asynchronously. Choosing a platform before that would not
  // wait for it, so the test polls the cache first.
  ASSERT_TRUE(waitUntil([&] {
    return !ImageLoader::shared()->memoryImage(server.baseUrl() + "/files/avatars/parent_middle.png").isNull();
  }, 8000));
  ShareData qq;
  room->didSelectSnsPlatform("qq", qq);
  EXPECT_EQ(qq.image.size(), QSize(300, 300));  // the picture, not the app's icon
  EXPECT_EQ(qq.url, room->shareDict.value("linkUrl").toString());
  room->sharePanel->close();

  // The shared page shows the room of the scrambled user id.
  QEventLoop wait;
  QString page;
  // get() returns at once and the reply finishes through the event loop, so connecting afterwards
  // but before exec() misses nothing.
  auto* reply = HttpClient::managerForCurrentThread()->get(QNetworkRequest(QUrl(dict.value("linkUrl").toString())));
  QObject::connect(reply, &QNetworkReply::finished, &wait, [&] {
    page = QString::fromUtf8(reply->readAll());
    wait.quit();
  });
  wait.exec();
  // The reply belongs to the caller and must be released; its body was already copied to page in
  // the handler.
  reply->deleteLater();
  EXPECT_TRUE(page.contains(QStringLiteral("小文的书房"))) << page.left(200).toStdString();
}

TEST_F(RoomTest, AFailedCallShowsOnlyItsOwnTabsPage) {
  // One of the two first calls loses its connection.
  server.setMisbehaviour("book.getBookRoomsOfScan", Misbehaviour{.dropConnection = true, .times = 1});
  auto* rankings = new MoreStudyViewController();
  stack()->pushViewController(rankings, false);
  ASSERT_TRUE(waitUntil([&] { return !rankings->recent.isLoading && !rankings->counts.isLoading; }, 8000));
  // Which tab's call reaches the server first is not fixed, so the loser is recognised by its
  // empty list. Had both failed, the size check on the other tab would catch it.
  const bool countsFailed = rankings->counts.list.isEmpty();
  // References, not copies: the checks have to see the controller's own tabs.
  MoreStudyViewController::Tab& failed = countsFailed ? rankings->counts : rankings->recent;
  MoreStudyViewController::Tab& fine = countsFailed ? rankings->recent : rankings->counts;
  EXPECT_TRUE(failed.list.isEmpty());
  ASSERT_TRUE(failed.errorPage->isVisibleTo(rankings->view()));
  EXPECT_EQ(failed.errorPage->errorType, ErrorPageView::NetError);
  EXPECT_EQ(fine.list.size(), 20);
  // The tab that loaded has an error page object too, but it was never placed in a view and so has
  // no parent.
  EXPECT_FALSE(fine.errorPage->parentWidget());
}

TEST_F(RoomTest, TheEntryPageKeepsItsCountWhenTheCallFails) {
  server.setMisbehaviour("book.getBookRoomsOfScan", Misbehaviour{.httpStatus = 502});
  auto* entry = new ChildrenBookViewController();
  stack()->pushViewController(entry, false);
  ASSERT_TRUE(waitUntil([&] { return callsOf("book.getBookRoomsOfScan") == 1; }));
  // The server counts the call before the client has handled the 502; the pause lets the failure
  // be processed and recorded.
  QTest::qWait(300);
  EXPECT_EQ(entry->NumberBtn->currentTitle(), "0");
  bool coded = false, timed = false;
  // The two records may come in either order and among others, so the whole list is searched and
  // the results are gathered with |=.
  for (const QVariantMap& r : Analytics::pendingRecords()) {
    coded |= r.value("id") == "http_request_code" && r.value("label") == "502";
    timed |= r.value("id") == "http_request_errortime";
  }
  EXPECT_TRUE(coded);
  EXPECT_TRUE(timed);
}

TEST_F(RoomTest, TheBookPageFollowsItsHistory) {
  const QVariantMap record = server.dispatch(SandboxCall{"", "book.getScanBookListByUid",
                                                         {{"uid", "10001"}, {"page", "1"}, {"pageSize", "1"}}})
                                 .value("books").toList().value(0).toMap();
  BookPtr book = Book::initWithDict(record);
  ASSERT_TRUE(book->bookLink().endsWith("-hidden.html"));
  BookDetailViewController detail(book, 0);
  int loads = 0;
  detail.view()->resize(1024, 768);
  // The controller's own handler is kept and run first, so its work after a load still happens and
  // loads only rises once that is done.
  auto finished = detail.webView->didFinishLoad;
  detail.webView->didFinishLoad = [&] {
    finished();
    ++loads;
  };
  ASSERT_TRUE(waitUntil([&] { return loads == 1; }, 30000));
  EXPECT_FALSE(detail.backBtn->isVisibleTo(detail.showView));
  // The viewport the page was given after its load.
  QString viewport;
  // The script's result arrives later through the callback; the empty string means it has not come
  // yet.
  detail.webView->evaluateJavaScript("document.querySelector('meta[name=viewport]').content",
                                     [&](const QVariant& v) { viewport = v.toString(); });
  ASSERT_TRUE(waitUntil([&] { return !viewport.isEmpty(); }, 10000));
  EXPECT_TRUE(viewport.startsWith("width=320"));
  // A link inside the page shows the back button.
  detail.webView->evaluateJavaScript("document.querySelector('a').click()", [](const QVariant&) {});
  // The hook set above counts this load as well, so 2 means that the linked page has finished.
  ASSERT_TRUE(waitUntil([&] { return loads == 2; }, 30000));
  EXPECT_TRUE(detail.backBtn->isVisibleTo(detail.showView));
  // (Going back itself does not run under the offscreen platform's web
  // engine; it was tried by hand in the running app.)
}
