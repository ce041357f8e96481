// The story list pane against the stand-in server: what each opener asks
// for, paging and its end, the same-age merge, failures, the pull-down
// during a load, playing and the detail popup.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "SongInfoFixture.h"
#include "UserInput.h"
#include "app/AppDelegate.h"
#include "catalog/SongInfoViewController.h"
#include "catalog/SongListViewController.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Analytics.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/PullRefreshView.h"
#include "player/SongViewController.h"
#include "store/QivConfigUtil.h"
#include "views/LoadCell.h"
#include "views/SceneSongCell.h"

namespace {

const QString kList = QStringLiteral("wenlo.getAudioList");

class SongListTest : public SongInfoTest {
 protected:
  void SetUp() override {
    SongInfoTest::SetUp();
    // A child of four years and two months: 44 stories of the catalogue suit
    // that age (pages of 20, 20 and 4).
    const QDate birthday = Clock::now().date().addYears(-4).addMonths(-2);
    UserDefaults::standard().setString(birthday.toString(QStringLiteral("yyyy-MM-dd")),
                                       QString::fromLatin1(QivConfigUtil::kKidBirthday));
  }

  // The pane on the window, as a stack shows it; told that it appears, or
  // not (the store front's stack does not tell its panes).
  SongListViewController* show(SongListViewController* pane, bool toldItAppears = true) {
    root->addChildViewController(pane);
    QWidget* v = pane->view();
    v->setParent(root->view());
    v->move(204, 0);
    if (toldItAppears) pane->beginAppearanceTransition(true, false);
    v->show();
    if (toldItAppears) pane->endAppearanceTransition();
    return pane;
  }
  QList<SandboxCall> listCalls() const {
    QList<SandboxCall> out;
    for (const SandboxCall& c : server.receivedCalls())
      if (c.method == kList) out << c;
    return out;
  }
  bool waitIdle(SongListViewController* pane, int ms = 15000) {
    return waitUntil([pane] { return !pane->isLoading; }, ms);
  }
  // Story records as the server lists them.
  QVariantList records(const QString& listType, int page, int size = 20) {
    SandboxCall call;
    call.method = call.xmlMethod = kList;
    call.params = {{"listtype", listType}, {"age", "4.2"}, {"catfilter", "all"},
                   {"page", QString::number(page)}, {"pagesize", QString::number(size)}};
    return server.dispatch(call).value("audios").toList();
  }
  // The next list call is answered with this page instead (after a delay).
  // held: the answer waits until releaseHeldAndSettle().
  void answerNextWith(const QVariantList& audios, bool held = false) {
    const QVariantMap answer{{"retcode", 0}, {"audios", audios}, {"audio_domain", server.baseUrl() + "/files/audio/"}};
    Misbehaviour how;
    how.hold = held;
    how.httpStatus = 200;
    how.httpBody = QJsonDocument(QJsonObject::fromVariantMap(answer)).toJson(QJsonDocument::Compact);
    how.times = 1;
    server.setMisbehaviour(kList, how);
  }
  // The device goes offline: the next list call fails as the system reports
  // no network.
  void goOffline() {
    HttpClient::setReachableOverride(false);
    Misbehaviour how;
    how.dropConnection = true;
    how.times = 1;
    server.setMisbehaviour(kList, how);
  }
  static void scrollToEnd(SongListViewController* pane) {
    TableView* t = pane->songListTable;
    t->setContentOffset(QPointF(0, qMax<qreal>(0, t->contentSize().height() - t->height())));
  }
  static QStringList ids(const QList<SongPtr>& list) {
    QStringList out;
    for (const SongPtr& s : list) out << s->songId;
    return out;
  }
  static QStringList ids(const QVariantList& records) {
    QStringList out;
    for (const QVariant& r : records) out << r.toMap().value("id").toString();
    return out;
  }
  static TableViewCell* endRow(SongListViewController* pane) {
    return pane->songListTable->cellForRowAtIndexPath(IndexPath::forRow(pane->songListArray.size()));
  }
};

}  // namespace

