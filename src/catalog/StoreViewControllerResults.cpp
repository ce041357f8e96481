// The store search page's results: the search request, its answers and
// failures, the rows with the end row, playing and the detail popup.
#include "api/ApiWenloSearchAudioHelper.h"
#include "app/AppDelegate.h"
#include "catalog/SongInfoViewController.h"
#include "catalog/StoreViewController.h"
#include "catalog/StoryPaging.h"
#include "platform/Dispatch.h"
#include "platform/services/Analytics.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/View.h"
#include "player/SongViewController.h"
#include "api/QivStatClick.h"
#include "store/QivDBUtil.h"
#include "views/LoadCell.h"
#include "views/SceneSongCell.h"
#include "views/StoshelIndicator.h"

namespace {
constexpr qreal kResultRowHeight = 114;
constexpr qreal kResultEndRowHeight = 52;
constexpr int kRowTagBase = 121;
// Rows, popups and play lists built here are handed this kind, and playSong() drops a call that
// brings another.
constexpr qint64 kKind = -5;
}  // namespace

// --- building -------------------------------------------------------------------------------------------

void StoreViewController::buildResultsList() {
  searchSongsTableView = new TableView(QRectF(0, 44, 820, 580), view());
  searchSongsTableView->setObjectName(QStringLiteral("searchSongsTableView"));
  searchSongsTableView->setBackgroundColor(UIColor::rgb255(246, 254, 255));
  searchSongsTableView->setSeparatorColor(UIColor::rgb255(217, 238, 239));
  searchSongsTableView->setSeparatorInsetLeft(0);
  searchSongsTableView->setDataSource(this);
  searchSongsTableView->setTableDelegate(this);
  searchSongsTableView->setTableFooterView(new View(QRectF(0, 0, 820, 0)));
  // Pull-up only: loading shows in the load-more row, the footer stays blank.
  refreshFooter = new PullRefreshView(searchSongsTableView, PullRefreshView::Position::Bottom);
  refreshFooter->setObjectName(QStringLiteral("refreshFooter"));
  refreshFooter->setBackgroundColor(searchSongsTableView->backgroundColor());
  refreshFooter->setDateKey(QStringLiteral("SongList"));
  refreshFooter->setTexts(QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "));
  refreshFooter->setDateFormat(QString());
  // The spinner spans x -30 to -19, wholly left of the view's edge, so it stays out of sight while
  // it runs.
  if (QWidget* spinner = refreshFooter->activityView()) View::setFrameOf(spinner, QRectF(-30, 1, 11, 11));
  if (refreshFooter->arrowView()) refreshFooter->arrowView()->hide();
  QPointer<StoreViewController> self(this);
  refreshFooter->onTrigger = [self] {
    if (self) self->dragTableDidTriggerLoadMore();
  };
  searchSongsTableView->hide();
}

// --- the request -------------------------------------------------------------------------------------------

void StoreViewController::loadAudios() {
  view();
  // endRow() asks through this method each time it lays out a load-more row that has not failed,
  // so repeated calls during a load are normal and end here. The flag goes up before the reload
  // below for the same reason.
  if (isLoading) return;
  isLoading = true;
  // More is assumed until an answer counts its records. After a failed load this keeps the
  // load-more row in place, and retryOnPullUp() needs it to ask again.
  hasMore = true;
  // Page 1 is a new search: the old rows go first, and the end row with them, as an empty list has
  // no rows. Later pages leave the rows standing.
  if (page == 1) {
    resultListArray.clear();
    reloadTableView();
    showLoadingOverlay();
  }
  ApiWenloSearchAudioHelper request(ApiBaseHelper::kRequestType);
  request.addParam(keyword, QStringLiteral("keyword"));
  request.addParam(QStringLiteral("all"), QStringLiteral("age"));
  request.addParam(QString::number(orderBy), QStringLiteral("orderby"));
  request.addParam(QString::number(page), QStringLiteral("page"));
  request.addParam(QString::number(kPageSize), QStringLiteral("pagesize"));
  if (!request.sendRequestWithXMLDelegate(call_.start(this, this))) {
    // No endpoint: nothing went out, so nothing will come back.
    call_.drop();
    endLoadWithFailure();
  }
}

// With the delegate deleted, none of the handlers will run for this request, so isLoading is
// cleared by hand; otherwise loadAudios() would keep returning early. Page number, rows and
// overlay stay as they are.
void StoreViewController::dropPendingRequest() {
  call_.drop();
  isLoading = false;
}

void StoreViewController::showLoadingOverlay() {
  if (ProgressHUD::HUDForView(view())) return;
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(view(), true);
  hud->setMode(ProgressHUD::Mode::CustomView);
  hud->setCustomView(new StoshelIndicator());
  hud->setBoxColor(UIColor::clear());
}

void StoreViewController::hideLoadingOverlay() { ProgressHUD::hideHUDForView(view(), false); }

// --- answers -------------------------------------------------------------------------------------------

void StoreViewController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  // This comes first because the PageCall that delivered the answer is still running and deletes
  // itself afterwards. With pending_ cleared, a drop() reached from here cannot delete it midway,
  // and a new request started by the reload below keeps its own entry.
  call_.finished();
  // Every answer takes the overlay of a first page away, faults included.
  hideLoadingOverlay();
  if (request.method() != ApiWenloSearchAudioHelper::methodName()) {
    isLoading = false;
    return;
  }
  ApiWenloSearchAudioHelper answer(ApiBaseHelper::kResponseType);
  answer.setResponse(response);
  if (response.isFault() || answer.checkHttpResponse() != 0) {
    endLoadWithFailure();
    return;
  }
  Dispatch::main([self = QPointer<StoreViewController>(this)] {
    if (self) self->finishLoadMore();
  });
  if (errorPage) View::removeFromSuperview(errorPage);
  searchSongsTableView->show();
  const QVariantMap result = answer.resultMap();
  const QVariant audios = result.value(QStringLiteral("audios"));
  // A nonzero retcode or a missing list is a failure inside a well-formed answer. Stories already
  // listed stay, and page is unchanged, so a pull-up on the failed row asks for the same page.
  if (answer.retcode() != 0 || audios.typeId() != QMetaType::QVariantList) {
    // No story list: the load ends, a spinning end row stops.
    isLoading = false;
    StoryPaging::setLoadCellFailed(loadCell);
    if (resultListArray.isEmpty()) searchSongsTableView->hide();
    return;
  }
  const QVariantList records = audios.toList();
  const QString domain = result.value(QStringLiteral("audio_domain")).toString();
  // A full page means more may follow. Raw records are counted, not parsed stories, so a record
  // that yields no story does not end the list early. When the last page is exactly full, one more
  // request goes out; its 0 records turn hasMore false and the reload brings the end-of-list
  // picture.
  hasMore = records.size() >= kPageSize;
  if (records.isEmpty()) {
    reloadTableView();
    if (page == 1) {
      errorPage->showErrorPageWithType(ErrorPageView::NoContent);
      searchSongsTableView->hide();
    } else {
      StoryPaging::setLoadCellFailed(loadCell);
    }
    isLoading = false;
    return;
  }
  QList<SongPtr> stories;
  for (const QVariant& record : records)
    if (SongPtr s = Song::initWithDictionary(record, domain)) stories << s;
  resultListArray << stories;
  ++page;
  // The worker gets its own copy of the list, so later changes to resultListArray do not reach it.
  Dispatch::global([stories] { QivDBUtil::addSongsList(stories); }, Dispatch::Priority::High);
  // Cleared before the reload: a load-more row that shows asks at once.
  isLoading = false;
  searchSongsTableView->show();
  reloadTableView();
  // page was raised above, so 2 here means that page 1 has just arrived: a new search starts at
  // the top, while later pages are not scrolled.
  if (page == 2) searchSongsTableView->scrollToRowAtIndexPath(IndexPath::forRow(0), TableView::ScrollPosition::Top, false);
}

