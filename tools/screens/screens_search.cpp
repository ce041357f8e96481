// Screens of the search tab against the stand-in server's catalogue: before a
// search with the hot keywords and the history in the middle, the results of
// a search with the panels in the left column, the suggestions while typing,
// and a search that finds nothing.
#include "RootScreen.h"
#include "ScreenRegistry.h"
#include "StandInServer.h"
#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "catalog/StoreController.h"
#include "catalog/StoreViewController.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"

namespace {

// The root screen on the search tab: a child of four, the hot keywords as the
// hub archives them, and a short history.
StoreController* searchTab(ScreenContext& ctx, const QStringList& history) {
  AppDelegate::resetShared();
  StandInServer::shared();
  Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
  // Reachability and the HTTP client have separate overrides. Both are set, so that neither the
  // app's network checks nor its requests depend on the machine's own connection.
  HttpClient::setReachableOverride(true);
  // Two months past the fourth birthday, so the age is four whatever day the clock shows, and the
  // screen does not sit on the edge between two ages.
  const QDate birthday = Clock::now().date().addYears(-4).addMonths(-2);
  UserDefaults::standard().setString(birthday.toString(QStringLiteral("yyyy-MM-dd")),
                                     QString::fromLatin1(QivConfigUtil::kKidBirthday));
  // With no history the key is removed and not set to an empty list, so the app starts as if no
  // search had been made, and entries from an earlier screen are gone as well.
  if (history.isEmpty()) UserDefaults::standard().removeObjectForKey(QStringLiteral("rec_search"));
  else UserDefaults::standard().setObject(QVariant(history), QStringLiteral("rec_search"));
  AppDelegate* app = AppDelegate::shared();
  const QVariantMap hot = StandInServer::call(QStringLiteral("qiv.getHotKeywords"), {{"keyword_type", "audio-search"}});
  app->saveHotKeywordsFrom(hot.value(QStringLiteral("keywords_age")).toMap());
  // Lets work on the global queue finish, so that the keywords are stored before the root screen
  // is built and reads them.
  Dispatch::waitForGlobal();
  RootScreen::show(ctx);
  // The tab is opened through the head bar's own click handler. The search controller is read
  // after that and can be null, which is why the screens that go on to use it test it first.
  app->headVC->searchBtnClick(app->headVC->searchBtn);
  ctx.settle(400);
  return app->headVC->searchController;
}

const QStringList kHistory{QStringLiteral("小王子"), QStringLiteral("晚安"), QStringLiteral("唐诗"),
                           QStringLiteral("龟兔赛跑")};

}  // namespace

SCREEN(search_before, "search-before", "the search tab before a search: logo, large field, hot keywords and history") {
  searchTab(ctx, kHistory);
  return nullptr;
}

SCREEN(search_results, "search-results", "a hot keyword's search: results under the bar, the panels in the left column") {
  StoreController* tab = searchTab(ctx, kHistory);
  if (!tab) return nullptr;
  tab->didSelectRowAtIndexPath(tab->topSearchTable, IndexPath::forRow(0));
  // Both tests are needed: isLoading is also false before a load has begun, and the filled list
  // shows that an answer has come in.
  StandInServer::waitFor([tab] { return !tab->storeVC->isLoading && !tab->storeVC->resultListArray.isEmpty(); });
  ctx.settle(2500);  // covers arrive, the panels have moved
  return nullptr;
}

SCREEN(search_results_more, "search-results-more", "a search of more than one page, scrolled to its load-more row") {
  StoreController* tab = searchTab(ctx, kHistory);
  if (!tab) return nullptr;
  tab->searchStr(QStringLiteral("国学"));
  StoreViewController* page = tab->storeVC;
  StandInServer::waitFor([page] { return !page->isLoading && !page->resultListArray.isEmpty(); });
  ctx.settle(1500);
  TableView* t = page->searchSongsTableView;
  // Scrolls to the end: a content height of 900 in a table of 600 gives an offset of 300. Content
  // shorter than the table would give a negative offset, which qMax holds at 0.
  t->setContentOffset(QPointF(0, qMax<qreal>(0, t->contentSize().height() - t->height())));
  // More than 10 results are taken as the sign that a further page has been added to the first, so
  // the wait ends after the load that the scroll set off.
  StandInServer::waitFor([page] { return !page->isLoading && page->resultListArray.size() > 10; });
  ctx.settle(1500);
  return nullptr;
}

SCREEN(search_suggestions, "search-suggestions", "typing in the bar: the suggestions under it") {
  StoreController* tab = searchTab(ctx, kHistory);
  if (!tab) return nullptr;
  StoreViewController* page = tab->storeVC;
  // Follows the order of a user's typing: editing begins, the page gets time to rearrange itself,
  // the bar takes over, and the text goes in last, when the bar is ready to react to it.
  page->textFieldDidBeginEditing();
  ctx.settle(800);
  page->searchBarShouldBeginEditing();
  page->searchBar->setText(QStringLiteral("兔子"));
  ctx.settle(600);
  return nullptr;
}

SCREEN(search_history_column, "search-history-column", "after searches: the history, newest first, in the left column") {
  StoreController* tab = searchTab(ctx, kHistory);
  if (!tab) return nullptr;
  // The first search is there to leave an entry in the history, so its results are not waited for.
  // With the second it comes on top of the four entries of kHistory.
  tab->searchStr(QStringLiteral("恐龙"));
  tab->searchStr(QStringLiteral("白雪公主"));
  StandInServer::waitFor([tab] { return !tab->storeVC->isLoading && !tab->storeVC->resultListArray.isEmpty(); });
  ctx.settle(2500);
  return nullptr;
}

SCREEN(search_no_content, "search-no-content", "a keyword that finds nothing: the no-content page") {
  StoreController* tab = searchTab(ctx, {});
  if (!tab) return nullptr;
  tab->searchStr(QStringLiteral("宇宙飞船大战"));
  // Waits on isLoading alone. The result list stays empty for this word, so the test for a filled
  // list used by the other screens would not be met.
  StandInServer::waitFor([tab] { return !tab->storeVC->isLoading; });
  ctx.settle(800);
  return nullptr;
}