// Each opener asks for its own list; the pages carry page and size, and the
// head is the opener's.
TEST_F(SongListTest, EachOpenerSendsItsParameters) {
  QivConfigUtil::updateLocalCacheAge(3);
  const QString age = QivConfigUtil::getBabyAge();
  ASSERT_EQ(age, QStringLiteral("4.2"));
  struct Case {
    const char* name;
    std::function<SongListViewController*()> open;
    QVariantMap expected;  // "-" marks a key that must be absent
    bool smallBanner;
    QString eventLabel;
  };
  const QVariantMap category{{"cat_code", "6701"}, {"cat_name", "童话故事"}};
  const QList<Case> cases = {
      {"latest", [] { return SongListViewController::initWithListType("update"); },
       {{"listtype", "update"}, {"age", age}, {"catfilter", "all"}, {"topic_id", "-"}, {"cate_age", "-"}}, false,
       "update"},
      {"same age", [] { return SongListViewController::initWithListType("sameage-play"); },
       {{"listtype", "sameage-play"}, {"age", age}, {"catfilter", "all"}, {"cate_age", "-"}}, false, "sameage-play"},
      {"top list", [] { return SongListViewController::initWithListType("topdigg", QStringLiteral("点赞榜")); },
       {{"listtype", "topdigg"}, {"age", age}, {"catfilter", "all"}}, true, "top_topdigg"},
      {"topic", [] { return SongListViewController::initWithListTypeCateId("audiolist-bytopic", "201", "动物朋友"); },
       {{"listtype", "audiolist-bytopic"}, {"topic_id", "201"}, {"age", "all"}, {"catfilter", "all"}}, true,
       "audiolist-bytopic_201"},
      {"category by id", [] { return new SongListViewController("6702", QStringLiteral("晚安故事")); },
       {{"listtype", "update"}, {"age", age}, {"catfilter", "6702"}, {"cate_age", "-"}}, true, "ad_6702"},
      {"sub-category", [&] { return SongListViewController::initWithCategory(category); },
       {{"listtype", "update"}, {"cate_age", "3_4"}, {"age", "-"}, {"catfilter", "6701"}}, true, "category_6701"},
  };
  for (const Case& c : cases) {
    server.clearReceivedCalls();
    SongListViewController* pane = show(c.open());
    ASSERT_TRUE(waitIdle(pane)) << c.name;
    const QList<SandboxCall> calls = listCalls();
    ASSERT_EQ(calls.size(), 1) << c.name;
    const SandboxCall& call = calls.first();
    for (auto it = c.expected.begin(); it != c.expected.end(); ++it) {
      if (it.value().toString() == "-") EXPECT_FALSE(call.params.contains(it.key())) << c.name << " " << it.key().toStdString();
      else EXPECT_EQ(call.param(it.key()), it.value().toString()) << c.name << " " << it.key().toStdString();
    }
    EXPECT_EQ(call.param("price"), "0.0") << c.name;
    EXPECT_EQ(call.param("page"), "1") << c.name;
    EXPECT_EQ(call.param("pagesize"), "20") << c.name;
    EXPECT_EQ(pane->isSmallBanner, c.smallBanner) << c.name;
    EXPECT_EQ(pane->headView->height(), c.smallBanner ? 50 : 124) << c.name;
    EXPECT_EQ(pane->eventLabel, c.eventLabel) << c.name;
    EXPECT_FALSE(pane->songListArray.isEmpty()) << c.name;
    delete pane;
  }
  // The store front's age choice as a range.
  for (auto [stored, range] : {std::pair{"all", "-1_99"}, {"10", "-1_99"}, {"", "-1_99"}, {"-1", "-1_0"}, {"3", "3_4"}})
    EXPECT_EQ(SongListViewController::ageRangeFor(stored), QString::fromLatin1(range)) << stored;
}

