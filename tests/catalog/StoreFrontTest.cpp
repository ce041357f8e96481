// The store front against the stand-in server: its categories by age, the
// first opening, the pane stack with its dimming and the failures.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include "CatalogFixture.h"
#include "HostileSite.h"
#include "UserInput.h"
#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "catalog/CategoryController.h"
#include "catalog/ChangeAgeViewController.h"
#include "catalog/MoreStoriesViewController.h"
#include "catalog/SongListViewController.h"
#include "catalog/VKAdsView.h"
#include "model/AdItem.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Carousel.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "store/QivFileUtil.h"
#include "views/ErrorPageView.h"
#include "views/ShadowView.h"
#include "views/TapSeriesGuard.h"

namespace {

QStringList tileCodes(MoreStoriesViewController* f) {
  QStringList out;
  for (const QVariant& r : f->currentCatArray) out << r.toMap().value("cat_code").toString();
  return out;
}

QList<Button*> tiles(MoreStoriesViewController* f) {
  QList<Button*> out;
  for (Button* b : f->categoryView->findChildren<Button*>(QString(), Qt::FindDirectChildrenOnly))
    if (b->tag() >= MoreStoriesViewController::kTileTagBase && b->tag() < MoreStoriesViewController::kAgeButtonTag)
      out << b;
  std::sort(out.begin(), out.end(), [](Button* a, Button* b) { return a->tag() < b->tag(); });
  return out;
}

ShadowView* layer(StackedViewController* stack, int tag) {
  for (ShadowView* s : stack->view()->findChildren<ShadowView*>(QString(), Qt::FindDirectChildrenOnly))
    if (s->tag() == tag) return s;
  return nullptr;
}

// Where a subview lies among its siblings (0 the lowest).
qsizetype order(QWidget* host, QWidget* w) { return host->children().indexOf(static_cast<QObject*>(w)); }

int catListCalls(SandboxServer& server) {
  int n = 0;
  for (const SandboxCall& c : server.receivedCalls()) n += c.method == "wenlo.getCatList";
  return n;
}

}  // namespace

TEST_F(CatalogTest, CategoriesComeFromTheServerAndFollowTheChosenAge) {
  chooseAge(QStringLiteral("3~4岁"), 3);
  MoreStoriesViewController* f = storeFront();
  ASSERT_TRUE(waitUntil([&] { return !f->currentCatArray.isEmpty(); }, 20000));
  EXPECT_EQ(tileCodes(f),
            (QStringList{"6701", "6708", "6702", "6703", "6704", "6705", "6706", "6709", "6711"}));
  const QList<Button*> shown = tiles(f);
  ASSERT_EQ(shown.size(), 9);
  EXPECT_EQ(shown[1]->geometry(), QRect(0, 170, 396, 239));  // 6708, the big second tile
  EXPECT_EQ(f->changeAgeBtn->titleForState(Button::Normal), QStringLiteral("3~4岁"));
  // The hub keeps the list and writes catlist.tmp for the next start.
  EXPECT_EQ(AppDelegate::shared()->catListArray.size(), f->catListArray.size());
  EXPECT_TRUE(waitUntil([] { return QFile::exists(QivFileUtil::documentDirectory() + "/catlist.tmp"); }, 10000));
  // The area is as tall as its lowest tile needs, and the scroll view follows it.
  EXPECT_GE(f->categoryView->height(), shown.last()->geometry().bottom());
  EXPECT_EQ(f->myScrollView->contentSize().height(), f->categoryView->geometry().top() + f->categoryView->height());

  // Another age: other tiles at once, without asking the server again.
  const int calls = catListCalls(server);
  chooseAge(QStringLiteral("胎宝宝"), -1);
  f->changeCategoryViewAge(QStringLiteral("胎宝宝"));
  EXPECT_EQ(tileCodes(f), (QStringList{"6701", "6708", "6703", "6707"}));
  EXPECT_EQ(tiles(f).size(), 4);
  EXPECT_EQ(f->changeAgeBtn->titleForState(Button::Normal), QStringLiteral("胎宝宝"));
  EXPECT_EQ(catListCalls(server), calls);
  // A tile's children pass the same filter (6703's "游戏儿歌" is for 0 to 4).
  EXPECT_EQ(f->getSonCatListWithCatId(6703).size(), 1);
}

