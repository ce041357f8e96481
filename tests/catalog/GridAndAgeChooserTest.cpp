// The category, top-list and topic grids, and the age chooser.
#include <gtest/gtest.h>

#include "CatalogFixture.h"
#include "app/AppDelegate.h"
#include "catalog/CategoryController.h"
#include "catalog/ChangeAgeViewController.h"
#include "catalog/MoreStoriesViewController.h"
#include "catalog/SongListViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/net/XmlRpcRequest.h"
#include "platform/net/XmlRpcResponse.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "views/ErrorPageView.h"

namespace {

QVariantList children(int n) {
  QVariantList out;
  for (int i = 0; i < n; ++i)
    out << QVariantMap{{"cat_code", QString::number(800 + i)}, {"cat_name", QStringLiteral("分类%1").arg(i)},
                       {"cat_parent", "6701"}};
  return out;
}

// Collects the grid's buttons by object name, counting up from entry_0 until a name is missing.
// The result is in index order, and a gap in the numbering would hide the entries after it.
QList<Button*> entries(CategoryController* g) {
  QList<Button*> out;
  for (int i = 0;; ++i) {
    auto* b = g->categoryView->findChild<Button*>(QStringLiteral("entry_%1").arg(i));
    if (!b) return out;
    out << b;
  }
}

// The server answers with the JSON text as the body.
XmlRpcResponse answer(const char* json) { return XmlRpcResponse(QByteArray(json)); }

}  // namespace

// A grid made from a category record and its children fills itself from those records. The grids
// in the later tests are made from a list type instead and have to fetch their entries, which is
// why this test needs no wait.
TEST_F(CatalogTest, SubCategoryGridPlacesFourToARowAndPushesTheirLists) {
  CategoryController grid(QVariantMap{{"cat_code", "6701"}, {"cat_name", QStringLiteral("经典童话")},
                                      {"cat_banner_url", server.baseUrl() + "/files/covers/catbanner-6701.png"}},
                          children(5));
  grid.view();
  const QList<Button*> shown = entries(&grid);
  ASSERT_EQ(shown.size(), 5);
  const int xs[] = {65, 252, 439, 626};
  // Columns step by 187, and the fifth entry wraps to the first column at y 258. Its label begins
  // where the button ends, 258 + 120 = 378.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(shown[i]->geometry(), QRect(xs[i], 45, 120, 120)) << i;
  EXPECT_EQ(shown[4]->geometry(), QRect(65, 258, 120, 120));
  auto* name = grid.categoryView->findChild<Label*>("entryName_4");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->geometry(), QRect(65, 378, 120, 36));
  EXPECT_EQ(name->text(), QStringLiteral("分类4"));
  // Five entries need two rows, and the height counts 220 for each row plus 60. The empty grid at
  // the end has no rows and keeps just the 60.
  EXPECT_EQ(grid.categoryView->contentSize().height(), 2 * 220 + 60);
  EXPECT_EQ(grid.categoryView->geometry(), QRect(0, 124, 820, 500));
  EXPECT_EQ(grid.errorPage, nullptr);  // no request, no error page

  QPointer<ViewController> posted;
  QObject owner;
  NotificationCenter::defaultCenter().addObserver(&owner, Notifications::PSSViewController, [&](const Notification& n) {
    posted = qobject_cast<ViewController*>(n.userInfo.value("pane").value<QObject*>());
    // The posted pane gets owner as its parent, so it is deleted with owner when the test ends.
    // posted is declared before owner and so outlives it.
    if (posted) posted->setParent(&owner);
  });
  // The codes start at 800, so the third entry carries 802, which becomes the filter of the list
  // it opens.
  shown[2]->sendActionsForEvent();
  auto* list = qobject_cast<SongListViewController*>(posted.data());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->catfilter, QStringLiteral("802"));
  EXPECT_EQ(list->listType, QStringLiteral("update"));

  CategoryController empty(QVariantMap{{"cat_code", "6701"}}, {});
  empty.view();
  EXPECT_TRUE(entries(&empty).isEmpty());
  EXPECT_EQ(empty.categoryView->contentSize().height(), 60);
}

