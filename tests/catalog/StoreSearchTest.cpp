// The search tab against the stand-in server: suggestions, the history, the
// hot keywords for the child's age and their paging, the results in pages of
// 10 with their end row and failures, a newer search outdating an older one,
// and the panels' taps.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "CatalogFixture.h"
#include "SongInfoFixture.h"
#include "app/HeadViewController.h"
#include "app/AppDelegate.h"
#include "catalog/StoreController.h"
#include "catalog/StoreViewController.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Animator.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "player/SongViewController.h"
#include "store/QivConfigUtil.h"
#include "store/QivFileUtil.h"
#include "views/LoadCell.h"
#include "views/SceneSongCell.h"
#include "views/SuggestionsListController.h"

namespace {

const QString kSearch = QStringLiteral("wenlo.searchAudio");

class SearchTest : public SongInfoTest {
 protected:
  void SetUp() override {
    SongInfoTest::SetUp();
    Animator::setSpeedFactor(0);
  }
  void TearDown() override {
    Animator::setSpeedFactor(1);
    SuggestionsListController::setKeywordResourcePath(QString());
    SongInfoTest::TearDown();
  }
  // The search tab's screen on the window.
  StoreController* showPanel() {
    auto* panel = new StoreController();
    root->addChildViewController(panel);
    panel->view()->setParent(root->view());
    panel->view()->show();
    return panel;
  }
  QList<SandboxCall> searchCalls() const {
    QList<SandboxCall> out;
    for (const SandboxCall& c : server.receivedCalls())
      if (c.method == kSearch) out << c;
    return out;
  }
  QStringList serverIds(const QString& keyword, int page) {
    SandboxCall call;
    call.method = call.xmlMethod = kSearch;
    call.params = {{"keyword", keyword}, {"age", "all"}, {"orderby", "50"}, {"page", QString::number(page)},
                   {"pagesize", "10"}};
    QStringList out;
    for (const QVariant& r : server.dispatch(call).value("audios").toList()) out << r.toMap().value("id").toString();
    return out;
  }
  // held: the answer waits until releaseHeldAndSettle().
  void answerNextWith(const QVariantList& audios, bool held = false) {
    const QVariantMap answer{{"retcode", 0}, {"audios", audios}, {"audio_domain", server.baseUrl() + "/files/audio/"}};
    Misbehaviour how;
    how.hold = held;
    how.httpStatus = 200;
    how.httpBody = QJsonDocument(QJsonObject::fromVariantMap(answer)).toJson(QJsonDocument::Compact);
    how.times = 1;
    server.setMisbehaviour(kSearch, how);
  }
  void goOffline() {
    HttpClient::setReachableOverride(false);
    Misbehaviour how;
    how.dropConnection = true;
    how.times = 1;
    server.setMisbehaviour(kSearch, how);
  }
  bool waitIdle(StoreViewController* page, int ms = 15000) {
    return waitUntil([page] { return !page->isLoading; }, ms);
  }
  static QStringList ids(const QList<SongPtr>& list) {
    QStringList out;
    for (const SongPtr& s : list) out << s->songId;
    return out;
  }
  static void scrollToEnd(StoreViewController* page) {
    TableView* t = page->searchSongsTableView;
    t->setContentOffset(QPointF(0, qMax<qreal>(0, t->contentSize().height() - t->height())));
  }
  static TableViewCell* endRow(StoreViewController* page) {
    return page->searchSongsTableView->cellForRowAtIndexPath(IndexPath::forRow(page->resultListArray.size()));
  }
  static void setHistory(const QStringList& list) {
    UserDefaults::standard().setObject(QVariant(list), QStringLiteral("rec_search"));
  }
  static void setBirthday(const QDate& day) {
    UserDefaults::standard().setString(day.toString(QStringLiteral("yyyy-MM-dd")),
                                       QString::fromLatin1(QivConfigUtil::kKidBirthday));
  }
};

class RecordingSearch : public TopSearchListDelegate {
 public:
  void SuggestionsListNowSearch(const QString& keyword) override { searched << keyword; }
  QStringList searched;
};

}  // namespace