// No category suits the age: the tiles of the age before go, an empty state shows.
TEST_F(CatalogTest, AnAgeWithoutCategoriesShowsAnEmptyStateNotTheOldTiles) {
  AppDelegate::shared()->catListArray = {
      QVariantMap{{"cat_code", "1"}, {"cat_parent", "0"}, {"cat_group_age_scope", "3-5"}},
      QVariantMap{{"cat_code", "2"}, {"cat_parent", "0"}, {"cat_group_age_scope", "4+"}}};
  chooseAge(QStringLiteral("3~4岁"), 3);
  MoreStoriesViewController* f = storeFront();
  ASSERT_EQ(tiles(f).size(), 1);
  EXPECT_TRUE(!f->emptyAgeView || f->emptyAgeView->isHidden());
  chooseAge(QStringLiteral("胎宝宝"), -1);
  f->changeCategoryViewAge(QStringLiteral("胎宝宝"));
  settle(50);
  EXPECT_TRUE(tiles(f).isEmpty());
  EXPECT_TRUE(f->currentCatArray.isEmpty());
  ASSERT_TRUE(f->emptyAgeView);
  EXPECT_FALSE(f->emptyAgeView->isHidden());
  EXPECT_GE(f->categoryView->height(), f->emptyAgeView->geometry().bottom());
  chooseAge(QStringLiteral("5~6岁"), 5);
  f->changeCategoryViewAge(QStringLiteral("5~6岁"));
  EXPECT_EQ(tiles(f).size(), 2);
  EXPECT_TRUE(f->emptyAgeView->isHidden());
  // The hub's list is used as it is: no request.
  EXPECT_EQ(catListCalls(server), 0);
}

TEST_F(CatalogTest, FirstOpeningChoosesThreeOnlyWithoutAnAgeOfTheChild) {
  UserDefaults& d = UserDefaults::standard();
  MoreStoriesViewController* f = storeFront();
  EXPECT_EQ(d.stringForKey("categoryViewAge"), QStringLiteral("3~4岁"));
  EXPECT_EQ(d.stringForKey("app_new_age"), QStringLiteral("3"));
  EXPECT_EQ(f->changeAgeBtn->titleForState(Button::Normal), QStringLiteral("3~4岁"));
  delete front.data();

  // The age written from the child's birthday stays; the button shows it.
  const std::pair<const char*, const char*> cases[] = {{"5", "5~6岁"}, {"-1", "胎宝宝"}, {"10", "全部"}};
  for (const auto& [stored, title] : cases) {
    d.removeObjectForKey("categoryViewAge");
    d.setString(QString::fromLatin1(stored), "app_new_age");
    MoreStoriesViewController* again = storeFront();
    EXPECT_EQ(d.stringForKey("app_new_age"), QString::fromLatin1(stored));
    EXPECT_EQ(d.stringForKey("categoryViewAge"), QString::fromUtf8(title));
    EXPECT_EQ(again->changeAgeBtn->titleForState(Button::Normal), QString::fromUtf8(title));
    delete front.data();
  }
}