TEST_F(CatalogTest, TopListAndTopicGridsLoadFromTheServer) {
  CategoryController tops(QStringLiteral("topList"));
  tops.view();
  // The entries come by request, so the test polls until the expected number is there instead of
  // checking straight after view().
  ASSERT_TRUE(waitUntil([&] { return entries(&tops).size() == 4; }, 20000));
  EXPECT_EQ(tops.categoryView->findChild<Label*>("entryName_0")->text(), QStringLiteral("热播榜"));
  CategoryController topics(QStringLiteral("topicList"));
  topics.view();
  ASSERT_TRUE(waitUntil([&] { return entries(&topics).size() == 7; }, 20000));
  const auto call = server.lastCall("wenlo.getAudioTopics");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->param("pagesize"), QStringLiteral("20"));
  EXPECT_EQ(call->param("type"), QStringLiteral("audio"));

  QPointer<ViewController> posted;
  QObject owner;
  NotificationCenter::defaultCenter().addObserver(&owner, Notifications::PSSViewController, [&](const Notification& n) {
    posted = qobject_cast<ViewController*>(n.userInfo.value("pane").value<QObject*>());
    if (posted) posted->setParent(&owner);
  });
  entries(&tops)[1]->sendActionsForEvent();
  ASSERT_TRUE(posted);
  EXPECT_EQ(qobject_cast<SongListViewController*>(posted.data())->listType, QStringLiteral("topdigg"));
  // This tap overwrites posted with the topic's pane. The top-list pane from the tap before stays
  // alive as a child of owner until the test ends.
  entries(&topics)[0]->sendActionsForEvent();
  auto* topic = qobject_cast<SongListViewController*>(posted.data());
  ASSERT_NE(topic, nullptr);
  EXPECT_EQ(topic->listType, QStringLiteral("audiolist-bytopic"));
  EXPECT_EQ(topic->topicId, QStringLiteral("201"));
}

// An empty list shows "no content"; a missing or null one an empty grid only;
// a failure before anything shows offers the retry, which asks again.
TEST_F(CatalogTest, GridAnswersAndFailures) {
  // This request is not sent. It names the top-list method, so that made-up answers can be handed
  // straight to the grid's response handler.
  XmlRpcRequest request;
  request.setMethod(QStringLiteral("wenlo.getToplist"));
  CategoryController grid(QStringLiteral("topList"));
  grid.view();
  ASSERT_TRUE(waitUntil([&] { return entries(&grid).size() == 4; }, 20000));
  // Emptied by hand after the real load; otherwise the four entries already shown could pass for
  // the result of the answers below.
  grid.catListArray.clear();
  grid.reloadCategoryView();
  grid.requestDidReceiveResponse(request, answer(R"({"retcode":0,"toplist_list":null})"));
  EXPECT_TRUE(entries(&grid).isEmpty());
  // The error page exists by now but has no parent widget, which is how these checks tell a hidden
  // page from a shown one.
  EXPECT_EQ(grid.errorPage->parentWidget(), nullptr);
  grid.requestDidReceiveResponse(request, answer(R"({"retcode":0})"));
  EXPECT_EQ(grid.errorPage->parentWidget(), nullptr);
  grid.requestDidReceiveResponse(request, answer(R"({"retcode":0,"toplist_list":[]})"));
  ASSERT_NE(grid.errorPage->parentWidget(), nullptr);
  EXPECT_EQ(grid.errorPage->errorType, ErrorPageView::NoContent);

  // Set before view() starts the request. With times = 1 only the first call is dropped, so the
  // retry further down gets a normal answer and its seven topics.
  server.setMisbehaviour("wenlo.getAudioTopics", {.delayMs = 200, .dropConnection = true, .times = 1});
  CategoryController topics(QStringLiteral("topicList"));
  topics.view();
  ASSERT_TRUE(waitUntil([&] { return topics.errorPage->parentWidget() != nullptr; }, 20000));
  EXPECT_EQ(topics.errorPage->errorType, ErrorPageView::NetError);
  EXPECT_EQ(analyticsLabels("http_request_code"), QStringList{"net_error"});
  // The retry only for a missing connection or a time-out.
  topics.requestDidFailWithError(request, NetworkError::timedOut());
  // The page follows the kind of failure: the dropped connection gave NetError, a time-out gives
  // LoadError.
  EXPECT_EQ(topics.errorPage->errorType, ErrorPageView::LoadError);
  // Goes through the error page, as its retry would, so this also proves that the page is wired to
  // its grid. Success is the seven entries together with the page detached again.
  topics.errorPage->resendRequest();
  ASSERT_TRUE(waitUntil([&] { return entries(&topics).size() == 7; }, 20000));
  EXPECT_EQ(topics.errorPage->parentWidget(), nullptr);
}

