// The bought stories: building the list, asking for pages, the answers and
// failures, the pulls, the table and playing.
#include "lists/CloudStoryListController.h"

#include "api/ApiBizGetOrderedGoodListHelper.h"
#include "api/QivStatClick.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "catalog/SongInfoViewController.h"
#include "catalog/StoryPaging.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/View.h"
#include "player/SongViewController.h"
#include "store/QivDBUtil.h"
#include "views/LoadCell.h"
#include "views/QivViewUtil.h"
#include "views/SceneSongCell.h"
#include "views/StoshelIndicator.h"

namespace {
const QString kCloudPageName = QStringLiteral("CloudStoryListController");
}  // namespace

CloudStoryListController::CloudStoryListController(const QString& title, qint64 type, QObject* parent)
    : ViewController(parent), listtype(type) {
  // Views and the first request wait for loadView; here only the title is set, and an empty title
  // leaves the navigation item untouched.
  if (!title.isEmpty()) navigationItem().titleView = QivViewUtil::createNaviTitleView(title);
}

CloudStoryListController::~CloudStoryListController() {
  NotificationCenter::defaultCenter().removeObserver(this);
  // The pull views and the table may still exist when this object goes, so their ways back into it
  // are cut first.
  if (refreshHeader) refreshHeader->onTrigger = nullptr;
  if (refreshFooter) refreshFooter->onTrigger = nullptr;
  if (table) table->setDataSource(nullptr);
  // The error page was made without a parent, so it is deleted here. If it has already been
  // destroyed, the QPointer is null and the delete does nothing.
  delete errorPage.data();
}

// --- building ----------------------------------------------------------------------------------

void CloudStoryListController::loadView() {
  auto* v = new View(QRectF(0, 0, 820, 513));
  v->setObjectName(QStringLiteral("cloudStoryList"));
  v->setBackgroundColor(UIColor::white());
  setView(v);
  const QColor background = UIColor::rgb255(246, 254, 255);
  // Made before the first request, since the answers and failures show it and each new request
  // takes it off the view again.
  errorPage = new ErrorPageView(QRectF(0, 0, 820, 513), background);
  errorPage->setObjectName(QStringLiteral("errorPage"));
  errorPage->setDelegate(this);
  isCloudSynClicked = false;
  requestPage = 1;
  // playSong accepts only calls carrying this type: list type -11 gives -9, any other gives 0.
  songCellType = listtype == -11 ? -9 : 0;
  listorder = 0;
  goodsListArray.clear();

  table = new TableView(QRectF(0, 0, 820, 513), v);
  table->setObjectName(QStringLiteral("table"));
  table->setBackgroundColor(background);
  table->setSeparatorColor(UIColor::rgb255(217, 238, 239));
  table->setSeparatorInsetLeft(0);
  table->setTableFooterView(new View(QRectF(0, 0, 820, 0)));
  table->setDataSource(this);
  table->setTableDelegate(this);
  table->show();
  // The pull callbacks hold a guarded pointer, so one that fires after this controller is
  // destroyed does nothing.
  QPointer<CloudStoryListController> self(this);
  StoryPaging::addPullViews(
      table, refreshHeader, refreshFooter,
      [self] {
        if (self) self->dragTableDidTriggerRefresh();
      },
      [self] {
        if (self) self->dragTableDidTriggerLoadMore();
      });
  observeNotifications();
  // Comes last: the request uses the view, the error page and the paging state prepared above.
  requestOrderedGoodList();
}

void CloudStoryListController::observeNotifications() {
  auto& center = NotificationCenter::defaultCenter();
  // Dropping the old registrations first keeps a repeated call from making each notification run
  // its handler twice.
  center.removeObserver(this);
  // These two also close the open row panel through reloadTableView; the download and scene
  // notifications below redraw without closing it.
  for (NotificationName name : {Notifications::ChangeToSongPlaying, Notifications::PlayListChanged})
    center.addObserver(this, name, [this](const Notification&) { reloadTableView(); });
  center.addObserver(this, Notifications::ChangePlayViewDownloadButton, [this](const Notification&) { reloadData(); });
  center.addObserver(this, Notifications::ReloadSceneSong, [this](const Notification&) { refreshTableView(); });
  center.addObserver(this, Notifications::SceneSynButtonClick, [this](const Notification&) { synButtonClick(); });
}

