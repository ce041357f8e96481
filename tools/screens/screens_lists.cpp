// Screens of the family's own lists on the mine tab's stack, against the
// stand-in server's catalogue: favourites, recently played, a list grouped
// by name, the bought stories of the demo account, the local categories grid,
// the sort-order popover and the compact list rows. "lists-in-app" is the
// whole app with a stand-in of the mine tab's shortcut buttons, to be used
// with --show.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "RootScreen.h"
#include "ScreenRegistry.h"
#include "StandInServer.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "lists/CloudStoryListController.h"
#include "lists/MyCloudStoryViewController.h"
#include "lists/MyFavSongsViewController.h"
#include "lists/OrderByViewController.h"
#include "lists/RecentSongsViewController.h"
#include "lists/StoshelCategoryController.h"
#include "lists/StoshelListController.h"
#include "lists/StoshelSongCell.h"
#include "model/Song.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Reachability.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Popover.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"

namespace {

// screens_mine.cpp stores the same text under "app_token" for its signed-in screens, so the two
// have to change together.
const QString kDemoToken = QStringLiteral("sandbox-demo-token");

// Reads one page of the catalogue and builds a song from each entry. An answer without "audios"
// gives an empty list. Pages have to be asked for with the same size to follow on from each other:
// pages 1 and 2 of 30 make up 60 places in a row.
QList<SongPtr> catalogueStories(int page, int size = 20) {
  const QVariantMap answer = StandInServer::call(
      QStringLiteral("wenlo.getAudioList"),
      {{"listtype", "update"}, {"age", "4.2"}, {"catfilter", "all"}, {"page", QString::number(page)},
       {"pagesize", QString::number(size)}});
  QList<SongPtr> out;
  for (const QVariant& r : answer.value(QStringLiteral("audios")).toList())
    out << Song::initWithDictionary(r, answer.value(QStringLiteral("audio_domain")).toString());
  return out;
}

// Links stories into a folder a second apart, the first oldest.
void link(qint64 folder, const QList<SongPtr>& songs) {
  // Starts an hour back, so that the stamps below lie in the past: 60 stories a second apart cover
  // just one minute of that hour. A clock that is already fixed is used from where it stands.
  if (!Clock::isFixed()) Clock::setNow(QDateTime::currentDateTime().addSecs(-3600));
  for (const SongPtr& s : songs) {
    // Stored twice on purpose: once as a story without a folder, then as a member of the given
    // one.
    QivDBUtil::addSong(s);
    QivDBUtil::addSong(s, folder);
    // The step is in milliseconds. Without it, stories linked in quick succession could share a
    // time and have no clear order by age.
    Clock::advance(1000);
  }
  // Gives up the moved clock, so that the screen built afterwards doesn't run at the time of the
  // last stamp.
  Clock::reset();
}

// The app on its mine tab, signed in with the demo account's token.
AppDelegate* mineTab(ScreenContext& ctx) {
  // Comes first, because the steps below work on the new delegate.
  AppDelegate::resetShared();
  StandInServer::shared();
  // Two separate checks are overridden, the app's network status and the HTTP client's own, so the
  // result doesn't depend on the machine's network.
  Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
  HttpClient::setReachableOverride(true);
  QivConfigUtil::setSettingMoreSwitch(true);
  QivConfigUtil::setToken(kDemoToken);
  AppDelegate* app = AppDelegate::shared();
  // The preload answer is fetched and handed over here, so the delegate has it before the root
  // screen is built.
  app->handlePreloadResult(StandInServer::call(QStringLiteral("wenlo.preload"), {}));
  RootScreen::mineTab(ctx);
  ctx.settle(300);
  return app;
}

// Pushes a pane from the mine tab's root, as its shortcut buttons do.
void pushPane(ScreenContext& ctx, ViewController* pane) {
  AppDelegate* app = AppDelegate::shared();
  // The pane goes on the app's stack with the mine tab's controller as the one it is pushed from,
  // and without animation.
  app->psstackedVC->pushViewController(pane, app->bodyVC.data(), false);
  ctx.settle(1500);  // covers
}

// A stand-in of the downloaded pane's sort button on the favourites head:
// it opens the sort-order popover, whose choice the list follows.
void addSortButton(MyFavSongsViewController* pane) {
  QWidget* head = pane->myFavSongsHeadView;
  // Made a child of the head, so it is deleted along with it, and the handler's plain pointer to
  // the head is not used after that.
  auto* b = new Button(QRectF(540, 73, 95, 31), head);
  b->setObjectName(QStringLiteral("sortBtn"));
  b->setBackgroundColor(UIColor::white());
  b->setCornerRadius(15);
  b->setTitle(QStringLiteral("排序"));
  b->setTitleColor(UIColor::rgb255(240, 110, 140));
  b->setTitleFont(UIFont::boldSystemFont(15));
  // A guarded pointer, as the list could be deleted before the button is pressed. The popover then
  // starts from order 0.
  QPointer<StoshelListController> list = pane->myFavSongsListVC;
  b->addTarget(b, [head, list](Button*) {
    // The chooser gets the list's present order, to mark it, and the name of the notification that
    // carries the choice. It doesn't need to know the list.
    auto* chooser = new OrderByViewController(list ? list->listorder : 0, Notifications::onListOrderBy);
    auto* popover = new Popover(chooser, head);
    // The popover holds the chooser and the chooser is told its popover, so the link runs both
    // ways.
    chooser->setPopover(popover);
    popover->setPopoverContentSize(QSize(180, 88));
    // The anchor is narrower than the button but centred on it: 567 + 20 gives 587, and the
    // button's middle is 540 + 47.5. Changing the button's frame means changing this too.
    popover->presentPopoverFromRect(QRect(567, 73, 40, 31), head, Popover::ArrowDirection::Up, true);
  });
  b->show();
}

}  // namespace