TEST_F(CatalogTest, TilesAndGridsGoOnTheStackWithDimmingThatClosesThem) {
  chooseAge(QStringLiteral("全部"), 10);
  MoreStoriesViewController* f = storeFront();
  ASSERT_TRUE(waitUntil([&] { return tiles(f).size() == 12; }, 20000));
  StackedViewController* stack = f->psstackedVC;
  QWidget* host = f->view();
  EXPECT_LT(order(host, stack->view()), order(host, f->myScrollView));

  tiles(f)[0]->sendActionsForEvent();  // 6701, the classic fairy tales
  auto* grid = qobject_cast<CategoryController*>(stack->topViewController());
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(grid->listType.isEmpty());
  EXPECT_EQ(grid->catListArray.size(), 2);
  ASSERT_NE(layer(stack, 300), nullptr);
  EXPECT_EQ(layer(stack, 300)->geometry(), QRect(0, 0, 1024, 624));
  EXPECT_GT(order(host, stack->view()), order(host, f->myScrollView));

  // A sub-category's story list goes on top, with its own dimming.
  auto* entry = grid->view()->findChild<Button*>("entry_1");
  ASSERT_NE(entry, nullptr);
  entry->sendActionsForEvent();
  auto* list = qobject_cast<SongListViewController*>(stack->topViewController());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->catfilter, QStringLiteral("67012"));
  ASSERT_NE(layer(stack, 301), nullptr);

  layer(stack, 301)->singleRecognizer->fire();
  ASSERT_TRUE(waitUntil([&] { return stack->viewControllers().size() == 1; }));
  EXPECT_EQ(layer(stack, 301), nullptr);
  layer(stack, 300)->singleRecognizer->fire();
  ASSERT_TRUE(waitUntil([&] { return stack->viewControllers().isEmpty(); }));
  // Once the last pane has slid out, the content takes touches again.
  EXPECT_TRUE(waitUntil([&] { return order(host, stack->view()) < order(host, f->myScrollView); }));
  EXPECT_EQ(layer(stack, 300), nullptr);
}

TEST_F(CatalogTest, EntryButtonsOpenTheirPanes) {
  MoreStoriesViewController* f = storeFront();
  StackedViewController* stack = f->psstackedVC;
  struct Case {
    const char* button;
    const char* listType;  // of a story list, or of a grid
    bool grid;
  };
  for (const Case& c : {Case{"latestBtn", "update", false}, Case{"topBtn", "topList", true},
                        Case{"sameAgeBtn", "sameage-play", false}, Case{"topicBtn", "topicList", true}}) {
    auto* b = f->entryStrip->findChild<Button*>(c.button);
    ASSERT_NE(b, nullptr) << c.button;
    b->sendActionsForEvent();
    ViewController* top = stack->topViewController();
    if (c.grid) {
      auto* g = qobject_cast<CategoryController*>(top);
      ASSERT_NE(g, nullptr) << c.button;
      EXPECT_EQ(g->listType, QString::fromLatin1(c.listType));
    } else {
      auto* l = qobject_cast<SongListViewController*>(top);
      ASSERT_NE(l, nullptr) << c.button;
      EXPECT_EQ(l->listType, QString::fromLatin1(c.listType));
    }
  }
  EXPECT_EQ(stack->viewControllers().size(), 4);
}

// A broken connection shows the network-error page behind the tiles; an
// HTTP error with nothing shown the load-error page; an HTTP error or a
// time-out with tiles shown shows nothing.
TEST_F(CatalogTest, CategoryFailuresFollowTheErrorMatrix) {
  server.setMisbehaviour("wenlo.getCatList", {.httpStatus = 500});
  MoreStoriesViewController* f = storeFront();
  ASSERT_TRUE(waitUntil([&] { return !analyticsLabels("http_request_errortime").isEmpty(); }, 20000));
  EXPECT_EQ(analyticsLabels("http_request_code"), QStringList{"500"});
  EXPECT_EQ(f->errorPage->parentWidget(), f->categoryView.data());
  EXPECT_EQ(f->errorPage->errorType, ErrorPageView::LoadError);
  EXPECT_TRUE(tiles(f).isEmpty());

  server.setMisbehaviour("wenlo.getCatList", {.dropConnection = true});
  f->loadCategoryList();
  ASSERT_TRUE(waitUntil([&] { return analyticsLabels("http_request_errortime").size() == 2; }, 20000));
  EXPECT_EQ(analyticsLabels("http_request_code").last(), QStringLiteral("net_error"));
  EXPECT_EQ(f->errorPage->parentWidget(), f->categoryView.data());
  EXPECT_EQ(f->errorPage->errorType, ErrorPageView::NetError);

  // A good answer takes the page away and brings the tiles; the page lies
  // behind the tiles whenever it shows again.
  server.clearMisbehaviour();
  f->loadCategoryList();
  ASSERT_TRUE(waitUntil([&] { return !tiles(f).isEmpty(); }, 20000));
  EXPECT_EQ(f->errorPage->parentWidget(), nullptr);
  server.setMisbehaviour("wenlo.getCatList", {.httpStatus = 500, .times = 1});
  f->loadCategoryList();
  ASSERT_TRUE(waitUntil([&] { return analyticsLabels("http_request_errortime").size() == 3; }, 20000));
  EXPECT_EQ(f->errorPage->parentWidget(), nullptr);
  server.setMisbehaviour("wenlo.getCatList", {.dropConnection = true});
  f->loadCategoryList();
  ASSERT_TRUE(waitUntil([&] { return f->errorPage->parentWidget() != nullptr; }, 20000));
  const QObjectList kids = f->categoryView->children();
  EXPECT_LT(kids.indexOf(f->errorPage), kids.indexOf(tiles(f).first()));
}