void CloudStoryListController::viewWillAppear(bool) { Analytics::beginLogPageView(kCloudPageName); }
void CloudStoryListController::viewWillDisappear(bool) { Analytics::endLogPageView(kCloudPageName); }

// --- overlays ------------------------------------------------------------------------------------

void CloudStoryListController::showIndicator() {
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(view(), true);
  hud->setMode(ProgressHUD::Mode::CustomView);
  hud->setCustomView(new StoshelIndicator());
  hud->setBoxColor(UIColor::clear());
}

void CloudStoryListController::hideOverlay() { ProgressHUD::hideHUDForView(view(), true); }

void CloudStoryListController::showMessageOverTable(const QString& text, double seconds) {
  if (!table) return;
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(table, true);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setLabelText(text);
  hud->hide(true, seconds);
}

// --- asking for a page -------------------------------------------------------------------------------

void CloudStoryListController::requestOrderedGoodList() {
  // The one-request rule is kept here: a call made while a load runs is dropped, not queued. Each
  // path that ends a load must therefore clear isLoading, or no page could be asked for again.
  if (isLoading) return;
  isLoading = true;
  hasMore = true;
  // The overlay is for a first load with nothing to show; later pages have the load-more row for
  // that. Callers that want it over a filled list show it themselves.
  if (goodsListArray.isEmpty() && requestPage == 1) showIndicator();
  if (errorPage) View::removeFromSuperview(errorPage);
  ApiBizGetOrderedGoodListHelper request(ApiBaseHelper::kRequestType);
  // In these calls the value comes first and the parameter's name second.
  request.addParam(QStringLiteral("audio"), QStringLiteral("good_type"));
  request.addParam(QStringLiteral("1"), QStringLiteral("pay_status"));
  request.addParam(QString::number(requestPage), QStringLiteral("page"));
  request.addParam(QString::number(kPageSize), QStringLiteral("pagesize"));
  if (!request.sendRequestWithXMLDelegate(call_.start(this, this))) {
    // No endpoint: nothing went out, so nothing will come back.
    call_.drop();
    endLoadWithoutPage();
  }
}

void CloudStoryListController::synButtonClick() {
  // The flag outlives this call: takePage reads it to confirm the sync once stories have arrived,
  // and clears it.
  isCloudSynClicked = true;
  requestPage = 1;
  showIndicator();
  requestOrderedGoodList();
}

// --- answers -------------------------------------------------------------------------------------------

void CloudStoryListController::requestDidReceiveResponse(const XmlRpcRequest& request,
                                                         const XmlRpcResponse& response) {
  // An answer to another method is ignored before any state changes, so it cannot end this list's
  // load.
  if (request.method() != ApiBizGetOrderedGoodListHelper::methodName()) return;
  finishRefresh();
  // The footer is stopped through the main queue, and the guarded pointer covers the controller
  // being destroyed before that runs.
  Dispatch::main([self = QPointer<CloudStoryListController>(this)] {
    if (self) self->finishLoadMore();
  });
  hideOverlay();
  ApiBizGetOrderedGoodListHelper answer(ApiBaseHelper::kResponseType);
  answer.setResponse(response);
  // Whatever comes back ends the load, so that a later pull or sync can ask
  // again: a fault, a body with nothing to decode and an error code alike.
  if (response.isFault() || answer.checkHttpResponse() != 0 ||
      answer.retcode() != 0) {
    endLoadWithoutPage();
    return;
  }
  const QVariant orders = answer.resultMap().value(QStringLiteral("order_list"));
  // A missing key gives an invalid QVariant, which also fails this test, so only a real list goes
  // on; an empty list does too and is handled in takePage.
  if (orders.typeId() != QMetaType::QVariantList) {
    endLoadWithoutPage();
    return;
  }
  const QVariantList entries = orders.toList();
  // Decoding takes time on a worker, so the call's token is carried along to tell on return
  // whether this is still the current call.
  const quint64 token = call_.token();
  QPointer<CloudStoryListController> self(this);
  // The worker uses only its captured copies and a static helper; the controller itself is touched
  // back on the main queue. isLoading stays true meanwhile, so no second request starts during
  // decoding.
  Dispatch::global(
      [self, entries, token] {
        QList<PurchaseGoodsPtr> kept;
        for (const QVariant& entry : entries) {
          PurchaseGoodsPtr goods = PurchaseGoods::initWithDictionary(entry);
          // An order whose story has gone (a null id) is left out.
          if (goods && goods->song && goods->song->sid != -1) kept << goods;
        }
        if (!kept.isEmpty()) QivDBUtil::addSongsList(getSongGoodsList(kept));
        // Counted before dropping: 10 entries of which 2 lost their story give raw 10 and kept 8,
        // and the page still counts as full.
        const qint64 raw = entries.size();
        Dispatch::main([self, kept, raw, token] {
          // A page whose controller is gone or whose call is no longer current is discarded. Its
          // stories have been handed to the database by then.
          if (!self || !self->call_.isCurrent(token)) return;
          self->takePage(kept, raw);
        });
      },
      Dispatch::Priority::High);
}