// The keyword list loses every ",1" and keeps the file's order, empty lines
// included; matching ignores case and diacritics and keeps that order.
TEST_F(SearchTest, SuggestionsMatchWithoutCaseAndDiacriticsInFileOrder) {
  const QStringList list = SuggestionsListController::keywordListFrom(
      QStringLiteral("Café au lait,1\n恐龙\n\ncafe,1,1\nÜber Sterne\nDinosaur Park\n小恐龙,1\nuber"));
  EXPECT_EQ(list, QStringList({"Café au lait", "恐龙", "", "cafe", "Über Sterne", "Dinosaur Park", "小恐龙", "uber"}));
  SuggestionsListController suggestions(list, 0);
  struct Case {
    const char* typed;
    QStringList expected;
  };
  const QList<Case> cases = {
      {"CAFE", {"Café au lait", "cafe"}},
      {"café", {"Café au lait", "cafe"}},
      {"uber", {"Über Sterne", "uber"}},
      {"dINO", {"Dinosaur Park"}},
      {"恐龙", {"恐龙", "小恐龙"}},
      {"宇宙", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    suggestions.matchString(QString::fromUtf8(c.typed));
    EXPECT_EQ(suggestions.matchedStrings, c.expected) << c.typed;
  }
  // Typing into a bar: the text after the edit decides; the return key is no edit.
  SearchBar bar;
  bar.setText(QStringLiteral("恐"));
  suggestions.showSuggestionsForSearchBar(&bar, 1, 0, QStringLiteral("龙"));
  EXPECT_EQ(suggestions.matchedStrings, QStringList({"恐龙", "小恐龙"}));
  bar.setText(QStringLiteral("小恐"));
  suggestions.showSuggestionsForSearchBarforIOS7(&bar, QString());
  EXPECT_EQ(suggestions.matchedStrings, QStringList({"小恐龙"}));
  EXPECT_EQ(suggestions.activeSearchBar, &bar);

  // The application's own list: the stand-in catalogue's names and tags.
  const std::optional<QStringList> own = SuggestionsListController::keywordList();
  ASSERT_TRUE(own.has_value());
  EXPECT_TRUE(own->contains(QStringLiteral("小王子")));
  EXPECT_TRUE(own->contains(QStringLiteral("国学")));
  for (const QString& w : *own) EXPECT_FALSE(w.contains(QStringLiteral(",1"))) << w.toStdString();
}

// A chosen suggestion searches exactly that keyword, puts it in the bar,
// ends the owner's search display (with the kind) and takes the keyboard.
TEST_F(SearchTest, AChosenSuggestionSearchesItAndEndsTheDisplay) {
  SuggestionsListController suggestions({"小兔子", "小兔子乖乖", "兔子"}, 0);
  RecordingSearch owner;
  suggestions.setDelegate(&owner);
  SearchBar bar(QRectF(0, 0, 300, 44), root->view());
  bar.show();
  bar.setText(QStringLiteral("兔"));
  suggestions.showSuggestionsForSearchBarforIOS7(&bar, QStringLiteral("兔"));
  ASSERT_EQ(suggestions.matchedStrings.size(), 3);
  bar.becomeFirstResponder();
  QVariantMap notice;
  QObject observer;
  NotificationCenter::defaultCenter().addObserver(&observer, Notifications::ChangeSearchDisplayControllerActive,
                                                  [&](const Notification& n) { notice = n.userInfo; });
  suggestions.chooseRow(5);  // outside the matches: nothing
  EXPECT_TRUE(owner.searched.isEmpty());
  suggestions.chooseRow(1);
  EXPECT_EQ(owner.searched, QStringList{"小兔子乖乖"});
  EXPECT_EQ(bar.text(), QStringLiteral("小兔子乖乖"));
  EXPECT_EQ(notice.value("kind").toLongLong(), 0);
  EXPECT_FALSE(bar.textField()->hasFocus());
  EXPECT_EQ(analyticsLabels("search"), QStringList{"search_suggestions"});
}

// The history, newest first: a keyword already first changes nothing and
// posts nothing; another moves or goes first; at most 50 are kept.
TEST_F(SearchTest, HistoryPutsTheKeywordFirstAndKeepsFifty) {
  setHistory({"x", "y", "z"});
  StoreViewController page;
  int posted = 0;
  QObject observer;
  NotificationCenter::defaultCenter().addObserver(&observer, Notifications::refreshRecList,
                                                  [&](const Notification&) { ++posted; });
  page.SuggestionsListNowSearch(QStringLiteral("x"));
  EXPECT_EQ(StoreViewController::storedHistory(), QStringList({"x", "y", "z"}));
  EXPECT_EQ(posted, 0);
  page.SuggestionsListNowSearch(QStringLiteral("z"));
  EXPECT_EQ(StoreViewController::storedHistory(), QStringList({"z", "x", "y"}));
  EXPECT_EQ(posted, 1);
  page.SuggestionsListNowSearch(QStringLiteral("w"));
  EXPECT_EQ(StoreViewController::storedHistory(), QStringList({"w", "z", "x", "y"}));
  EXPECT_EQ(posted, 2);
  EXPECT_EQ(page.keyword, QStringLiteral("w"));

  QStringList many;
  for (int i = 0; i < 60; ++i) many << QString::number(i);
  setHistory(many);
  page.SuggestionsListNowSearch(QStringLiteral("new"));
  const QStringList kept = StoreViewController::storedHistory();
  ASSERT_EQ(kept.size(), 50);
  EXPECT_EQ(kept.first(), QStringLiteral("new"));
  EXPECT_EQ(kept.last(), QStringLiteral("48"));
  ASSERT_TRUE(waitIdle(&page));
}

// The hot keywords follow the child's age: 2 years 5 months -> "2", three
// months before birth -> "-1", no birthday -> "4".
TEST_F(SearchTest, HotKeywordsFollowTheChildsAge) {
  QivFileUtil::archiveTempObject(QVariantMap{{"2", QStringList{"儿歌", "晚安"}},
                                             {"-1", QStringList{"胎教"}},
                                             {"4", QStringList{"恐龙", "英语", "白雪公主"}}},
                                 QStringLiteral("hotKeywords"));
  Dispatch::waitForGlobal();  // the archive is written in the background
  const QDate today = Clock::now().date();
  struct Case {
    std::optional<QDate> birthday;
    QStringList expected;
  };
  for (const Case& c : {Case{today.addYears(-2).addMonths(-5), {"儿歌", "晚安"}}, Case{today.addMonths(3), {"胎教"}},
                        Case{std::nullopt, {"恐龙", "英语", "白雪公主"}}}) {
    if (c.birthday) setBirthday(*c.birthday);
    else UserDefaults::standard().removeObjectForKey(QString::fromLatin1(QivConfigUtil::kKidBirthday));
    EXPECT_EQ(StoreController::hotKeywordsForChild(), c.expected) << (c.birthday ? c.birthday->toString().toStdString() : "none");
  }
  for (auto [age, key] : {std::pair{"2.5", "2"}, {"-0.3", "-1"}, {"-1.2", "-1"}, {"0.0", "0"}, {"4.0", "4"}})
    EXPECT_EQ(StoreController::ageKeyFor(QString::fromLatin1(age)), QString::fromLatin1(key)) << age;
}

// The panel shows the child's own hot keywords; the change button pages
// through the general list six at a time, from its second page on (the
// child's words count as its first), and wraps: 14 keywords show 7-12,
// 13-14, 1-6, 7-12. Reached as a person does: the head bar's search tab.
TEST_F(CatalogTest, TheChangeButtonPagesThroughTheGeneralHotKeywords) {
  QStringList all;
  QVariantList entries;
  for (int i = 1; i <= 14; ++i) {
    all << QStringLiteral("词%1").arg(i);
    entries << QVariantMap{{"qiv_keyword", all.last()}};
  }
  const QStringList childs{"恐龙", "晚安", "英语"};
  // No birthday: the child counts as four.
  QivFileUtil::archiveTempObject(QVariantMap{{"4", childs}, {"2", QStringList{"儿歌"}}}, QStringLiteral("hotKeywords"));
  Dispatch::waitForGlobal();  // the archive is written in the background
  auto setBirthday = [](const QDate& day) {
    UserDefaults::standard().setString(day.toString(QStringLiteral("yyyy-MM-dd")),
                                       QString::fromLatin1(QivConfigUtil::kKidBirthday));
  };
  HeadViewController* head = rootScreen();
  ASSERT_TRUE(head && head->searchBtn);
  QTest::mouseClick(head->searchBtn, Qt::LeftButton);
  StoreController* panel = head->searchController;
  ASSERT_TRUE(panel && panel->view()->isVisible());
  EXPECT_EQ(panel->topSearchListArray, childs);
  // Before the general list came there is nothing to page: the words stay.
  QTest::mouseClick(panel->refreshBtn, Qt::LeftButton);
  EXPECT_EQ(panel->topSearchListArray, childs);

  AppDelegate::saveHotKeywordsArrayFrom(entries);
  auto range = [&](int from, int to) { return all.mid(from - 1, to - from + 1); };
  for (const QStringList& expected : {range(7, 12), range(13, 14), range(1, 6), range(7, 12)}) {
    QTest::mouseClick(panel->refreshBtn, Qt::LeftButton);
    EXPECT_EQ(panel->topSearchListArray, expected);
    EXPECT_EQ(panel->topSearchTable->numberOfRowsInSection(0), expected.size());
  }
  EXPECT_EQ(panel->pageLen, 6u);
  // Coming back to the tab shows the child's words again; the button goes
  // on from the page it showed.
  QTest::mouseClick(head->moreStoriesBtn, Qt::LeftButton);
  QTest::mouseClick(head->searchBtn, Qt::LeftButton);
  EXPECT_EQ(panel->topSearchListArray, childs);
  QTest::mouseClick(panel->refreshBtn, Qt::LeftButton);
  EXPECT_EQ(panel->topSearchListArray, range(13, 14));
  EXPECT_EQ(panel->pageLen, 2u);
  // Another age: its own words, then the general list.
  setBirthday(Clock::now().date().addYears(-2));
  QTest::mouseClick(head->moreStoriesBtn, Qt::LeftButton);
  QTest::mouseClick(head->searchBtn, Qt::LeftButton);
  EXPECT_EQ(panel->topSearchListArray, QStringList{"儿歌"});
  QTest::mouseClick(panel->refreshBtn, Qt::LeftButton);
  EXPECT_EQ(panel->topSearchListArray, range(1, 6));
  // An age without keywords: an empty panel, and the button does nothing.
  setBirthday(Clock::now().date().addYears(-7));
  QTest::mouseClick(head->moreStoriesBtn, Qt::LeftButton);
  QTest::mouseClick(head->searchBtn, Qt::LeftButton);
  EXPECT_TRUE(panel->topSearchListArray.isEmpty());
  QTest::mouseClick(panel->refreshBtn, Qt::LeftButton);
  EXPECT_TRUE(panel->topSearchListArray.isEmpty());
}

// Ten results give a load-more row that asks for page 2; an empty later
// page ends the list with the end-of-list row; "国学" pages 10 and then 3.
TEST_F(SearchTest, ResultsPageByTenUntilTheEnd) {
  StoreController* panel = showPanel();
  StoreViewController* page = panel->storeVC;
  EXPECT_TRUE(page->searchSongsTableView->isHidden());  // hidden until the first answer
  page->SuggestionsListNowSearch(QStringLiteral("国学"));
  ASSERT_TRUE(waitUntil([&] { return page->resultListArray.size() == 10 && !page->isLoading; }, 15000));
  EXPECT_FALSE(page->searchSongsTableView->isHidden());
  EXPECT_TRUE(page->hasMore);
  EXPECT_EQ(page->searchSongsTableView->numberOfRowsInSection(0), 11);
  EXPECT_EQ(ids(page->resultListArray), serverIds("国学", 1));
  const SandboxCall first = searchCalls().first();
  for (auto [key, value] : {std::pair{"keyword", "国学"}, {"age", "all"}, {"orderby", "50"}, {"page", "1"}, {"pagesize", "10"}})
    EXPECT_EQ(first.param(QString::fromLatin1(key)), QString::fromUtf8(value)) << key;
  auto* row = qobject_cast<SceneSongCell*>(page->searchSongsTableView->cellForRowAtIndexPath(IndexPath::forRow(0)));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->cellType, -5);
  scrollToEnd(page);
  ASSERT_TRUE(waitUntil([&] { return page->resultListArray.size() == 13 && !page->isLoading; }, 15000));
  EXPECT_FALSE(page->hasMore);
  EXPECT_EQ(page->page, 3);
  scrollToEnd(page);
  EXPECT_NE(qobject_cast<WarningCell*>(endRow(page)), nullptr);

  // Exactly ten, then an empty page: the end row, page stays 2.
  server.clearReceivedCalls();
  QVariantList ten;
  {
    SandboxCall call;
    call.method = call.xmlMethod = kSearch;
    call.params = {{"keyword", "国学"}, {"page", "1"}, {"pagesize", "10"}};
    ten = server.dispatch(call).value("audios").toList();
  }
  answerNextWith(ten);
  page->SuggestionsListNowSearch(QStringLiteral("三字经"));
  ASSERT_TRUE(waitUntil([&] { return page->resultListArray.size() == 10 && !page->isLoading; }, 15000));
  answerNextWith({});
  scrollToEnd(page);
  ASSERT_TRUE(waitUntil([&] { return searchCalls().size() == 2 && !page->isLoading; }, 15000));
  EXPECT_EQ(page->resultListArray.size(), 10);
  EXPECT_EQ(page->page, 2);
  EXPECT_FALSE(page->hasMore);
  page->reloadTableView();
  scrollToEnd(page);
  EXPECT_NE(qobject_cast<WarningCell*>(endRow(page)), nullptr);
  QTest::qWait(300);
  EXPECT_EQ(searchCalls().size(), 2);
}