// Pages of 20 follow one another as the end row shows; a short page ends
// the list with the end-of-list row, and nothing more is asked.
TEST_F(SongListTest, PagesFollowUntilAShortPageEndsTheList) {
  SongListViewController* pane = show(SongListViewController::initWithListType("update"));
  ASSERT_TRUE(waitUntil([&] { return pane->songListArray.size() == 20 && !pane->isLoading; }, 15000));
  EXPECT_TRUE(pane->hasMore);
  EXPECT_EQ(pane->songListTable->numberOfRowsInSection(0), 21);
  EXPECT_EQ(ids(pane->songListArray), ids(records("update", 1)));
  scrollToEnd(pane);
  ASSERT_TRUE(waitUntil([&] { return pane->songListArray.size() == 40 && !pane->isLoading; }, 15000));
  scrollToEnd(pane);
  ASSERT_TRUE(waitUntil([&] { return pane->songListArray.size() == 44 && !pane->isLoading; }, 15000));
  EXPECT_FALSE(pane->hasMore);
  EXPECT_EQ(pane->requestPage, 4);
  scrollToEnd(pane);
  EXPECT_NE(qobject_cast<WarningCell*>(endRow(pane)), nullptr);
  QTest::qWait(300);
  EXPECT_EQ(listCalls().size(), 3);
  QStringList pages;
  for (const SandboxCall& c : listCalls()) pages << c.param("page");
  EXPECT_EQ(pages, QStringList({"1", "2", "3"}));
}

// Twenty stories and then an empty page: the list stays, the load-more row
// fails, nothing more is asked, and the next reload shows the end row.
TEST_F(SongListTest, TwentyThenAnEmptyPageGivesTheEndRow) {
  SongListViewController* pane = show(SongListViewController::initWithListType("update"));
  ASSERT_TRUE(waitUntil([&] { return pane->songListArray.size() == 20 && !pane->isLoading; }, 15000));
  answerNextWith({});
  scrollToEnd(pane);
  ASSERT_TRUE(waitUntil([&] { return listCalls().size() == 2 && !pane->isLoading; }, 15000));
  EXPECT_EQ(pane->songListArray.size(), 20);
  EXPECT_FALSE(pane->hasMore);
  ASSERT_NE(pane->loadCell, nullptr);
  EXPECT_EQ(pane->loadCell->type(), 10);
  EXPECT_FALSE(pane->loadCell->spinner->isAnimating());
  pane->reloadSongTableView();
  scrollToEnd(pane);
  EXPECT_NE(qobject_cast<WarningCell*>(endRow(pane)), nullptr);
  EXPECT_EQ(pane->heightForRowAtIndexPath(pane->songListTable, IndexPath::forRow(20)), 52);
  QTest::qWait(300);
  EXPECT_EQ(listCalls().size(), 2);
}

// An empty first page shows the no-content page over the body and no rows;
// a tap on it does not retry.
TEST_F(SongListTest, AnEmptyFirstPageShowsTheNoContentPage) {
  SongListViewController* pane = show(new SongListViewController("99999", QStringLiteral("没有故事")));
  ASSERT_TRUE(waitUntil([&] { return pane->errorPage->parentWidget() != nullptr; }, 15000));
  EXPECT_EQ(pane->errorPage->parentWidget(), pane->bodyView.data());
  EXPECT_EQ(pane->errorPage->errorType, ErrorPageView::NoContent);
  EXPECT_EQ(pane->songListTable->numberOfRowsInSection(0), 0);
  EXPECT_EQ(ProgressHUD::HUDForView(pane->bodyView), nullptr);
  pane->errorPage->resendRequest();
  QTest::qWait(200);
  EXPECT_EQ(listCalls().size(), 1);
}