// There are three outcomes: stories to show, a full page with none left, and a short page with
// none. requestPage still names the page just answered and moves on only in the first two, so the
// third leaves it as it is.
void CloudStoryListController::takePage(const QList<PurchaseGoodsPtr>& kept, qint64 rawCount) {
  call_.finished();
  hideOverlay();
  if (errorPage) View::removeFromSuperview(errorPage);
  // A full page from the server may be followed by another, whatever was
  // dropped from it.
  hasMore = rawCount >= kPageSize;
  if (!kept.isEmpty()) {
    // Page 1 replaces the list, which is how a refresh or sync starts over without blanking the
    // table while it waits; later pages are appended. The open panel is closed because its row
    // belonged to the old list.
    if (requestPage == 1) {
      goodsListArray = kept;
      panels().close(false);
    } else {
      goodsListArray << kept;
    }
    ++requestPage;
    // Cleared before the table reloads: a reload that shows the load-more
    // row asks for the next page at once.
    isLoading = false;
    reloadData();
    if (isCloudSynClicked) {
      showMessageOverTable(QStringLiteral("同步成功"), 1.0);
      isCloudSynClicked = false;
    }
  } else if (rawCount > 0 && hasMore) {
    // A full page of orders that all lost their stories: on to the next one.
    ++requestPage;
    isLoading = false;
    reloadData();
    // An empty list has no rows and so no load-more row to ask for the next page; it must be asked
    // for here. A pending sync flag is kept, so its message appears with the first page that has
    // stories.
    if (goodsListArray.isEmpty()) requestOrderedGoodList();
  } else {
    isCloudSynClicked = false;
    if (requestPage == 1) {
      // Shown before reloadData below, so that addEmptyListWarn finds the error page in place and
      // does not lay the empty picture over it.
      if (errorPage) errorPage->showErrorPageWithType(ErrorPageView::NoContent);
    } else {
      StoryPaging::setLoadCellFailed(loadCell);
    }
    isLoading = false;
    reloadData();
  }
  hideOverlay();
}

// The list and requestPage are left alone, so the stories already loaded stay and a retry asks for
// the same page.
void CloudStoryListController::endLoadWithoutPage() {
  call_.finished();
  isLoading = false;
  hideOverlay();
  // The load-more row must not spin for an answer that has come.
  if (loadCell && loadCell->type() == StoryPaging::kLoading) StoryPaging::setLoadCellFailed(loadCell);
}

// No response handler has run in this case, so both pull views are stopped here as well as the
// load.
void CloudStoryListController::requestDidFinishWithoutAnswer(const XmlRpcRequest&) {
  endLoadWithoutPage();
  finishRefresh();
  finishLoadMore();
}

void CloudStoryListController::requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) {
  call_.finished();
  hideOverlay();
  // Cleared before the table reloads in finishRefresh, so that an end row asking for a page is not
  // turned away by the guard.
  isLoading = false;
  StoryPaging::setLoadCellFailed(loadCell);
  finishRefresh();
  Dispatch::main([self = QPointer<CloudStoryListController>(this)] {
    if (self) self->finishLoadMore();
  });
  // The choice depends on the error, on whether the failed call was this list's own, and on
  // whether there are stories on screen. The result can hold an error page, a text, or neither, so
  // each is tested separately.
  const StoryPaging::Failure shown = StoryPaging::failureFor(
      error, request.method() == ApiBizGetOrderedGoodListHelper::methodName(), goodsListArray.isEmpty());
  if (shown.errorPage && errorPage) errorPage->showErrorPageWithType(*shown.errorPage);
  if (!shown.text.isEmpty()) showMessageOverTable(shown.text, 1.0);
}

