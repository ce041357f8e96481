// Screens of the story list pane and the shared story row against the
// stand-in server's catalogue: the latest, same-age and category lists on the
// store front's stack, the row of each list kind with its action panel out,
// and the pane's error pages.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "SandboxServer.h"
#include "RootScreen.h"
#include "ScreenRegistry.h"
#include "StandInServer.h"
#include "app/AppDelegate.h"
#include "catalog/MoreStoriesViewController.h"
#include "catalog/SongListViewController.h"
#include "model/PurchaseGoods.h"
#include "model/Song.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"
#include "views/SceneSongCell.h"

namespace {

// Opens a list the way a user does: the button is looked up by object name in the entry strip and
// its action is fired. If the name is not found nothing is pushed, and the caller gets whatever
// topListPane finds, so callers that use the result test it for null.
SongListViewController* openWithButton(ScreenContext& ctx, const char* button) {
  MoreStoriesViewController* front = RootScreen::storeFront(ctx);
  if (Button* b = front->entryStrip->findChild<Button*>(QString::fromLatin1(button))) b->sendActionsForEvent();
  return RootScreen::topListPane(ctx, front);
}

// Pushes a ready-made pane straight onto the store front's stack, for lists that are not reached
// through an entry button.
SongListViewController* openPane(ScreenContext& ctx, SongListViewController* pane) {
  MoreStoriesViewController* front = RootScreen::storeFront(ctx);
  front->PSSViewController(pane);
  return RootScreen::topListPane(ctx, front);
}

// Stories of the catalogue as a list gets them.
QList<SongPtr> stories(const QString& listType, int page) {
  // The parameters travel as strings, page number included. An answer without "audios" gives an
  // empty list, not an error.
  const QVariantMap answer = StandInServer::call(
      QStringLiteral("wenlo.getAudioList"),
      {{"listtype", listType}, {"age", "4.2"}, {"catfilter", "all"}, {"page", QString::number(page)}, {"pagesize", "20"}});
  QList<SongPtr> out;
  for (const QVariant& r : answer.value(QStringLiteral("audios")).toList())
    out << Song::initWithDictionary(r, answer.value(QStringLiteral("audio_domain")).toString());
  return out;
}

// The next list call fails once: the connection drops, or the answer cannot be read.
void failNextListCall(bool dropConnection) {
  // Without a server nothing is armed and the next call runs as usual.
  SandboxServer* s = StandInServer::shared();
  if (!s) return;
  Misbehaviour how;
  // Exactly one of the two faults is set: true drops the connection, false sends a body that
  // cannot be read.
  how.dropConnection = dropConnection;
  how.brokenBody = !dropConnection;
  // One failure only, tied to this method name, so other calls and a second list call get normal
  // answers. It has to be armed after the store front is up and right before the pane is pushed.
  how.times = 1;
  s->setMisbehaviour(QStringLiteral("wenlo.getAudioList"), how);
}

// Returns the first match, or the first story of the list when none matches, so a caller may get a
// story of the other kind. For an empty list the result is a null pointer.
SongPtr firstWhere(const QList<SongPtr>& list, const std::function<bool(const SongPtr&)>& pred) {
  for (const SongPtr& s : list)
    if (pred(s)) return s;
  return list.value(0);
}

// Two rows of one kind on the pane's background, titled: a book, and a
// single story with its action panel out.
QWidget* rowsOfKind(ScreenContext& ctx, qint64 kind, const QString& title) {
  StandInServer::shared();
  // The status is fixed so that the rows do not depend on the network of the machine that draws
  // them.
  Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
  QivConfigUtil::setSettingMoreSwitch(true);
  const QList<SongPtr> list = stories(QStringLiteral("update"), 1);
  // The pair covers both shapes of a row. The same two stories serve for each kind, so the
  // pictures of different kinds can be compared side by side.
  const SongPtr book = firstWhere(list, [](const SongPtr& s) { return s->isMultichapter; });
  const SongPtr single = firstWhere(list, [](const SongPtr& s) { return !s->isMultichapter; });
  // What the user's lists would have stored: a favourite, a saved position,
  // a downloaded story.
  QivDBUtil::addSong(book, -4);
  QivDBUtil::savePlayProgressForSong(book->sid, 2, 0.3f);
  QivDBUtil::addSong(single, -1);
  // A three-byte file is put at the path where the story's audio belongs, so that the story has a
  // file on disk as well as its database entry. The folder is created first, because opening a
  // file for writing does not create missing folders.
  QFile f(QivFileUtil::filePathAtSong(single->songId));
  QDir().mkpath(QFileInfo(f.fileName()).path());
  if (f.open(QIODevice::WriteOnly)) f.write("ID3");
  f.close();

  // The height is a caption of 36 plus two rows of 114, 264 in all. The rows start at 36 and 150,
  // and the second ends exactly at the lower edge; a change of the row height has to be made here
  // and in setGeometry.
  auto* host = new View(QRectF(0, 0, 820, 36 + 2 * 114));
  host->setBackgroundColor(UIColor::rgb255(246, 254, 255));
  ctx.keep(host);
  auto* caption = new Label(QRectF(20, 0, 780, 36), host);
  caption->setFont(UIFont::boldSystemFont(15));
  caption->setTextColor(UIColor::grey(0.4));
  caption->setText(title);
  for (int i = 0; i < 2; ++i) {
    auto* row = new SceneSongCell(TableViewCell::Style::Default, kind, QStringLiteral("SongCell"), host);
    row->setGeometry(0, 36 + 114 * i, 820, 114);
    // Bought stories reach the row wrapped in a purchase record with buyer and payment time,
    // through a setter of their own. The other kinds pass the story itself.
    if (kind == -9) {
      auto goods = std::make_shared<PurchaseGoods>();
      goods->song = i == 0 ? book : single;
      goods->buyerId = QStringLiteral("80017");
      goods->lastPayTime = QStringLiteral("2026-11-30 20:15:00");
      row->setPurchaseGoodsData(goods, nullptr, kind, i);
    } else {
      row->setSongData(i == 0 ? book : single, nullptr, kind, i);
    }
    // The lower row's panel is opened without animation, so it is at its end position however long
    // the wait below is.
    if (i == 1) row->outMoreButtonViewAnimated(false);
    row->show();
  }
  host->show();
  ctx.settle(1500);  // covers
  return host;
}

}  // namespace