// Records with a null id are dropped and do not count towards the 20; the
// same-age list keeps each story once, other lists append what comes.
TEST_F(SongListTest, SameAgeMergesWithoutDuplicatesAndNullIdsAreDropped) {
  const QVariantList first = records("sameage-play", 1);
  const QVariantList later = records("sameage-play", 8, 3);  // stories 22 to 24
  QVariantList page2{first.at(0), later.at(0), first.at(5), later.at(1), later.at(2)};
  QVariantMap nullId = later.at(2).toMap();
  nullId.insert("id", QVariant::fromValue(nullptr));
  page2 << nullId;
  struct Case {
    const char* listType;
    QStringList expectedTail;
  };
  for (const Case& c : {Case{"sameage-play", ids(QVariantList{later.at(0), later.at(1), later.at(2)})},
                        Case{"update", ids(QVariantList{first.at(0), later.at(0), first.at(5), later.at(1),
                                                        later.at(2)})}}) {
    server.clearReceivedCalls();
    answerNextWith(first);
    SongListViewController* pane = show(SongListViewController::initWithListType(c.listType));
    ASSERT_TRUE(waitUntil([&] { return pane->songListArray.size() == 20 && !pane->isLoading; }, 15000)) << c.listType;
    EXPECT_EQ(pane->filter, QString(c.listType) == "sameage-play");
    answerNextWith(page2);
    scrollToEnd(pane);
    ASSERT_TRUE(waitUntil([&] { return listCalls().size() == 2 && !pane->isLoading; }, 15000)) << c.listType;
    const QStringList all = ids(pane->songListArray);
    EXPECT_EQ(all.mid(0, 20), ids(first)) << c.listType;
    EXPECT_EQ(all.mid(20), c.expectedTail) << c.listType;
    // Five kept stories: fewer than a page, so the list ends.
    EXPECT_FALSE(pane->hasMore) << c.listType;
    EXPECT_EQ(pane->requestPage, 3) << c.listType;
    delete pane;
  }
}

// No network: on the first page the retry page, which a tap takes away to
// ask again; on a later page a 1-second text, the stories kept.
TEST_F(SongListTest, NoNetworkShowsTheRetryPageFirstAndATextLater) {
  goOffline();
  SongListViewController* pane = show(SongListViewController::initWithListType("update"));
  ASSERT_TRUE(waitUntil([&] { return pane->errorPage->parentWidget() != nullptr && !pane->isLoading; }, 15000))
      << analyticsLabels("http_request_code").join(",").toStdString();
  EXPECT_EQ(pane->errorPage->errorType, ErrorPageView::NoNetwork);
  EXPECT_EQ(ProgressHUD::HUDForView(pane->bodyView), nullptr);
  EXPECT_EQ(analyticsLabels("http_request_code"), QStringList{"no_network"});
  EXPECT_EQ(analyticsLabels("http_request_errortime").size(), 1);

  HttpClient::setReachableOverride(true);
  pane->errorPage->resendRequest();
  EXPECT_EQ(pane->errorPage->parentWidget(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return pane->songListArray.size() == 20 && !pane->isLoading; }, 15000));

  goOffline();
  scrollToEnd(pane);
  ASSERT_TRUE(waitUntil([&] { return pane->loadCell && pane->loadCell->type() == 10; }, 15000));
  EXPECT_EQ(pane->songListArray.size(), 20);
  EXPECT_EQ(pane->errorPage->parentWidget(), nullptr);
  EXPECT_TRUE(overlayTexts(pane->view()).contains(QStringLiteral("暂无网络，请设置网络后重试")));
  ASSERT_TRUE(waitUntil([&] { return overlayTexts(pane->view()).isEmpty(); }, 3000));
  // The failed row stays failed while the table reloads; a pull-up asks again.
  pane->reloadSongTableView();
  QTest::qWait(200);
  EXPECT_EQ(pane->loadCell->type(), 10);
  HttpClient::setReachableOverride(true);
  pane->refreshTableFooterDidTriggerLoadMore();
  ASSERT_TRUE(waitUntil([&] { return pane->songListArray.size() == 40; }, 15000));
}