// -1009 on a later page: the stories stay, a 1-second text, the row fails;
// a pull-up asks for the same page again. A new search starts with a fresh
// end row that asks by itself.
TEST_F(SearchTest, NoNetworkOnALaterPageShowsATextAndAPullUpRetries) {
  StoreController* panel = showPanel();
  StoreViewController* page = panel->storeVC;
  page->SuggestionsListNowSearch(QStringLiteral("国学"));
  ASSERT_TRUE(waitUntil([&] { return page->resultListArray.size() == 10 && !page->isLoading; }, 15000));
  goOffline();
  scrollToEnd(page);
  ASSERT_TRUE(waitUntil([&] { return page->loadCell && page->loadCell->type() == 10; }, 15000));
  EXPECT_EQ(page->resultListArray.size(), 10);
  EXPECT_EQ(page->errorPage->parentWidget(), nullptr);
  EXPECT_FALSE(page->loadCell->spinner->isAnimating());
  EXPECT_TRUE(overlayTexts(page->view()).contains(QStringLiteral("暂无网络，请设置网络后重试")));
  EXPECT_EQ(analyticsLabels("http_request_code"), QStringList{"no_network"});
  ASSERT_TRUE(waitUntil([&] { return overlayTexts(page->view()).isEmpty(); }, 3000));
  page->reloadTableView();
  QTest::qWait(200);
  EXPECT_EQ(page->loadCell->type(), 10);  // nothing is asked until a pull-up
  HttpClient::setReachableOverride(true);
  page->dragTableDidTriggerLoadMore();
  ASSERT_TRUE(waitUntil([&] { return page->resultListArray.size() == 13 && !page->isLoading; }, 15000));
  EXPECT_EQ(searchCalls().last().param("page"), "2");

  // A failed row does not carry over to the next search.
  page->SuggestionsListNowSearch(QStringLiteral("国学"));
  ASSERT_TRUE(waitUntil([&] { return page->resultListArray.size() == 10 && !page->isLoading; }, 15000));
  goOffline();
  scrollToEnd(page);
  ASSERT_TRUE(waitUntil([&] { return page->loadCell && page->loadCell->type() == 10; }, 15000));
  HttpClient::setReachableOverride(true);
  page->SuggestionsListNowSearch(QStringLiteral("国学"));
  ASSERT_TRUE(waitUntil([&] { return page->resultListArray.size() == 10 && !page->isLoading; }, 15000));
  scrollToEnd(page);
  ASSERT_TRUE(waitUntil([&] { return page->resultListArray.size() == 13; }, 15000));
}