SCREEN(story_list_latest, "story-list-latest", "the latest stories, opened by the store front's entry button") {
  openWithButton(ctx, "latestBtn");
  return nullptr;
}

SCREEN(story_list_sameage, "story-list-sameage", "what children of the same age listen to (entry button)") {
  openWithButton(ctx, "sameAgeBtn");
  return nullptr;
}

SCREEN(story_list_category, "story-list-category", "a sub-category list (童话故事) with the store front's age range") {
  // The category goes in as a map with the keys of the server's category records; the name is
  // given here because no tile was tapped to supply it.
  openPane(ctx, SongListViewController::initWithCategory(
                    {{"cat_code", "6701"}, {"cat_name", QStringLiteral("童话故事")}}));
  return nullptr;
}

SCREEN(story_list_scrolled_end, "story-list-end", "the latest list scrolled to its end row") {
  SongListViewController* pane = openWithButton(ctx, "latestBtn");
  if (!pane) return nullptr;
  // Each round jumps to the current end, waits until the pane is no longer loading and lets the
  // table lay out again. The content height is read anew every time, as it grows when a page is
  // added.
  for (int i = 0; i < 3; ++i) {
    TableView* t = pane->songListTable;
    // A list shorter than its table would give a negative offset: 300 of content in a height of
    // 700 makes -400, which qMax turns into 0.
    t->setContentOffset(QPointF(0, qMax<qreal>(0, t->contentSize().height() - t->height())));
    StandInServer::waitFor([pane] { return !pane->isLoading; });
    ctx.settle(600);
  }
  // The last round may have added rows, which moves the end further down, so one more jump is
  // needed.
  TableView* t = pane->songListTable;
  t->setContentOffset(QPointF(0, qMax<qreal>(0, t->contentSize().height() - t->height())));
  ctx.settle(1500);
  return nullptr;
}

