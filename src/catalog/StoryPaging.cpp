/*
 * Carries a paged story list from request to rows. A list sends each page request with a one-shot
 * delegate that passes the outcome back to it; a failure is turned into an error page or a text
 * and marks the load-more row failed. That row drives the paging: laying it out asks for the next
 * page unless it is marked failed, and then a pull-up has to ask. The row and panel state lives in
 * the caller and is reached through references, so a list must mark a failure before it reloads
 * its table.
 */
#include "catalog/StoryPaging.h"

#include "app/AppDelegate.h"
#include "app/HomeViewController.h"
#include "download/QivSongUtil.h"
#include "platform/services/Analytics.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "store/QivConfigUtil.h"
#include "views/ErrorPageView.h"
#include "views/LoadCell.h"
#include "views/SceneSongCell.h"

namespace StoryPaging {

PageCall::PageCall(QObject* owner, XmlRpcConnectionDelegate* list) : QObject(owner), owner_(owner), list_(list) {}

void PageCall::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  // The list's handler has to call finished() before it does anything that can reach drop().
  // drop() deletes the pending PageCall at once, and the deleteLater() after this line would then
  // run on an object already gone. deleteLater() itself waits until this call has returned.
  if (owner_) list_->requestDidReceiveResponse(request, response);
  deleteLater();
}

void PageCall::requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) {
  if (owner_) list_->requestDidFailWithError(request, error);
  deleteLater();
}

void PageCall::requestDidFinishWithoutAnswer(const XmlRpcRequest& request) {
  if (owner_) list_->requestDidFinishWithoutAnswer(request);
  deleteLater();
}

CurrentCall::~CurrentCall() { delete pending_.data(); }

XmlRpcConnectionDelegate* CurrentCall::start(QObject* owner, XmlRpcConnectionDelegate* list) {
  auto* call = new PageCall(owner, list);
  pending_ = call;
  // Both start() and drop() raise the number, while finished() leaves it. A token of 4 taken when
  // an answer arrives therefore still holds during decoding, but a drop (5) and a new start (6)
  // make isCurrent(4) false.
  ++serial_;
  return call;
}

void CurrentCall::drop() {
  delete pending_.data();
  pending_ = nullptr;
  ++serial_;
}

