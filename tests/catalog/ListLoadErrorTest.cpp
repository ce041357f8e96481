// The catalogue's lists when their request fails with an HTTP error status:
// each shows its load-error page instead of a blank area, and a tap on the
// page asks again and fills the list. Reached from the root screen as a
// person does: the store front through the head bar, its entries onto the
// store front's stack, the search tab.
#include <gtest/gtest.h>

#include <QTest>
#include <functional>

#include "CatalogFixture.h"
#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "catalog/CategoryController.h"
#include "catalog/MoreStoriesViewController.h"
#include "catalog/SongListViewController.h"
#include "catalog/StoreController.h"
#include "catalog/StoreViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/Window.h"
#include "views/ErrorPageView.h"
#include "views/TapSeriesGuard.h"

namespace {

struct Opened {
  ErrorPageView* page = nullptr;
  std::function<bool()> filled;
};

struct Case {
  const char* name;
  const char* method;
  std::function<Opened()> open;
};

}  // namespace

TEST_F(CatalogTest, ListsFailingWithAnHttpErrorShowTheLoadErrorPageAndRetryOnATap) {
  // The store front asks for its categories as soon as the root screen shows.
  server.setMisbehaviour("wenlo.getCatList", {.httpStatus = 500, .times = 1});
  HeadViewController* head = rootScreen();
  ASSERT_TRUE(head);
  QTest::mouseClick(head->moreStoriesBtn, Qt::LeftButton);
  MoreStoriesViewController* front = head->moreStoriesViewController;
  ASSERT_TRUE(front && front->psstackedVC);
  StackedViewController* stack = front->psstackedVC;

  // Closes the store front's panes as a person does, a tap on the dimming
  // beside the top pane, then taps an entry.
  auto tapEntry = [&](const char* name) -> ViewController* {
    QTest::mouseClick(head->moreStoriesBtn, Qt::LeftButton);
    while (!stack->viewControllers().isEmpty())
      if (!closeTopPane(stack)) return nullptr;
    auto* b = front->entryStrip->findChild<Button*>(name);
    if (!b) return nullptr;
    // The panes closed have slid away.
    const QPoint at = b->mapTo(window, b->rect().center());
    if (!waitUntil([&] { return window->childAt(at) == b; }, 5000)) return nullptr;
    tapWindowAt(at);
    return stack->topViewController();
  };
  auto grid = [&](const char* name) -> Opened {
    auto* g = qobject_cast<CategoryController*>(tapEntry(name));
    if (!g) return {};
    return {g->errorPage, [g] { return !g->catListArray.isEmpty(); }};
  };

  const QList<Case> cases{
      {"store front categories", "wenlo.getCatList",
       [&]() -> Opened {
         return {front->errorPage, [&] { return !front->currentCatArray.isEmpty(); }};
       }},
      {"latest stories", "wenlo.getAudioList",
       [&]() -> Opened {
         auto* list = qobject_cast<SongListViewController*>(tapEntry("latestBtn"));
         if (!list) return {};
         return {list->errorPage, [list] { return !list->songListArray.isEmpty(); }};
       }},
      {"top lists", "wenlo.getToplist", [&] { return grid("topBtn"); }},
      {"search results", "wenlo.searchAudio",
       [&]() -> Opened {
         QTest::mouseClick(head->searchBtn, Qt::LeftButton);
         StoreController* search = head->searchController;
         if (!search) return {};
         search->searchStr(QStringLiteral("国学"));
         StoreViewController* results = search->storeVC;
         return {results->errorPage, [results] {
                   return !results->resultListArray.isEmpty() && results->searchSongsTableView->isVisible();
                 }};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (QLatin1String(c.method) != QLatin1String("wenlo.getCatList"))
      server.setMisbehaviour(c.method, {.httpStatus = 500, .times = 1});
    const Opened opened = c.open();
    ASSERT_TRUE(opened.page && opened.filled);
    ErrorPageView* page = opened.page;
    ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }, 15000));
    EXPECT_EQ(page->errorType, ErrorPageView::LoadError);
    EXPECT_EQ(page->window(), window);
    EXPECT_FALSE(opened.filled());
    // Taps quick on the heels of the one that opened the pane belong to it;
    // this one comes after a pause.
    ASSERT_TRUE(waitUntil([&] { return !TapSeriesGuard::isGuarding(stack->view()); }, 5000));
    // A tap on what shows of the page (the store front's lies partly below
    // the screen's edge) asks again.
    const QRect shown = QRect(page->mapTo(window, QPoint(0, 0)), page->size()).intersected(window->rect());
    ASSERT_FALSE(shown.isEmpty());
    // Once the loading overlay has faded away, the page is what lies there.
    ASSERT_TRUE(waitUntil([&] { return page->isAncestorOf(window->childAt(shown.center())); }, 5000));
    tapWindowAt(shown.center());
    EXPECT_TRUE(waitUntil([&] { return opened.filled(); }, 15000));
    EXPECT_FALSE(page->isVisible());
  }
}