// Two quick searches: only the second keyword's results show, even when the
// first answer comes later.
TEST_F(SearchTest, ASecondSearchOutdatesTheFirst) {
  StoreController* panel = showPanel();
  StoreViewController* page = panel->storeVC;
  SandboxCall call;
  call.method = call.xmlMethod = kSearch;
  call.params = {{"keyword", "童话"}, {"page", "1"}, {"pagesize", "10"}};
  answerNextWith(server.dispatch(call).value("audios").toList(), true);  // the first search answers late
  page->SuggestionsListNowSearch(QStringLiteral("童话"));
  ASSERT_TRUE(waitUntil([&] { return searchCalls().size() == 1 && server.heldCount() == 1; }, 5000));
  page->SuggestionsListNowSearch(QStringLiteral("恐龙"));
  ASSERT_TRUE(waitUntil([&] { return !page->resultListArray.isEmpty() && !page->isLoading; }, 15000));
  // The outdated answer comes now and is taken in as far as it goes.
  ASSERT_TRUE(releaseHeldAndSettle());
  EXPECT_EQ(ids(page->resultListArray), serverIds("恐龙", 1));
  EXPECT_EQ(page->keyword, QStringLiteral("恐龙"));
  EXPECT_EQ(page->page, 2);
  EXPECT_EQ(ProgressHUD::HUDForView(page->view()), nullptr);
}