SCREEN(lists_favourites, "lists-favourites", "the favourites pane with three favourite stories, newest first") {
  mineTab(ctx);
  // The first three of the page are linked in order, so the third has the latest time and heads a
  // list sorted newest first.
  link(-4, catalogueStories(1).mid(0, 3));
  pushPane(ctx, new MyFavSongsViewController(-4));
  return nullptr;
}

SCREEN(lists_favourites_empty, "lists-favourites-empty", "the favourites pane with no favourite") {
  mineTab(ctx);
  // Screens of one run share a home: favourites of earlier screens go first.
  QivDBUtil::removeSongList(QivDBUtil::getSongList(-4), -4);
  pushPane(ctx, new MyFavSongsViewController(-4));
  return nullptr;
}

SCREEN(lists_recent, "lists-recent", "the recently played pane: the newest 50 of 60 played stories") {
  mineTab(ctx);
  // Two pages of 30 give 60 stories. The first ten linked are the oldest, and those are the ones a
  // limit of 50 leaves out.
  QList<SongPtr> played = catalogueStories(1, 30) + catalogueStories(2, 30);
  link(-3, played);
  pushPane(ctx, new RecentSongsViewController(-3));
  return nullptr;
}

SCREEN(lists_grouped, "lists-grouped", "favourites grouped by the first letter of their names") {
  mineTab(ctx);
  link(-4, catalogueStories(1, 12));
  auto* pane = new MyFavSongsViewController(-4);
  pushPane(ctx, pane);
  // Posts what the sort popover would send, with order 1 for by name. The pane has to be open
  // already, as a notification reaches just those listening at the time.
  NotificationCenter::defaultCenter().post(Notifications::onListOrderBy, nullptr, {{QStringLiteral("order"), 1}});
  ctx.settle(1200);
  return nullptr;
}

SCREEN(lists_bought, "lists-bought", "the demo account's bought stories, page 1 (one order without a story left out)") {
  mineTab(ctx);
  auto* page = new MyCloudStoryViewController(-11);
  pushPane(ctx, page);
  CloudStoryListController* list = page->myCloudStoryListVC;
  // Polls until the list has finished loading. The null test comes first, so a missing list makes
  // the wait run out instead of crashing.
  StandInServer::waitFor([list] { return list && !list->isLoading; });
  ctx.settle(1500);
  return nullptr;
}

SCREEN(lists_bought_synced, "lists-bought-synced", "the bought stories right after the sync button: 同步成功") {
  mineTab(ctx);
  auto* page = new MyCloudStoryViewController(-11);
  pushPane(ctx, page);
  CloudStoryListController* list = page->myCloudStoryListVC;
  StandInServer::waitFor([list] { return list && !list->isLoading; });
  ctx.settle(1200);
  // Fires the button's action as a press would, once the first load is over, so the two loads
  // don't overlap.
  page->synBtn->sendActionsForEvent();
  StandInServer::waitFor([list] { return list && !list->isLoading; });
  // Kept short, unlike the other waits here, because the message shows right after the sync and
  // may be gone later.
  ctx.settle(250);
  return nullptr;
}

SCREEN(lists_categories, "lists-categories", "the local categories grid of the downloaded stories") {
  mineTab(ctx);
  // The stories are linked into folder -1 in the database alone; no files are written for them.
  link(-1, catalogueStories(1, 20));
  auto* host = new View(QRectF(0, 0, 820, 428));
  // Hands the host to the context, since it has no parent and has to outlive this function to be
  // drawn.
  ctx.keep(host);
  auto* grid = new StoshelCategoryController(host);
  QWidget* v = grid->view();
  v->setParent(host);
  // Loaded once the view sits in its host, and before the wait that lets the pictures come in.
  grid->reloadData();
  v->show();
  host->show();
  ctx.settle(1500);
  return host;
}

