/*
 * Runs the paging of a list: one request at a time, the pull views, the last row and the report of
 * a failure. newCall() hands out a delegate that passes the answer to the list and then deletes
 * itself; drop() deletes it early, so the answer has nowhere to go. The serial number covers the
 * time after that, when an answer has arrived but is still being decoded. The remaining functions
 * are static and work on the table, row or page passed in.
 */
#include "views/ListPaging.h"

#include "platform/services/Analytics.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "store/QivConfigUtil.h"
#include "views/ErrorPageView.h"
#include "views/LoadCell.h"

namespace {

// One page request's delegate: it lives for its call only.
class PageCall : public QObject, public XmlRpcConnectionDelegate {
 public:
  // As a child of owner the call dies with it at the latest. The list is held by a plain pointer,
  // so it must live as long as the ListPaging that made the call.
  PageCall(QObject* owner, XmlRpcConnectionDelegate* list) : QObject(owner), owner_(owner), list_(list) {}
  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override {
    if (owner_) list_->requestDidReceiveResponse(request, response);
    // Deletion waits for the event loop, because the connection may still be using this delegate
    // when the callback returns.
    deleteLater();
  }
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override {
    if (owner_) list_->requestDidFailWithError(request, error);
    deleteLater();
  }
  void requestDidFinishWithoutAnswer(const XmlRpcRequest& request) override {
    if (owner_) list_->requestDidFinishWithoutAnswer(request);
    deleteLater();
  }

 private:
  QPointer<QObject> owner_;
  XmlRpcConnectionDelegate* list_;
};

}  // namespace

// pending_ is null once the call has deleted itself or finished() has run, and deleting null does
// nothing.
ListPaging::~ListPaging() { delete pending_.data(); }

XmlRpcConnectionDelegate* ListPaging::newCall(XmlRpcConnectionDelegate* list) {
  auto* call = new PageCall(this, list);
  pending_ = call;
  // Tokens taken earlier go stale here: with token 4 out, drop() makes the serial 5 and the next
  // newCall() makes it 6, so isCurrent(4) is false. finished() leaves the serial alone, so an
  // answer still being decoded stays current.
  ++serial_;
  return call;
}

void ListPaging::drop() {
  delete pending_.data();
  pending_ = nullptr;
  ++serial_;
}

void ListPaging::addPullViews(TableView* table, QPointer<PullRefreshView>& header, QPointer<PullRefreshView>& footer,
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
  // From x -30 and 11 wide, the spinner ends at -19, left of the footer's edge.
  if (QWidget* spinner = footer->activityView()) View::setFrameOf(spinner, QRectF(-30, 1, 11, 11));
  if (footer->arrowView()) footer->arrowView()->hide();
  footer->onTrigger = std::move(onLoadMore);
}

TableViewCell* ListPaging::lastRow(TableView* table, bool hasMore, QPointer<LoadCell>& loadCell,
                                   const std::function<void()>& askNext) {
  if (hasMore) {
    // Read before loadCell is pointed at the dequeued cell below, which may be a new one of type
    // 0. Type 10 is the failed text; without this the failed row would ask again each time it is
    // built.
    const bool failed = loadCell && loadCell->type() == 10;
    auto* cell = static_cast<LoadCell*>(table->dequeueReusableCellWithIdentifier(QStringLiteral("LoadCell")));
    if (!cell) cell = new LoadCell(QStringLiteral("LoadCell"));
    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    loadCell = cell;
    if (failed) {
      setLoadCellFailed(cell);
    } else {
      cell->setType(8);
      cell->spinner->startAnimating();
      // Building the row is what starts the next page, so askNext may run again whenever the table
      // rebuilds the row and has to cope with a request already out.
      askNext();
    }
    return cell;
  }
  auto* end = static_cast<WarningCell*>(table->dequeueReusableCellWithIdentifier(QStringLiteral("WarningCell")));
  if (!end) end = new WarningCell(QStringLiteral("WarningCell"), QPointF(table->width() / 2, 26));
  return end;
}

void ListPaging::setLoadCellFailed(LoadCell* cell) {
  if (!cell) return;
  cell->setType(10);
  cell->spinner->stopAnimating();
}

void ListPaging::reportFailure(const NetworkError& error, bool ours, bool empty, ErrorPageView* errorPage,
                               const std::function<void(const QString&)>& showMessage) {
  const QString codeEvent = QStringLiteral("http_request_code");
  auto page = [errorPage](qint64 type) {
    if (errorPage) errorPage->showErrorPageWithType(type);
  };
  // An HTTP error is only counted, with its code as the label; it shows neither page nor message,
  // even over an empty list. The other two branches need ours to be true, and a URL error that is
  // neither a missing network nor a timeout shows nothing.
  if (error.isHttp()) {
    Analytics::event(codeEvent, QString::number(error.code()));
  } else if (error.domain() == NetworkError::kURLDomain && ours) {
    if (error.isNoNetwork()) {
      if (empty) page(ErrorPageView::NoNetwork);
      else showMessage(QStringLiteral("暂无网络，请设置网络后重试"));
      Analytics::event(codeEvent, QStringLiteral("no_network"));
    } else if (error.isTimedOut()) {
      if (empty) page(ErrorPageView::LoadError);
      else showMessage(QStringLiteral("连接超时，请重试"));
      Analytics::event(codeEvent, QStringLiteral("request_time_out"));
    }
  } else if (error.isConnection() && ours) {
    if (empty) page(ErrorPageView::NetError);
    else showMessage(QStringLiteral("网络异常，请设置网络后重试"));
    Analytics::event(codeEvent, QStringLiteral("net_error"));
  }
  // Sent for each failure, including those the branches above pass over.
  Analytics::event(QStringLiteral("http_request_errortime"), QivConfigUtil::timeIntervalHalfhour());
}