// First-page answers and failures: an empty page shows the no-content page
// (no retry), a fault takes the overlay away and offers a retry, no network
// shows the retry page that a tap takes away to ask again.
TEST_F(SearchTest, FirstPageFailuresShowTheErrorPageAndTheOverlayGoes) {
  StoreController* panel = showPanel();
  StoreViewController* page = panel->storeVC;
  page->SuggestionsListNowSearch(QStringLiteral("宇宙飞船大战"));
  ASSERT_TRUE(waitUntil([&] { return page->errorPage->parentWidget() != nullptr && !page->isLoading; }, 15000));
  EXPECT_EQ(page->errorPage->errorType, ErrorPageView::NoContent);
  EXPECT_TRUE(page->searchSongsTableView->isHidden());
  EXPECT_EQ(ProgressHUD::HUDForView(page->view()), nullptr);
  page->errorPage->resendRequest();
  QTest::qWait(200);
  EXPECT_EQ(searchCalls().size(), 1);

  server.setMisbehaviour(kSearch, Misbehaviour{.fault = true, .times = 1});
  page->SuggestionsListNowSearch(QStringLiteral("恐龙"));
  ASSERT_TRUE(waitUntil([&] { return searchCalls().size() == 2 && !page->isLoading; }, 15000));
  EXPECT_EQ(ProgressHUD::HUDForView(page->view()), nullptr);
  EXPECT_EQ(page->errorPage->errorType, ErrorPageView::LoadError);
  page->errorPage->resendRequest();
  ASSERT_TRUE(waitUntil([&] { return !page->resultListArray.isEmpty() && !page->isLoading; }, 15000));

  goOffline();
  page->SuggestionsListNowSearch(QStringLiteral("晚安"));
  ASSERT_TRUE(waitUntil([&] { return page->errorPage->parentWidget() != nullptr && !page->isLoading; }, 15000));
  EXPECT_EQ(page->errorPage->errorType, ErrorPageView::NoNetwork);
  EXPECT_TRUE(page->searchSongsTableView->isHidden());
  HttpClient::setReachableOverride(true);
  page->errorPage->resendRequest();
  EXPECT_EQ(page->errorPage->parentWidget(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return !page->resultListArray.isEmpty() && !page->isLoading; }, 15000));
  EXPECT_EQ(searchCalls().last().param("keyword"), QStringLiteral("晚安"));
}