// The server sending the category call on to another origin is a broken
// connection to the family: the network-error page with its retry, and the
// other origin hears nothing.
TEST_F(CatalogTest, ACategoryCallRedirectedElsewhereShowsTheNetworkErrorPage) {
  HostileSite other;
  server.setMisbehaviour("wenlo.getCatList", {.httpStatus = 307, .location = other.url("/api.php").toUtf8()});
  MoreStoriesViewController* f = storeFront();
  ASSERT_TRUE(waitUntil([&] { return !analyticsLabels("http_request_errortime").isEmpty(); }, 20000));
  EXPECT_EQ(analyticsLabels("http_request_code"), QStringList{"net_error"});
  EXPECT_EQ(f->errorPage->parentWidget(), f->categoryView.data());
  EXPECT_EQ(f->errorPage->errorType, ErrorPageView::NetError);
  EXPECT_TRUE(other.requests().isEmpty());
}

// The wheel scrolls the store front down to its end and back; a sideways
// wheel over the banner carousel turns the carousel, not the page.
TEST_F(CatalogTest, TheWheelScrollsTheStoreFront) {
  MoreStoriesViewController* f = storeFront();
  ScrollView* page = f->myScrollView;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  const qreal end = page->contentSize().height() - page->height();
  ASSERT_GT(end, 0);
  UserInput::wheelNotches(page, 2);
  EXPECT_GT(page->contentOffset().y(), 0);
  // At its end (the page may have grown meanwhile: on a loaded machine the
  // categories can arrive while the wheel turns).
  for (int i = 0; i < 40; ++i) UserInput::wheelNotches(page, 1);
  EXPECT_EQ(page->contentOffset(), QPointF(0, page->contentSize().height() - page->height()));
  for (int i = 0; i < 40; ++i) UserInput::wheelNotches(page, -1);
  EXPECT_EQ(page->contentOffset(), QPointF(0, 0));
  // Over the carousel, an upright wheel still scrolls the page.
  QWidget* banner = f->adShowView;
  ASSERT_NE(banner, nullptr);
  UserInput::wheelNotches(banner, 1);
  EXPECT_GT(page->contentOffset().y(), 0);
}

// Escape closes what is on top, one thing a press: the detail popup (as a
// tap outside it), then the story list's pane and the grid's (as a tap on
// their dimming); with nothing left it does nothing.
TEST_F(CatalogTest, EscapeClosesThePopupAndThenThePanesOneByOne) {
  chooseAge(QStringLiteral("全部"), 10);
  MoreStoriesViewController* f = storeFront();
  ASSERT_TRUE(waitUntil([&] { return tiles(f).size() == 12; }, 20000));
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  StackedViewController* stack = f->psstackedVC;
  tiles(f)[0]->sendActionsForEvent();
  auto* grid = qobject_cast<CategoryController*>(stack->topViewController());
  ASSERT_NE(grid, nullptr);
  grid->view()->findChild<Button*>("entry_1")->sendActionsForEvent();
  auto* list = qobject_cast<SongListViewController*>(stack->topViewController());
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(waitUntil([&] { return !list->songListArray.isEmpty() && !list->isLoading; }, 15000));
  list->didSelectRowAtIndexPath(list->songListTable, IndexPath::forRow(0));
  QPointer<ViewController> popup = list->presentedViewController();
  ASSERT_NE(popup, nullptr);
  settle();

  auto escape = [&] {
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    settle();
  };
  escape();
  ASSERT_TRUE(waitUntil([&] { return !list->presentedViewController(); }));
  EXPECT_EQ(stack->viewControllers().size(), 2);
  escape();
  ASSERT_TRUE(waitUntil([&] { return stack->viewControllers().size() == 1; }));
  EXPECT_EQ(stack->topViewController(), grid);
  escape();
  ASSERT_TRUE(waitUntil([&] { return stack->viewControllers().isEmpty(); }));
  escape();
  EXPECT_EQ(window->rootViewController(), f);
  EXPECT_TRUE(f->view()->isVisible());
}