// The failure is recorded before finishLoadMore() reloads: endRow() then finds the row failed and
// keeps it so, where a row still loading would send the request again at once.
void StoreViewController::requestDidFinishWithoutAnswer(const XmlRpcRequest&) {
  call_.finished();
  endLoadWithFailure();
  finishLoadMore();
}

// With stories listed, the load-more row alone shows the failure; with none, the table gives way
// to the load-error page.
void StoreViewController::endLoadWithFailure() {
  call_.finished();
  isLoading = false;
  hideLoadingOverlay();
  StoryPaging::setLoadCellFailed(loadCell);
  if (resultListArray.isEmpty() && errorPage) {
    searchSongsTableView->hide();
    errorPage->showErrorPageWithType(ErrorPageView::LoadError);
  }
}

void StoreViewController::requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) {
  call_.finished();
  isLoading = false;
  hideLoadingOverlay();
  // The row fails first: the reloads that follow must not ask again.
  StoryPaging::setLoadCellFailed(loadCell);
  Dispatch::main([self = QPointer<StoreViewController>(this)] {
    if (self) self->finishLoadMore();
  });
  const bool ours = request.method() == ApiWenloSearchAudioHelper::methodName();
  const bool firstPage = page == 1;
  // The result holds an error page or a text, not both: a first page can get the error page, a
  // later one a short text over the rows that remain.
  const StoryPaging::Failure shown = StoryPaging::failureFor(error, ours, firstPage);
  if (firstPage && ours) searchSongsTableView->hide();
  if (shown.errorPage) errorPage->showErrorPageWithType(*shown.errorPage);
  if (!shown.text.isEmpty()) StoryPaging::showTextOverlay(shown.text, view());
}

// --- pull-up ---------------------------------------------------------------------------------------------

void StoreViewController::dragTableDidTriggerLoadMore() {
  // A true return means the page was asked for again, so the footer is left loading. Otherwise
  // nothing was asked for here and the footer has to be ended.
  if (StoryPaging::retryOnPullUp(loadCell, hasMore, [this] { loadAudios(); })) return;
  Dispatch::main([self = QPointer<StoreViewController>(this)] {
    if (self) self->finishLoadMore();
  });
}