// A hot keyword and a history row each record and search, move the page to
// its top bar and the panels to the left column; the clear button empties
// the history without asking.
TEST_F(SearchTest, HotKeywordAndHistoryTapsSearch) {
  QivFileUtil::archiveTempObject(QVariantMap{{"4", QStringList{"恐龙", "晚安"}}}, QStringLiteral("hotKeywords"));
  Dispatch::waitForGlobal();  // the archive is written in the background
  setHistory({"b", "a", "小王子"});
  StoreController* panel = showPanel();
  StoreViewController* page = panel->storeVC;
  EXPECT_FALSE(panel->panelsInLeftColumn());
  EXPECT_FALSE(page->isTopBarLayout());
  EXPECT_EQ(panel->recSearchTable->numberOfRowsInSection(0), 3);

  panel->didSelectRowAtIndexPath(panel->topSearchTable, IndexPath::forRow(1));
  EXPECT_EQ(page->keyword, QStringLiteral("晚安"));
  EXPECT_EQ(panel->recSearchListArray, QStringList({"晚安", "b", "a", "小王子"}));
  ASSERT_TRUE(waitUntil([&] { return !page->resultListArray.isEmpty() && !page->isLoading; }, 15000));
  QTest::qWait(50);
  EXPECT_TRUE(page->isTopBarLayout());
  EXPECT_EQ(page->searchBar->text(), QStringLiteral("晚安"));
  EXPECT_FALSE(page->searchBar->isHidden());
  EXPECT_TRUE(panel->panelsInLeftColumn());
  EXPECT_FALSE(panel->line1->isHidden());
  EXPECT_EQ(panel->recSearchPanel->geometry(), QRect(0, 300, 204, 320));

  panel->didSelectRowAtIndexPath(panel->recSearchTable, IndexPath::forRow(3));
  EXPECT_EQ(page->keyword, QStringLiteral("小王子"));
  EXPECT_EQ(StoreViewController::storedHistory(), QStringList({"小王子", "晚安", "b", "a"}));
  ASSERT_TRUE(waitUntil([&] { return !page->resultListArray.isEmpty() && !page->isLoading; }, 15000));
  EXPECT_EQ(ids(page->resultListArray), serverIds("小王子", 1));
  EXPECT_EQ(analyticsLabels("search"), QStringList({"search_hotKeyword", "search_history"}));

  panel->clearBtn->sendActionsForEvent();
  EXPECT_TRUE(panel->recSearchListArray.isEmpty());
  EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("rec_search")));
}