// Children double-tap: any number of quick taps on an entry of the store
// front, or on a top-list tile, opens the pane once and it stays (the taps
// after the first must not land on the fresh dimming layer and close it).
// A tap after a pause on the dimming still closes the top pane. Reached from
// the root screen: the head bar's store front and its own stack.
TEST_F(CatalogTest, QuickTapsOpenAPaneOnceAndItStays) {
  HeadViewController* head = rootScreen();
  ASSERT_TRUE(head && head->moreStoriesBtn);
  QTest::mouseClick(head->moreStoriesBtn, Qt::LeftButton);
  MoreStoriesViewController* f = head->moreStoriesViewController;
  ASSERT_TRUE(f && f->psstackedVC && f->view()->isVisible());
  StackedViewController* stack = f->psstackedVC;
  auto centreOf = [&](QWidget* w) { return w->mapTo(window, w->rect().center()); };
  // Taps 150 ms apart by their stamps, as a child makes them, given to the
  // window as the window system gives them. With busyMs, the loop is kept
  // busy that long after the first tap, as a loaded machine does while it
  // opens the pane: the taps made meanwhile arrive late.
  auto quickTaps = [&](const QPoint& at, int taps, int busyMs = 0) {
    const int first = QTest::lastMouseTimestamp;
    for (int i = 0; i < taps; ++i) {
      QTest::lastMouseTimestamp = first + i * 150;
      QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
      if (i == 0 && busyMs) {
        QTimer::singleShot(0, [busyMs] { QThread::msleep(busyMs); });
        QElapsedTimer late;
        late.start();
        while (late.elapsed() < busyMs + 50) QCoreApplication::processEvents();
      }
      QCoreApplication::processEvents();
    }
  };
  auto calls = [&](const QString& method) {
    int n = 0;
    for (const SandboxCall& c : server.receivedCalls()) n += c.method == method;
    return n;
  };
  auto closeTopAfterAPause = [&](qsizetype left) {
    ASSERT_TRUE(closeTopPane(stack));
    ASSERT_EQ(stack->viewControllers().size(), left);
    settle(200);  // the pane slides away
  };

  auto* latest = f->entryStrip->findChild<Button*>("latestBtn");
  ASSERT_NE(latest, nullptr);
  for (auto [taps, busyMs] : {std::pair{2, 0}, {5, 0}, {2, 700}}) {
    SCOPED_TRACE(testing::Message() << taps << " taps, busy " << busyMs << " ms");
    server.clearReceivedCalls();
    ASSERT_TRUE(waitUntil([&] { return window->childAt(centreOf(latest)) == latest; }, 5000));
    quickTaps(centreOf(latest), taps, busyMs);
    settle(200);
    ASSERT_EQ(stack->viewControllers().size(), 1);
    auto* list = qobject_cast<SongListViewController*>(stack->topViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->listType, "update");
    EXPECT_TRUE(list->view()->isVisible());
    EXPECT_EQ(list->presentedViewController(), nullptr);  // no later tap acted inside it
    EXPECT_TRUE(waitUntil([&] { return !list->songListArray.isEmpty(); }, 10000));
    EXPECT_EQ(calls("wenlo.getAudioList"), 1);
    closeTopAfterAPause(0);
  }

  // The top lists, then a double tap on their first tile.
  auto* top = f->entryStrip->findChild<Button*>("topBtn");
  ASSERT_NE(top, nullptr);
  ASSERT_TRUE(waitUntil([&] { return window->childAt(centreOf(top)) == top; }, 5000));
  tapWindowAt(centreOf(top));
  ASSERT_EQ(stack->viewControllers().size(), 1);
  auto* grid = qobject_cast<CategoryController*>(stack->topViewController());
  ASSERT_NE(grid, nullptr);
  Button* tile = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (tile = grid->view()->findChild<Button*>("entry_0")) != nullptr; }, 10000));
  ASSERT_TRUE(waitUntil([&] { return !TapSeriesGuard::isGuarding(stack->view()); }, 5000));
  ASSERT_TRUE(waitUntil([&] { return grid->isVisible(); }, 5000));  // the grid has slid into place
  server.clearReceivedCalls();
  quickTaps(centreOf(tile), 2);
  settle(200);
  ASSERT_EQ(stack->viewControllers().size(), 2);
  auto* list = qobject_cast<SongListViewController*>(stack->topViewController());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->listType, grid->catListArray.value(0).toMap().value("toplist_id").toString());
  EXPECT_EQ(calls("wenlo.getAudioList"), 1);
  closeTopAfterAPause(1);
  EXPECT_EQ(stack->topViewController(), grid);
}