// One choice has to reach four places: the notification, the stored title, the stored number and
// the store front's button. Each is checked right after the button's action, without a wait, so
// they must be done before the action returns; just the chooser's removal may come later.
TEST_F(CatalogTest, AgeChooserStoresTheChoicePostsItAndCloses) {
  MoreStoriesViewController* f = storeFront();
  f->changeAge(f->changeAgeBtn);
  auto* chooser = qobject_cast<ChangeAgeViewController*>(f->presentedViewController());
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(chooser->view()->geometry(), QRect(0, 0, 1024, 768));
  EXPECT_EQ(chooser->showView->geometry(), QRect(300, 223, 424, 321));
  ASSERT_EQ(chooser->ageBtnArray.size(), 12);
  int selected = 0;
  // Each selected button adds 1, so the sum proves that exactly one is marked, and the next check
  // tells which.
  for (const auto& b : chooser->ageBtnArray) selected += b->isSelected();
  EXPECT_EQ(selected, 1);
  // In the two age buttons used here the index is the lower age plus one: 4 is "3~4岁" and 10 is
  // "9~10岁".
  EXPECT_TRUE(chooser->ageBtnArray[4]->isSelected());  // "3~4岁"
  EXPECT_EQ(chooser->ageBtnArray[4]->geometry(), QRect(142, 128, 141, 64));
  EXPECT_EQ(chooser->ageBtnArray[11]->titleForState(Button::Normal), QStringLiteral("全部"));

  QStringList posted;
  QObject owner;
  NotificationCenter::defaultCenter().addObserver(&owner, Notifications::changeCategoryViewAge, [&](const Notification& n) {
    posted << n.userInfo.value("age").toString();
  });
  // The chooser is deleted after closing, which would leave the plain pointer dangling; the guard
  // turns null and shows when that has happened.
  QPointer<ChangeAgeViewController> guard(chooser);
  chooser->ageBtnArray[10]->sendActionsForEvent();  // "9~10岁"
  EXPECT_EQ(posted, QStringList{QStringLiteral("9~10岁")});
  EXPECT_EQ(UserDefaults::standard().stringForKey("categoryViewAge"), QStringLiteral("9~10岁"));
  // The title is stored whole under categoryViewAge, while app_new_age takes just the lower age,
  // here "9".
  EXPECT_EQ(UserDefaults::standard().stringForKey("app_new_age"), QStringLiteral("9"));
  EXPECT_EQ(f->changeAgeBtn->titleForState(Button::Normal), QStringLiteral("9~10岁"));
  ASSERT_TRUE(waitUntil([&] { return !guard; }));
  // The whole age is kept in the label, not "9~1".
  EXPECT_EQ(analyticsLabels("cate_age_select"), QStringList{"9~10"});
}

TEST_F(CatalogTest, AgeChooserTitlesValuesAndLabels) {
  struct Case {
    const char* title;
    qint64 value;
    const char* label;
    const char* stored;
  };
  // The value is the lower age of the title, with two special cases: "胎宝宝" is -1 and "全部" is 10.
  // The event label drops the "岁", and 10 is stored as the word "all", not as a number.
  for (const Case& c : {Case{"胎宝宝", -1, "-1~0", "-1"}, Case{"0~1岁", 0, "0~1", "0"},
                        Case{"3~4岁", 3, "3~4", "3"}, Case{"9~10岁", 9, "9~10", "9"},
                        Case{"全部", 10, "all", "all"}}) {
    const QString title = QString::fromUtf8(c.title);
    EXPECT_EQ(ChangeAgeViewController::filterValueForTitle(title), c.value) << c.title;
    EXPECT_EQ(ChangeAgeViewController::eventLabelForTitle(title), QString::fromUtf8(c.label)) << c.title;
    // A round trip: the value is stored, read back as text and turned into a title, which must be
    // the one it began with. For "全部" that runs 10, "all", "全部".
    QivConfigUtil::updateLocalCacheAge(c.value);
    EXPECT_EQ(QivConfigUtil::getLocalCacheAge(), QString::fromLatin1(c.stored)) << c.title;
    EXPECT_EQ(ChangeAgeViewController::titleForFilterAge(QivConfigUtil::getLocalCacheAge()), title) << c.title;
  }
  // A title that matches no button leaves the whole set unselected; the chooser does not fall back
  // to a default.
  ChangeAgeViewController none(QStringLiteral("11~12岁"));
  none.view();
  for (const auto& b : none.ageBtnArray) EXPECT_FALSE(b->isSelected());
}

// A tap inside the panel between buttons does nothing; one on the dimmed
// area closes without storing, and records "cancel".
TEST_F(CatalogTest, AgeChooserClosesOnAnOutsideTapWithoutAChange) {
  MoreStoriesViewController* f = storeFront();
  // Read before the chooser opens, so the comparison at the end also covers a change made by
  // merely opening it.
  const QString before = UserDefaults::standard().stringForKey("app_new_age");
  f->changeAge(f->changeAgeBtn);
  QPointer<ChangeAgeViewController> chooser = qobject_cast<ChangeAgeViewController*>(f->presentedViewController());
  ASSERT_TRUE(chooser);
  chooser->tapAt(QPointF(310, 240));  // inside the panel, above the buttons
  EXPECT_EQ(f->presentedViewController(), chooser.data());
  // The panel spans x from 300 to 724. Both taps share y 240, so x alone decides: 310 is inside,
  // and 300, the left edge itself, already counts as outside.
  chooser->tapAt(QPointF(300, 240));  // on the panel's edge: outside
  ASSERT_TRUE(waitUntil([&] { return !chooser; }));
  EXPECT_EQ(f->presentedViewController(), nullptr);
  EXPECT_EQ(UserDefaults::standard().stringForKey("app_new_age"), before);
  EXPECT_EQ(analyticsLabels("cate_age_select"), QStringList{"cancel"});
}