// A pull-down while page 1 is on its way drops that answer: the new page 1
// is what the list shows, even when the old answer comes later.
TEST_F(SongListTest, APullDownDuringALoadGetsItsOwnPageOne) {
  const QVariantList stale = records("update", 3, 2);
  answerNextWith(stale, true);
  SongListViewController* pane = show(SongListViewController::initWithListType("update"));
  ASSERT_TRUE(waitUntil([&] { return listCalls().size() == 1 && server.heldCount() == 1; }, 5000));
  EXPECT_TRUE(pane->isLoading);
  pane->refreshTableHeaderDidTriggerRefresh();
  ASSERT_TRUE(waitUntil([&] { return pane->songListArray.size() == 20; }, 15000));
  // The dropped answer comes now and is taken in as far as it goes.
  ASSERT_TRUE(releaseHeldAndSettle());
  EXPECT_EQ(ids(pane->songListArray), ids(records("update", 1)));
  EXPECT_FALSE(pane->isLoading);
  EXPECT_EQ(pane->requestPage, 2);
  QStringList pages;
  for (const SandboxCall& c : listCalls()) pages << c.param("page");
  EXPECT_EQ(pages, QStringList({"1", "1"}));
}

// Answers that bring no list end the load: the overlay goes, an empty list
// offers the retry page, a shown list keeps its stories.
TEST_F(SongListTest, FaultsAndUndecodableAnswersEndTheLoad) {
  for (auto how : {Misbehaviour{.fault = true, .times = 1}, Misbehaviour{.brokenBody = true, .times = 1}}) {
    server.setMisbehaviour(kList, how);
    SongListViewController* pane = show(SongListViewController::initWithListType("update"));
    ASSERT_TRUE(waitUntil([&] { return !pane->isLoading; }, 15000));
    EXPECT_EQ(ProgressHUD::HUDForView(pane->bodyView), nullptr);
    EXPECT_EQ(pane->errorPage->errorType, ErrorPageView::LoadError);
    EXPECT_EQ(pane->errorPage->parentWidget(), pane->bodyView.data());
    pane->errorPage->resendRequest();
    ASSERT_TRUE(waitUntil([&] { return pane->songListArray.size() == 20 && !pane->isLoading; }, 15000));
    delete pane;
  }
}

// A row's tap opens the detail popup with kind -4 and the pane as its
// delegate; a play hands the whole list, books followed by their chapters.
TEST_F(SongListTest, RowTapOpensThePopupAndPlayHandsTheWholeList) {
  SongListViewController* pane = show(SongListViewController::initWithListType("update"), false);
  ASSERT_TRUE(waitUntil([&] { return pane->songListArray.size() == 20 && !pane->isLoading; }, 15000));
  pane->didSelectRowAtIndexPath(pane->songListTable, IndexPath::forRow(2));
  auto* popup = qobject_cast<SongInfoViewController*>(pane->presentedViewController());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->cellType, -4);
  EXPECT_EQ(popup->currentSong->songId, pane->songListArray.at(2)->songId);
  EXPECT_EQ(popup->delegate(), static_cast<SongInfoViewDelegate*>(pane));
  EXPECT_EQ(analyticsLabels("audio_click"), QStringList{"update"});
  pane->dismissViewControllerAnimated(false);

  // Books of the list are followed by their chapters.
  QList<AudioPtr> expected;
  for (const SongPtr& s : pane->songListArray) {
    expected << s;
    if (s->isMultichapter)
      for (const ChapterPtr& c : s->chapterSongs) expected << c;
  }
  ASSERT_GT(expected.size(), pane->songListArray.size());
  const QList<AudioPtr> list = pane->getResultSongArray();
  ASSERT_EQ(list.size(), expected.size());
  for (int i = 0; i < list.size(); ++i) EXPECT_EQ(list.at(i), expected.at(i)) << i;

  // Only kind -4, and not the story already playing.
  int at = 0;
  while (pane->songListArray.at(at)->isMultichapter) ++at;
  const SongPtr story = pane->songListArray.at(at);
  pane->playSong(story, -5);
  EXPECT_EQ(engine->currentSong, nullptr);
  pane->playSong(story, -4);
  ASSERT_NE(engine->currentSong, nullptr);
  EXPECT_TRUE(engine->isCurrentPlayingSongEqualTo(story));
  const qint64 index = engine->currentSongIndex;
  pane->playSong(story, -4);
  EXPECT_EQ(engine->currentSongIndex, index);

  // The playing row shows its mark after the engine's notice, though the
  // pane was never told that it appears.
  pane->songListTable->scrollToRowAtIndexPath(IndexPath::forRow(at), TableView::ScrollPosition::Top, false);
  auto* row = qobject_cast<SceneSongCell*>(pane->songListTable->cellForRowAtIndexPath(IndexPath::forRow(at)));
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->playBtn->isSelected());
}