void StoreViewController::finishLoadMore() {
  if (refreshFooter && refreshFooter->isLoading()) refreshFooter->finishLoading();
  reloadTableView();
}

void StoreViewController::reloadTableView() {
  if (searchSongsTableView) searchSongsTableView->reloadData();
}

QWidget* StoreViewController::viewToShowErrorPage() { return view(); }

void StoreViewController::resendRequest() { loadAudios(); }

// --- rows ---------------------------------------------------------------------------------------------------

qint64 StoreViewController::numberOfRowsInSection(TableView* table, qint64) {
  table->setSeparatorStyle(resultListArray.isEmpty() ? TableView::SeparatorStyle::None
                                                     : TableView::SeparatorStyle::SingleLine);
  // The extra row is the end row. An empty list has none, so endRow() cannot ask for a page while
  // nothing is listed.
  return resultListArray.isEmpty() ? 0 : resultListArray.size() + 1;
}

// The end row gets height only when the stories fill the table. At the built height of 580, 5
// stories take 570 and leave it at 0, while 6 take 684 and give it 52.
qreal StoreViewController::heightForRowAtIndexPath(TableView* table, const IndexPath& path) {
  if (path.row < resultListArray.size()) return kResultRowHeight;
  return resultListArray.size() * kResultRowHeight >= table->height() ? kResultEndRowHeight : 0;
}

TableViewCell* StoreViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& path) {
  const qint64 row = path.row;
  if (row >= resultListArray.size())
    return StoryPaging::endRow(table, hasMore, loadCell, [this] { loadAudios(); });
  auto* cell = static_cast<SceneSongCell*>(table->dequeueReusableCellWithIdentifier(QStringLiteral("SongCell")));
  if (!cell) {
    // The tap target is added only when a cell is made. It carries no row: tapShowMore() reads the
    // row from the button's tag, which is renewed below on each reuse.
    cell = new SceneSongCell(TableViewCell::Style::Default, kKind, QStringLiteral("SongCell"));
    cell->playBtn->setSelected(false);
    cell->showMoreBtn->addTarget(this, [this](Button* b) { tapShowMore(b); });
  }
  cell->setSelectionStyle(TableViewCell::SelectionStyle::Blue);
  cell->setDelegate(this);
  cell->playBtn->setTag(int(row));
  cell->showMoreBtn->setTag(int(row));
  cell->setTag(int(row) + kRowTagBase);
  cell->setSongData(resultListArray.at(row), view(), kKind, row);
  // A reused row carries the panel of the row it showed before.
  StoryPaging::OpenPanel{showMoreViewCell, openPanelPath_}.keepOnReuse(cell, row);
  return cell;
}

void StoreViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  table->deselectRowAtIndexPath(path, true);
  if (path.row >= resultListArray.size()) return;
  const SongPtr story = resultListArray.at(path.row);
  auto* popup = new SongInfoViewController(story, kKind);
  popup->setModalPresentationStyle(PresentationStyle::OverFullScreen);
  popup->setModalTransitionStyle(TransitionStyle::CrossDissolve);
  presentViewController(popup, true);
  popup->setDelegate(this);
  songInfoPopup = popup;
  Analytics::event(QStringLiteral("audio_click"), QStringLiteral("search"));
  QivStatClick::eventTagObjid(QStringLiteral("click_play"), QStringLiteral("search"), QString::number(story->sid));
}

// --- playing ---------------------------------------------------------------------------------------------------

void StoreViewController::playSong(const std::shared_ptr<Audio>& song, qint64 cellType) {
  if (cellType != kKind || !song) return;
  SongViewController* engine = AppDelegate::shared()->songVC;
  // A song that is already current is left alone. Otherwise the engine gets a new list of the
  // results loaded so far, chapters included, together with the chosen song.
  if (!engine || engine->isCurrentPlayingSongEqualTo(song)) return;
  engine->loadSceneAllSongs(StoryPaging::playListOf(resultListArray), song, kKind);
}

// --- action panels ---------------------------------------------------------------------------------------------

void StoreViewController::tapShowMore(Button* sender) {
  // OpenPanel holds references to the two members, so the temporary built here changes the
  // controller's own state.
  if (sender) StoryPaging::OpenPanel{showMoreViewCell, openPanelPath_}.toggle(searchSongsTableView, sender->tag());
}

void StoreViewController::closeOpenPanel(bool animated) { StoryPaging::OpenPanel{showMoreViewCell, openPanelPath_}.close(animated); }

void StoreViewController::scrollViewWillBeginDragging(ScrollView*) { closeOpenPanel(true); }

void StoreViewController::scrollViewDidScroll(ScrollView* scroll) {
  // Scrolls made by the code, such as the jump to the top after page 1, are neither dragging nor
  // decelerating and leave the panel out. Further calls during one scroll do nothing more, as the
  // first close empties the remembered cell and place.
  if (scroll && (scroll->isDragging() || scroll->isDecelerating())) closeOpenPanel(true);
}