// A list holds a press back for a moment (it may start a scroll) and hands it
// on when the finger lifts or the moment is over. A tap of the series that
// lands on a row of the fresh list and is held past the series' interval is
// still of the series: the row does not act.
TEST_F(CatalogTest, ATapOfTheSeriesHeldBackByTheFreshListDoesNotAct) {
  HeadViewController* head = rootScreen();
  ASSERT_TRUE(head && head->moreStoriesBtn);
  QTest::mouseClick(head->moreStoriesBtn, Qt::LeftButton);
  MoreStoriesViewController* f = head->moreStoriesViewController;
  ASSERT_TRUE(f && f->psstackedVC);
  StackedViewController* stack = f->psstackedVC;
  auto* latest = f->entryStrip->findChild<Button*>("latestBtn");
  ASSERT_NE(latest, nullptr);
  const QPoint latestAt = latest->mapTo(window, latest->rect().center());
  QWindow* screen = window->windowHandle();
  auto rowOf = [](SongListViewController* list) -> TableViewCell* {
    return list && list->songListTable ? list->songListTable->cellForRowAtIndexPath(IndexPath::forRow(0)) : nullptr;
  };
  auto pump = [](QElapsedTimer& since, int untilMs) {
    while (since.elapsed() < untilMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  };

  // Once, so that the list's page is stored and its rows show with the pane.
  ASSERT_TRUE(waitUntil([&] { return window->childAt(latestAt) == latest; }, 5000));
  QTest::mouseClick(screen, Qt::LeftButton, Qt::NoModifier, latestAt);
  auto* list = qobject_cast<SongListViewController*>(stack->topViewController());
  ASSERT_TRUE(waitUntil([&] { return rowOf(list) != nullptr; }, 10000));
  auto closeAfterAPause = [&] {
    ASSERT_TRUE(closeTopPane(stack));
    ASSERT_TRUE(stack->viewControllers().isEmpty());
    settle(200);
  };
  closeAfterAPause();
  for (auto [gapMs, holdMs] : {std::pair{150, 0}, {320, 250}}) {
    SCOPED_TRACE(testing::Message() << gapMs << " ms after, held " << holdMs << " ms");
    // The stored page's rows come from a worker: on a loaded machine they may
    // not be there when the second tap is due, and the case is tried again.
    bool tried = false;
    for (int attempt = 0; attempt < 8 && !tried; ++attempt) {
      ASSERT_TRUE(waitUntil([&] { return window->childAt(latestAt) == latest; }, 5000));
      const int first = QTest::lastMouseTimestamp;
      QElapsedTimer since;
      since.start();
      QTest::mouseClick(screen, Qt::LeftButton, Qt::NoModifier, latestAt);
      list = qobject_cast<SongListViewController*>(stack->topViewController());
      ASSERT_NE(list, nullptr);
      pump(since, gapMs);
      TableViewCell* row = rowOf(list);
      if (!row || since.elapsed() > gapMs + 30) {
        closeAfterAPause();
        if (HasFatalFailure()) return;
        continue;
      }
      tried = true;
      const QPoint rowAt = row->mapTo(window, QPoint(row->width() / 2, row->height() / 2));
      QTest::lastMouseTimestamp = first + gapMs;
      QTest::mousePress(screen, Qt::LeftButton, Qt::NoModifier, rowAt);
      pump(since, gapMs + holdMs);
      QTest::lastMouseTimestamp = first + gapMs + holdMs;
      QTest::mouseRelease(screen, Qt::LeftButton, Qt::NoModifier, rowAt);
      settle(300);
      EXPECT_EQ(list->presentedViewController(), nullptr);
      EXPECT_EQ(stack->topViewController(), list);
      closeAfterAPause();
      if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(tried) << "the stored rows never showed in time";
  }
}

// The server sends the banners' and tiles' pictures at twice the size they
// show at here: they are kept at the pixels they are shown at, in the views
// and in the loader's memory, which keeps no larger original of them.
TEST_F(CatalogTest, DownloadedBannersAndTilesAreKeptAtThePixelsTheyShowAt) {
  chooseAge(QStringLiteral("全部"), 10);
  QStringList bannerUrls;
  for (int aid : {31, 32}) {
    const QString url = server.baseUrl() + QStringLiteral("/files/covers/banner-%1.png").arg(aid);
    bannerUrls << url;
    AppDelegate::shared()->adArray << AdItem::initAdItemWithDict(QVariantMap{
        {"aid", aid}, {"title", QStringLiteral("横幅")}, {"objtype", "catlist"}, {"objid", "6701"}, {"image", url}});
  }
  MoreStoriesViewController* f = storeFront();
  auto pages = [&] {
    QList<ImageView*> out;
    for (int i = 0; i < bannerUrls.size(); ++i)
      if (auto* page = qobject_cast<VKAdsView*>(f->adShowView->itemViewAtIndex(i))) out << page->imageView;
    return out;
  };
  auto tileLoaded = [](Button* tile) {
    const qint64 shown = tile->imageForState(Button::Normal).cacheKey();
    for (const char* placeholder : {"moreStories_catBtn_placeholderImage_s", "moreStories_catBtn_placeholderImage_b"})
      if (UIImage::named(QString::fromLatin1(placeholder)).cacheKey() == shown) return false;
    return true;
  };
  ASSERT_TRUE(waitUntil(
      [&] {
        const QList<ImageView*> shown = pages();
        const QList<Button*> all = tiles(f);
        return shown.size() == bannerUrls.size() &&
               std::all_of(shown.begin(), shown.end(), [](ImageView* v) { return v->showsImageOfURL(); }) &&
               all.size() == 12 && std::all_of(all.begin(), all.end(), tileLoaded);
      },
      20000));

  auto pixelsOf = [](QWidget* view) { return (QSizeF(view->size()) * Window::pixelScaleOf(view)).toSize(); };
  auto near = [](const QSize& a, const QSize& b) {
    return qAbs(a.width() - b.width()) <= 1 && qAbs(a.height() - b.height()) <= 1;
  };
  for (ImageView* page : pages()) {
    SCOPED_TRACE(page->imageURL().toStdString());
    // Filled by its picture: exactly its pixels, neither more nor fewer.
    EXPECT_TRUE(near(page->image().size(), pixelsOf(page)))
        << page->image().width() << "x" << page->image().height();
  }
  for (Button* tile : tiles(f)) {
    SCOPED_TRACE(tile->tag());
    // Fitted in, its shape kept: as wide or as tall as the tile.
    const QSize picture = tile->imageForState(Button::Normal).size(), px = pixelsOf(tile);
    EXPECT_LE(picture.width(), px.width() + 1);
    EXPECT_LE(picture.height(), px.height() + 1);
    EXPECT_TRUE(qAbs(picture.width() - px.width()) <= 1 || qAbs(picture.height() - px.height()) <= 1)
        << picture.width() << "x" << picture.height();
  }
  for (const QString& url : bannerUrls) EXPECT_TRUE(ImageLoader::shared()->memoryImage(url).isNull());
}