// Typing shows suggestions under the bar; the return key searches the typed
// text; a suggestion's tap searches it and ends the display.
TEST_F(SearchTest, TypingSuggestsAndReturnOrATapSearches) {
  StoreController* panel = showPanel();
  StoreViewController* page = panel->storeVC;
  ASSERT_NE(page->suggestionsListVC, nullptr);
  page->textFieldDidBeginEditing();
  QTest::qWait(50);
  EXPECT_TRUE(page->isTopBarLayout());
  EXPECT_TRUE(panel->panelsInLeftColumn());  // "moveRecAndTopSearchPanel"
  page->searchBarShouldBeginEditing();
  EXPECT_TRUE(page->searchDisplayController->isActive());
  page->searchBar->setText(QStringLiteral("兔子"));
  const QStringList matched = page->suggestionsListVC->matchedStrings;
  EXPECT_TRUE(matched.contains(QStringLiteral("小兔子乖乖")));
  for (const QString& m : matched) EXPECT_TRUE(m.contains(QStringLiteral("兔子")));
  TableView* table = page->searchDisplayController->searchResultsTableView();
  EXPECT_FALSE(table->isHidden());
  EXPECT_EQ(table->numberOfRowsInSection(0), matched.size());

  page->searchBarSearchButtonClicked();
  EXPECT_FALSE(page->searchDisplayController->isActive());
  EXPECT_TRUE(table->isHidden());
  EXPECT_EQ(page->keyword, QStringLiteral("兔子"));
  EXPECT_EQ(page->searchBar->text(), QStringLiteral("兔子"));
  ASSERT_TRUE(waitUntil([&] { return !page->resultListArray.isEmpty() && !page->isLoading; }, 15000));

  page->searchBarShouldBeginEditing();
  EXPECT_EQ(page->searchBar->text(), QString());
  EXPECT_TRUE(page->searchSongsTableView->isHidden());
  page->searchBar->setText(QStringLiteral("恐龙"));
  const int at = page->suggestionsListVC->matchedStrings.indexOf(QStringLiteral("恐龙去哪儿了"));
  ASSERT_GE(at, 0);
  page->suggestionsListVC->didSelectRowAtIndexPath(table, IndexPath::forRow(at));
  EXPECT_FALSE(page->searchDisplayController->isActive());
  EXPECT_EQ(page->keyword, QStringLiteral("恐龙去哪儿了"));
  EXPECT_EQ(page->searchBar->text(), QStringLiteral("恐龙去哪儿了"));
  ASSERT_TRUE(waitUntil([&] { return !page->resultListArray.isEmpty() && !page->isLoading; }, 15000));
  EXPECT_EQ(StoreViewController::storedHistory().mid(0, 2), QStringList({"恐龙去哪儿了", "兔子"}));
  EXPECT_EQ(analyticsLabels("search"), QStringList({"search_userInput", "search_suggestions"}));

  // The cancel button ends the display; the list stays hidden until the next answer.
  page->searchBarShouldBeginEditing();
  page->searchBar->setText(QStringLiteral("国"));
  page->searchBarCancelButtonClicked();
  EXPECT_FALSE(page->searchDisplayController->isActive());
  EXPECT_EQ(page->searchBar->text(), QString());
  EXPECT_TRUE(page->searchSongsTableView->isHidden());
  EXPECT_EQ(page->keyword, QStringLiteral("恐龙去哪儿了"));
  // So does a tap on the dimming under the bar.
  page->searchBarShouldBeginEditing();
  auto* dimming = page->view()->findChild<View*>(QStringLiteral("searchDisplayDimming"));
  ASSERT_NE(dimming, nullptr);
  auto* tap = dimming->findChild<TapGestureRecognizer*>();
  ASSERT_NE(tap, nullptr);
  tap->fire();
  EXPECT_FALSE(page->searchDisplayController->isActive());
}