SCREEN(story_list_popup, "story-list-popup", "a row of the latest list tapped: the detail popup over the pane") {
  SongListViewController* pane = openWithButton(ctx, "latestBtn");
  if (!pane) return nullptr;
  // Rows count from 0, so this taps the second story. The selection handler is called directly
  // instead of sending a mouse event.
  pane->didSelectRowAtIndexPath(pane->songListTable, IndexPath::forRow(1));
  ctx.settle(2500);
  return nullptr;
}

SCREEN(story_list_error_no_network, "story-list-error-no-network", "the list pane offline: the retry page") {
  // The store front is opened while the network still counts as reachable, so only the pane's own
  // call meets the failure.
  MoreStoriesViewController* front = RootScreen::storeFront(ctx);
  // Offline: the call fails as the system reports no network.
  HttpClient::setReachableOverride(false);
  // The dropped connection makes the call fail; the override above is what sets this case apart
  // from the network-error screen, which drops the connection without it.
  failNextListCall(true);
  front->PSSViewController(SongListViewController::initWithListType(QStringLiteral("update")));
  RootScreen::topListPane(ctx, front);
  // The override is static and would reach into later screens. It is lifted only after topListPane
  // has run, so that the failing call still sees the network as gone.
  HttpClient::setReachableOverride(true);
  return nullptr;
}

SCREEN(story_list_error_no_content, "story-list-error-no-content", "a category without stories: the no-content page") {
  // The category code is one for which the server has no stories, so the call succeeds with an
  // empty list and the pane shows its page for that instead of an error.
  openPane(ctx, new SongListViewController(QStringLiteral("99999"), QStringLiteral("海洋探险")));
  return nullptr;
}

SCREEN(story_list_error_load, "story-list-error-load", "an answer that cannot be read: the load-error page") {
  MoreStoriesViewController* front = RootScreen::storeFront(ctx);
  // Armed between opening the front and pushing the pane: earlier, a list call of the front could
  // use up the single failure.
  failNextListCall(false);
  front->PSSViewController(SongListViewController::initWithListType(QStringLiteral("sameage-play")));
  RootScreen::topListPane(ctx, front);
  return nullptr;
}

SCREEN(story_list_error_network, "story-list-error-network", "a dropped connection: the network-error page") {
  MoreStoriesViewController* front = RootScreen::storeFront(ctx);
  // Reachability is left alone here, so the pane sees a failed call on a working network.
  failNextListCall(true);
  front->PSSViewController(SongListViewController::initWithListType(QStringLiteral("topdigg"), QStringLiteral("点赞榜")));
  RootScreen::topListPane(ctx, front);
  return nullptr;
}

// The number given to rowsOfKind is the list kind handed on to the cell, and the caption repeats
// it so that a picture can be matched to the code.
SCREEN(story_row_downloaded, "story-row-downloaded", "rows of the downloaded list (-1), the lower with its panel out") {
  return rowsOfKind(ctx, -1, QStringLiteral("-1 已下载"));
}
SCREEN(story_row_recent, "story-row-recent", "rows of the recently played list (-2), the lower with its panel out") {
  return rowsOfKind(ctx, -2, QStringLiteral("-2 最近播放"));
}
SCREEN(story_row_favourites, "story-row-favourites", "rows of the favourites (-3), the lower with its panel out") {
  return rowsOfKind(ctx, -3, QStringLiteral("-3 我的收藏"));
}
SCREEN(story_row_scene, "story-row-scene", "rows of a scene or catalogue list (-4), the lower with its panel out") {
  return rowsOfKind(ctx, -4, QStringLiteral("-4 场景与故事列表"));
}
SCREEN(story_row_search, "story-row-search", "rows of the store search (-5), the lower with its panel out") {
  return rowsOfKind(ctx, -5, QStringLiteral("-5 搜索结果"));
}
// The one kind that takes the purchase-record branch in rowsOfKind.
SCREEN(story_row_bought, "story-row-bought", "rows of bought stories (-9), the lower with its panel out") {
  return rowsOfKind(ctx, -9, QStringLiteral("-9 已购故事"));
}
SCREEN(story_row_sameage, "story-row-sameage", "rows of the same-age list (-10), the lower with its panel out") {
  return rowsOfKind(ctx, -10, QStringLiteral("-10 同龄在听"));
}