// The play statistic names the story of the row that was tapped, though the
// list reloads when that story starts and hands the row's widget to another
// story on the way.
TEST_F(SongListTest, PlayStatisticNamesTheTappedRowsStory) {
  SongListViewController* pane = show(SongListViewController::initWithListType("update"));
  ASSERT_TRUE(waitUntil([&] { return pane->songListArray.size() == 20 && !pane->isLoading; }, 15000));
  for (int at : {3, 1}) {
    auto* row = qobject_cast<SceneSongCell*>(pane->songListTable->cellForRowAtIndexPath(IndexPath::forRow(at)));
    ASSERT_NE(row, nullptr);
    const SongPtr tapped = pane->songListArray.at(at);
    ASSERT_EQ(row->song, tapped);
    const QString view = row->getCurrentViewFromCellType(row->cellType);
    const int before = serverEvents("click_play").size();
    row->playBtn->sendActionsForEvent();
    ASSERT_TRUE(engine->isCurrentPlayingSongEqualTo(tapped));
    ASSERT_TRUE(waitUntil([&] { return serverEvents("click_play").size() > before; }, 10000));
    EXPECT_EQ(serverEvents("click_play").last(), QStringLiteral("%1/%2").arg(view).arg(tapped->sid))
        << "row " << at << " now shows " << (row->song ? row->song->sid : 0);
  }
}

// At most one action panel is out: another row's toggle moves it, the same
// toggle closes it, and a drag of the list closes it.
TEST_F(SongListTest, OneActionPanelAtATime) {
  SongListViewController* pane = show(SongListViewController::initWithListType("sameage-play"));
  ASSERT_TRUE(waitUntil([&] { return pane->songListArray.size() == 20 && !pane->isLoading; }, 15000));
  auto rowAt = [&](int i) {
    return qobject_cast<SceneSongCell*>(pane->songListTable->cellForRowAtIndexPath(IndexPath::forRow(i)));
  };
  ASSERT_NE(rowAt(0), nullptr);
  EXPECT_EQ(rowAt(0)->cellType, -4);
  EXPECT_NE(rowAt(0)->sameAgePlayLabel, nullptr);  // the same-age layout
  rowAt(0)->showMoreBtn->sendActionsForEvent();
  EXPECT_TRUE(rowAt(0)->isMoreButtonViewOut());
  rowAt(2)->showMoreBtn->sendActionsForEvent();
  EXPECT_FALSE(rowAt(0)->isMoreButtonViewOut());
  EXPECT_TRUE(rowAt(2)->isMoreButtonViewOut());
  // A reload keeps the panel with its row.
  pane->reloadSongTableView();
  int out = 0;
  for (int i = 0; i < 4; ++i) out += rowAt(i)->isMoreButtonViewOut() ? 1 : 0;
  EXPECT_EQ(out, 1);
  EXPECT_TRUE(rowAt(2)->isMoreButtonViewOut());
  rowAt(2)->showMoreBtn->sendActionsForEvent();
  EXPECT_FALSE(rowAt(2)->isMoreButtonViewOut());
  EXPECT_EQ(pane->showMoreViewCell, nullptr);
  rowAt(1)->showMoreBtn->sendActionsForEvent();
  pane->scrollViewWillBeginDragging(pane->songListTable);
  EXPECT_FALSE(rowAt(1)->isMoreButtonViewOut());
  EXPECT_EQ(pane->showMoreViewCell, nullptr);
}