// --- pulls and retries --------------------------------------------------------------------------------

void CloudStoryListController::dragTableDidTriggerRefresh() {
  // Only the page number goes back; the old stories stay visible until page 1 arrives and replaces
  // them.
  requestPage = 1;
  requestOrderedGoodList();
}

void CloudStoryListController::dragTableDidTriggerLoadMore() {
  // When the pull leads to a retry, the footer keeps running until the answer or failure stops it.
  // Otherwise no answer will come to do so, and it is stopped below.
  if (StoryPaging::retryOnPullUp(loadCell, hasMore, [this] { requestOrderedGoodList(); })) return;
  Dispatch::main([self = QPointer<CloudStoryListController>(this)] {
    if (self) self->finishLoadMore();
  });
}

void CloudStoryListController::finishRefresh() {
  // The test lets every answer call this, whether or not a pull started the load; the table is
  // reloaded either way.
  if (refreshHeader && refreshHeader->isLoading()) refreshHeader->finishLoading();
  if (table) table->reloadData();
}

void CloudStoryListController::finishLoadMore() {
  if (refreshFooter && refreshFooter->isLoading()) refreshFooter->finishLoading();
  if (table) table->reloadData();
}

QWidget* CloudStoryListController::viewToShowErrorPage() { return view(); }

// The retry starts from page 1. The overlay is shown here because requestOrderedGoodList brings it
// up only when the list is empty.
void CloudStoryListController::resendRequest() {
  requestPage = 1;
  showIndicator();
  requestOrderedGoodList();
}

// --- the table ------------------------------------------------------------------------------------------

void CloudStoryListController::reloadData() {
  // The empty picture is decided after each reload from the list, isLoading and the error page, so
  // callers must settle those three first.
  if (table) table->reloadData();
  addEmptyListWarn();
}

void CloudStoryListController::reloadTableView() {
  // The panel is closed before the rows are redrawn; plain reloadData leaves it open.
  panels().close(false);
  reloadData();
}

void CloudStoryListController::addEmptyListWarn() {
  QWidget* v = view();
  ProgressHUD::hideHUDForView(v, true);
  // Each old picture is taken off the view before deleteLater, which does not destroy it at once.
  // If it stayed attached, viewWithTag would find the same one again and the loop would not end.
  while (QWidget* old = View::viewWithTag(v, kEmptyTag)) {
    View::removeFromSuperview(old);
    old->deleteLater();
  }
  // While a load runs, or an error page says why, no picture is laid over.
  if (!goodsListArray.isEmpty() || isLoading || (errorPage && errorPage->parentWidget())) return;
  auto* empty = new EmptyView(QRectF(0, 0, 820, 513), v);
  empty->setTag(kEmptyTag);
  empty->setBackgroundColor(UIColor::white());
  empty->show();
  empty->raise();
}

QList<SongPtr> CloudStoryListController::getSongGoodsList(const QList<PurchaseGoodsPtr>& goods) {
  QList<SongPtr> out;
  // Orders without a story are skipped, so the result holds no null entries but may be shorter
  // than the input; its positions need not match table rows.
  for (const PurchaseGoodsPtr& g : goods)
    if (g && g->song) out << g->song;
  return out;
}

// Covers the pages loaded so far, not the whole set on the server.
QList<AudioPtr> CloudStoryListController::getPlayList() const {
  return StoryPaging::playListOf(getSongGoodsList(goodsListArray));
}

qint64 CloudStoryListController::numberOfRowsInSection(TableView*, qint64) {
  // One end row follows the orders: 10 orders give 11 rows, and an empty list gives none.
  return goodsListArray.isEmpty() ? 0 : goodsListArray.size() + 1;
}