// Without a keyword list the page has no suggestions and the return key does
// nothing; the panel's searches still work.
TEST_F(SearchTest, WithoutAKeywordListOnlyThePanelSearches) {
  SuggestionsListController::setKeywordResourcePath(QStringLiteral("/nonexistent/keywords.txt"));
  StoreController* panel = showPanel();
  StoreViewController* page = panel->storeVC;
  EXPECT_EQ(page->suggestionsListVC, nullptr);
  page->searchBarShouldBeginEditing();
  page->searchBar->setText(QStringLiteral("恐龙"));
  page->searchBarSearchButtonClicked();
  QTest::qWait(200);
  EXPECT_TRUE(searchCalls().isEmpty());
  panel->searchStr(QStringLiteral("恐龙"));
  ASSERT_TRUE(waitUntil([&] { return !page->resultListArray.isEmpty() && !page->isLoading; }, 15000));
}

// Left and shown again, the page still hears the engine and the suggestion
// tables; a play hands the engine the whole result list.
TEST_F(SearchTest, ThePageListensAgainWhenShownAndPlaysTheWholeList) {
  StoreController* panel = showPanel();
  StoreViewController* page = panel->storeVC;
  page->SuggestionsListNowSearch(QStringLiteral("童话"));
  ASSERT_TRUE(waitUntil([&] { return !page->resultListArray.isEmpty() && !page->isLoading; }, 15000));
  page->beginAppearanceTransition(false, false);
  page->endAppearanceTransition();
  panel->refreshHotTable();  // the head bar shows the tab again

  page->searchBarShouldBeginEditing();
  ASSERT_TRUE(page->searchDisplayController->isActive());
  NotificationCenter::defaultCenter().post(Notifications::ChangeSearchDisplayControllerActive, nullptr,
                                           {{"kind", 1}});
  EXPECT_FALSE(page->searchDisplayController->isActive());

  const SongPtr story = page->resultListArray.at(1);
  page->playSong(story, -4);
  EXPECT_EQ(engine->currentSong, nullptr);
  page->playSong(story, -5);
  ASSERT_NE(engine->currentSong, nullptr);
  EXPECT_TRUE(engine->isCurrentPlayingSongEqualTo(story));
  NotificationCenter::defaultCenter().post(Notifications::ChangeToSongPlaying);
  page->searchSongsTableView->show();
  auto* row = qobject_cast<SceneSongCell*>(page->searchSongsTableView->cellForRowAtIndexPath(IndexPath::forRow(1)));
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->playBtn->isSelected());
}