// A list shorter than the table ends at once: its end row takes no room,
// and a pull-up just ends without asking.
TEST_F(SongListTest, AShortListEndsWithoutAVisibleEndRow) {
  SongListViewController* pane = show(SongListViewController::initWithCategory({{"cat_code", "67011"}, {"cat_name", "安徒生童话"}}));
  ASSERT_TRUE(waitUntil([&] { return !pane->songListArray.isEmpty() && !pane->isLoading; }, 15000));
  ASSERT_LT(pane->songListArray.size(), 5);
  EXPECT_FALSE(pane->hasMore);
  const IndexPath end = IndexPath::forRow(pane->songListArray.size());
  EXPECT_EQ(pane->heightForRowAtIndexPath(pane->songListTable, end), 0);
  pane->refreshTableFooterDidTriggerLoadMore();
  QTest::qWait(300);
  EXPECT_EQ(listCalls().size(), 1);
  // A pull-down asks for page 1 again and replaces the list.
  pane->refreshTableHeaderDidTriggerRefresh();
  ASSERT_TRUE(waitUntil([&] { return listCalls().size() == 2 && !pane->isLoading; }, 15000));
  EXPECT_EQ(listCalls().last().param("page"), "1");
  EXPECT_EQ(pane->requestPage, 2);
}

// The wheel scrolls the list as a finger does: down to the end row, which
// asks for the next page once however long the wheel pushes on past the end;
// the wheel at the top refreshes nothing. The wheel turns at once, while the
// loading overlay still fades out.
TEST_F(SongListTest, TheWheelScrollsToTheEndAndAsksForEachPageOnce) {
  SongListViewController* pane = show(SongListViewController::initWithListType("update"));
  ASSERT_TRUE(waitUntil([&] { return pane->songListArray.size() == 20 && !pane->isLoading; }, 15000));
  TableView* table = pane->songListTable;
  for (int i = 0; i < 10; ++i) UserInput::wheelNotches(table, -1);
  EXPECT_EQ(table->contentOffset(), QPointF(0, 0));
  EXPECT_EQ(listCalls().size(), 1);
  // Page 2 answers late: the wheel goes on pushing past the end meanwhile.
  answerNextWith(records("update", 2), true);
  const qreal end = table->contentSize().height() - table->height();
  for (int i = 0; i < 60; ++i) UserInput::wheelNotches(table, 1);
  EXPECT_GE(table->contentOffset().y(), end);
  ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }, 15000));
  for (int i = 0; i < 10; ++i) UserInput::wheelNotches(table, 1);
  ASSERT_TRUE(releaseHeldAndSettle());
  ASSERT_TRUE(waitUntil([&] { return pane->songListArray.size() == 40 && !pane->isLoading; }, 15000));
  EXPECT_EQ(listCalls().size(), 2);
  // Pixel deltas of a touchpad on to the next end: page 3, once.
  for (int i = 0; i < 400 && pane->songListArray.size() < 44; ++i) {
    UserInput::wheelAt(table, QPointF(400, 300), QPoint(0, -40), QPoint(0, -30));
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(waitUntil([&] { return pane->songListArray.size() == 44 && !pane->isLoading; }, 15000));
  for (int i = 0; i < 30; ++i) UserInput::wheelNotches(table, 1);
  QTest::qWait(300);
  EXPECT_EQ(listCalls().size(), 3);
  QStringList pages;
  for (const SandboxCall& c : listCalls()) pages << c.param("page");
  EXPECT_EQ(pages, QStringList({"1", "2", "3"}));
}