qreal CloudStoryListController::heightForRowAtIndexPath(TableView* t, const IndexPath& path) {
  if (path.row < goodsListArray.size()) return StoryPaging::kRowHeight;
  return StoryPaging::endRowHeight(goodsListArray.size(), t);
}

TableViewCell* CloudStoryListController::cellForRowAtIndexPath(TableView* t, const IndexPath& path) {
  if (path.row >= goodsListArray.size())
    return StoryPaging::endRow(t, hasMore, loadCell, [this] { requestOrderedGoodList(); });
  auto* cell = static_cast<SceneSongCell*>(t->dequeueReusableCellWithIdentifier(QStringLiteral("SongCell")));
  if (!cell) {
    cell = new SceneSongCell(TableViewCell::Style::Default, -9, QStringLiteral("SongCell"));
    cell->setSelectionStyle(TableViewCell::SelectionStyle::Blue);
    cell->setDelegate(this);
    // Connected only when the cell is created, since connecting on each reuse would make one tap
    // toggle the panel several times.
    if (cell->showMoreBtn) cell->showMoreBtn->addTarget(this, [this](Button* b) { tapShowMore(b); });
  }
  // In section 0 the tag equals the row, so row 12 gives 12, and tapShowMore turns it straight
  // back into an index path.
  const int tag = int(path.section * 100 + path.row);
  if (cell->playBtn) cell->playBtn->setTag(tag);
  if (cell->showMoreBtn) cell->showMoreBtn->setTag(tag);
  cell->setPurchaseGoodsData(goodsListArray.at(path.row), view(), -9, path.row);
  // Runs on each fill because a recycled cell may have belonged to another row when the panel was
  // opened.
  panels().keepOnReuse(cell, path);
  return cell;
}

void CloudStoryListController::tapShowMore(Button* sender) {
  // The helper works on openCell_ and openPath_, so each call to panels() acts on the same open
  // row.
  if (sender) panels().toggle(table, IndexPath::forRow(sender->tag()));
}

void CloudStoryListController::scrollViewWillBeginDragging(ScrollView*) { panels().close(true); }

void CloudStoryListController::scrollViewDidScroll(ScrollView* scroll) {
  // Only scrolling by the user, including the glide after a drag, closes the panel; a scroll set
  // by code leaves it open.
  if (scroll && (scroll->isDragging() || scroll->isDecelerating())) panels().close(true);
}

void CloudStoryListController::didSelectRowAtIndexPath(TableView* t, const IndexPath& path) {
  t->deselectRowAtIndexPath(path, true);
  // The end row is selectable too but has no order behind it, so a tap there stops here.
  if (goodsListArray.isEmpty() || path.row >= goodsListArray.size()) return;
  const SongPtr story = goodsListArray.at(path.row)->song;
  if (!story) return;
  auto* popup = new SongInfoViewController(story, -9);
  popup->setModalPresentationStyle(PresentationStyle::OverFullScreen);
  popup->setModalTransitionStyle(TransitionStyle::CrossDissolve);
  popup->setDelegate(this);
  presentViewController(popup, true);
  // Kept as a guarded pointer, which becomes null once the popup is destroyed.
  songInfoPopup = popup;
  Analytics::event(QStringLiteral("audio_click"), QStringLiteral("CloudStoryList"));
  QivStatClick::eventTagObjid(QStringLiteral("click_play"), QStringLiteral("CloudStoryList"),
                              QString::number(story->sid));
}

ViewController* CloudStoryListController::getSuperViewController() {
  // The main body controller is preferred when it exists; otherwise this list stands in, so the
  // result is never null.
  AppDelegate* app = AppDelegate::shared();
  if (app->bodyVC) return app->bodyVC.data();
  return this;
}

void CloudStoryListController::playSong(const std::shared_ptr<Audio>& song, qint64 cellType) {
  // A call with another cell type than the one set in loadView is ignored.
  if (!song || cellType != songCellType) return;
  SongViewController* engine = AppDelegate::shared()->songVC;
  // The story that is already current is not loaded again, so choosing it does not restart it.
  if (!engine || engine->isCurrentPlayingSongEqualTo(song)) return;
  // The whole loaded list goes along with the chosen story, so playing can continue through the
  // others.
  engine->loadSceneAllSongs(getPlayList(), song, cellType);
}