SCREEN(lists_sort_popover, "lists-sort-popover", "the sort-order popover over a favourites list, by name checked") {
  mineTab(ctx);
  link(-4, catalogueStories(1, 6));
  auto* pane = new MyFavSongsViewController(-4);
  pushPane(ctx, pane);
  // Order 1 marks the by-name row in the chooser. This is passed in directly, without posting a
  // change of order.
  auto* chooser = new OrderByViewController(1, Notifications::onListOrderBy);
  QWidget* head = pane->myFavSongsHeadView;
  auto* popover = new Popover(chooser, head);
  chooser->setPopover(popover);
  popover->setPopoverContentSize(QSize(180, 88));
  // Anchored to a fixed place in the head, as this pane has no sort button of its own, and shown
  // without animation.
  popover->presentPopoverFromRect(QRect(700, 70, 40, 30), head, Popover::ArrowDirection::Up, false);
  ctx.settle(600);
  return nullptr;
}

SCREEN(lists_rows, "lists-rows", "the compact personal list row for favourites, recently played and downloaded") {
  StandInServer::shared();
  const QList<SongPtr> list = catalogueStories(1, 3);
  // Just the first story counts as downloaded, and the third row shows that same story.
  link(-1, {list.at(0)});
  // Three rows of 110 make the height of 330, which matches the row positions set in the loop.
  auto* host = new View(QRectF(0, 0, 360, 3 * 110));
  host->setBackgroundColor(UIColor::white());
  ctx.keep(host);
  const qint64 types[] = {-4, -3, -1};
  for (int i = 0; i < 3; ++i) {
    auto* row = new StoshelSongCell(QStringLiteral("StoshelSongCell"), host);
    row->setGeometry(0, 110 * i, 360, 110);
    // Row 0 shows story 0 as a favourite, row 1 shows story 1 as recently played, and row 2 goes
    // back to story 0 as downloaded, the one linked above. The folder id passed with the song
    // tells the row which kind of list it stands in.
    row->setSong(list.at(i == 2 ? 0 : i), types[i]);
    row->show();
  }
  host->show();
  ctx.settle(1500);
  return host;
}

SCREEN(lists_in_app, "lists-in-app",
       "the app on its mine tab with stand-ins of the shortcut buttons (收藏, 最近播放, 已购故事); use with --show") {
  AppDelegate* app = mineTab(ctx);
  // Stand-ins of the mine tab's shortcut buttons, pushing the panes as they will.
  QWidget* rootView = app->bodyVC->view();
  const struct {
    const char* title;
    int kind;
  } shortcuts[] = {{"收藏", 0}, {"最近播放", 1}, {"已购故事", 2}};
  for (int i = 0; i < 3; ++i) {
    // The tops come out at 120, 180 and 240; with a height of 44, that leaves 16 between the
    // buttons.
    auto* b = new Button(QRectF(20, 120 + 60 * i, 160, 44), rootView);
    b->setObjectName(QStringLiteral("shortcut%1").arg(i));
    b->setBackgroundColor(UIColor::rgb255(115, 225, 230));
    b->setCornerRadius(10);
    b->setTitle(QString::fromUtf8(shortcuts[i].title));
    b->setTitleColor(UIColor::white());
    b->setTitleFont(UIFont::boldSystemFont(18));
    // Copied out for the handler, which runs long after this function and its local table are
    // gone.
    const int kind = shortcuts[i].kind;
    // Builds a new pane on each press and asks for the delegate again at that time. The casts are
    // needed because the three branches have different pointer types.
    b->addTarget(b, [kind](Button*) {
      AppDelegate* a = AppDelegate::shared();
      ViewController* pane = kind == 0   ? static_cast<ViewController*>(new MyFavSongsViewController(-4))
                             : kind == 1 ? static_cast<ViewController*>(new RecentSongsViewController(-3))
                                         : static_cast<ViewController*>(new MyCloudStoryViewController(-11));
      // The cast is null for the other two panes, so just the favourites get the sort button,
      // placed before the pane slides in.
      if (auto* fav = qobject_cast<MyFavSongsViewController*>(pane)) addSortButton(fav);
      a->psstackedVC->pushViewController(pane, a->bodyVC.data(), true);
    });
    b->show();
    // Brings the button in front of what the root view already holds.
    b->raise();
  }
  return nullptr;
}