void addPullViews(TableView* table, QPointer<PullRefreshView>& header, QPointer<PullRefreshView>& footer,
                  std::function<void()> onRefresh, std::function<void()> onLoadMore) {
  header = new PullRefreshView(table, PullRefreshView::Position::Top);
  header->setObjectName(QStringLiteral("refreshHeader"));
  header->setBackgroundColor(table->backgroundColor());
  header->setDateKey(QStringLiteral("SongList"));
  header->setDateFormat(QString());
  header->setTexts(QStringLiteral("下拉刷新..."), QStringLiteral("放手开始刷新"), QStringLiteral("加载中..."));
  if (Label* status = header->statusLabel()) {
    // The status line stands level with the spinner, keeping its centre.
    if (QWidget* spinner = header->activityView())
      status->move(status->x(), spinner->y() + spinner->height() / 2 - status->height() / 2);
  }
  header->onTrigger = std::move(onRefresh);
  footer = new PullRefreshView(table, PullRefreshView::Position::Bottom);
  footer->setObjectName(QStringLiteral("refreshFooter"));
  footer->setBackgroundColor(table->backgroundColor());
  footer->setTexts(QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "));
  footer->setDateFormat(QString());
  if (QWidget* spinner = footer->activityView()) View::setFrameOf(spinner, QRectF(-30, 1, 11, 11));
  if (footer->arrowView()) footer->arrowView()->hide();
  footer->onTrigger = std::move(onLoadMore);
}

void setLoadCellFailed(LoadCell* cell) {
  if (!cell) return;
  cell->setType(kFailed);
  cell->spinner->stopAnimating();
}

void setLoadCellLoading(LoadCell* cell) {
  if (!cell) return;
  cell->setType(kLoading);
  cell->spinner->startAnimating();
}

qreal endRowHeight(qint64 storyCount, const TableView* table) {
  return table && storyCount * kRowHeight >= table->height() ? kEndRowHeight : 0;
}

TableViewCell* endRow(TableView* table, bool hasMore, QPointer<LoadCell>& loadCell,
                      const std::function<void()>& askNext) {
  if (hasMore) {
    // The state is read before the dequeue, because the table may hand back a different cell and
    // loadCell is pointed at it below. The failure is thus carried over to whichever cell now
    // shows the row.
    const bool failed = loadCell && loadCell->type() == kFailed;
    auto* cell = static_cast<LoadCell*>(table->dequeueReusableCellWithIdentifier(QStringLiteral("LoadCell")));
    if (!cell) cell = new LoadCell(QStringLiteral("LoadCell"));
    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    loadCell = cell;
    if (failed) {
      setLoadCellFailed(cell);
    } else {
      // The loading state is set before askNext(), and so is loadCell: a request that fails at
      // once marks this very cell failed, and setting the state afterwards would wipe that out.
      cell->setType(kLoading);
      cell->spinner->startAnimating();
      askNext();
    }
    return cell;
  }
  auto* end = static_cast<WarningCell*>(table->dequeueReusableCellWithIdentifier(QStringLiteral("WarningCell")));
  if (!end) end = new WarningCell(QStringLiteral("WarningCell"), QPointF(table->width() / 2, 26));
  return end;
}

// A row still loading is refused, since its request is already out. The result tells the caller
// whether the pull-up view has something to wait for.
bool retryOnPullUp(LoadCell* loadCell, bool hasMore, const std::function<void()>& askAgain) {
  if (!loadCell || loadCell->type() != kFailed || !hasMore) return false;
  askAgain();
  loadCell->setType(kLoading);
  loadCell->spinner->startAnimating();
  return true;
}

Failure failureFor(const NetworkError& error, bool ours, bool firstPage) {
  const QString codeEvent = QStringLiteral("http_request_code");
  Failure shown;
  // Picks the page or the text by firstPage, so one failure cannot fill both, and records the
  // label either way.
  auto show = [&](qint64 page, const char* text, const char* label) {
    if (firstPage) shown.errorPage = page;
    else shown.text = QString::fromUtf8(text);
    Analytics::event(codeEvent, QString::fromLatin1(label));
  };
  if (error.isHttp()) {
    // The status code is recorded even when the request was not the list's own. On a later page an
    // HTTP error brings no text; the failed load-more row is the sign of it.
    Analytics::event(codeEvent, QString::number(error.code()));
    // A server error on the first page would leave a blank list: the
    // load-error page says so, and a tap on it asks again.
    if (ours && firstPage) shown.errorPage = ErrorPageView::LoadError;
  } else if (error.domain() == NetworkError::kURLDomain && ours) {
    if (error.isNoNetwork()) show(ErrorPageView::NoNetwork, "暂无网络，请设置网络后重试", "no_network");
    else if (error.isTimedOut()) show(ErrorPageView::LoadError, "连接超时，请重试", "request_time_out");
  } else if (error.isConnection() && ours) {
    show(ErrorPageView::NetError, "网络异常，请设置网络后重试", "net_error");
  }
  Analytics::event(QStringLiteral("http_request_errortime"), QivConfigUtil::timeIntervalHalfhour());
  return shown;
}

void showTextOverlay(const QString& text, QWidget* fallback) {
  AppDelegate* app = AppDelegate::shared();
  QWidget* host = app->homeVC && app->homeVC->isViewLoaded() ? app->homeVC->view() : fallback;
  if (!host) return;
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(host, false);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setLabelText(text);
  hud->hide(true, 1.0);
}

void OpenPanel::toggle(TableView* table, const IndexPath& tappedPath) {
  if (!table) return;
  auto* tapped = qobject_cast<SceneSongCell*>(table->cellForRowAtIndexPath(tappedPath));
  if (!tapped) return;
  // The open panel goes in before the rows are compared, which serves both cases. With row 2 open,
  // a tap on row 5 closes 2, opens 5 and remembers 5; a second tap on 5 closes it and resets the
  // place to {-1, -1}.
  if (cell) cell->inMoreButtonViewAnimated(true);
  if (cell == tapped) {
    cell = nullptr;
    path = IndexPath{-1, -1};
    return;
  }
  tapped->outMoreButtonViewAnimated(true);
  cell = tapped;
  path = tappedPath;
}

void OpenPanel::toggle(TableView* table, qint64 tappedRow) { toggle(table, IndexPath::forRow(tappedRow)); }

void OpenPanel::close(bool animated) {
  if (cell) cell->inMoreButtonViewAnimated(animated);
  cell = nullptr;
  // Without this reset keepOnReuse() would bring the panel out again when the row is next laid
  // out.
  path = IndexPath{-1, -1};
}

void OpenPanel::keepOnReuse(SceneSongCell* reused, const IndexPath& reusedPath) {
  if (!reused) return;
  // The remembered row may come back in another cell object, so cell is pointed at the one now
  // showing it. The changes are not animated, as the row is only being laid out.
  if (reusedPath == path) {
    if (!reused->isMoreButtonViewOut()) reused->outMoreButtonViewAnimated(false);
    cell = reused;
  } else if (reused->isMoreButtonViewOut()) {
    reused->inMoreButtonViewAnimated(false);
  }
}

void OpenPanel::keepOnReuse(SceneSongCell* reused, qint64 reusedRow) {
  keepOnReuse(reused, IndexPath::forRow(reusedRow));
}

// Stories A, B and C, where B is a book with chapters b1 and b2, give A, B, b1, b2, C.
QList<AudioPtr> playListOf(const QList<SongPtr>& stories) {
  QList<AudioPtr> list;
  for (const SongPtr& s : stories) {
    list << s;
    if (QivSongUtil::isSongMultichapter(s))
      for (const ChapterPtr& c : s->chapterSongs) list << c;
  }
  return list;
}

}  // namespace StoryPaging
