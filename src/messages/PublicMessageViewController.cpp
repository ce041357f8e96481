/*
 * Fetches announcements page by page, lists them in a table and opens the chosen one in the
 * surrounding stack. loadView starts the first request; a decoded reply passes from
 * requestDidReceiveResponse to handleRecords, which appends the rows and advances page. While
 * hasMore is set, a load row ends the table and asks for the next page when its cell is built.
 * isLoading keeps two requests from overlapping, so each way out of a request has to clear it.
 */
#include "messages/PublicMessageViewController.h"

#include <QDateTime>
#include <QTimer>

#include "api/ApiBaseHelper.h"
#include "api/ApiQivGeneralHelper.h"
#include "catalog/StoryPaging.h"
#include "messages/PublicMessageDetailViewController.h"
#include "messages/PublicMessageTableViewCell.h"
#include "messages/PublicMessageWebViewController.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/UIColor.h"
#include "store/QivConfigUtil.h"
#include "views/LoadCell.h"
#include "views/StoshelIndicator.h"
#include "views/VKPushedView.h"
#include "web/TopAtvViewController.h"

namespace {
constexpr int kPageSize = 20;
}  // namespace

PublicMessageViewController::PublicMessageViewController(QObject* parent) : ViewController(parent) {
  setTitle(QStringLiteral("公共消息"));
}

bool PublicMessageViewController::isUrl(const QString& text) {
  if (text.isEmpty()) return false;
  static const QString kAllowed = QStringLiteral("-._~:/?#[]@!$&'()*+,;=%");
  for (QChar c : text) {
    const ushort u = c.unicode();
    // This test has to come before isLetterOrNumber, which is also true for letters outside ASCII:
    // without it a message in Chinese characters would pass as an address.
    if (u >= 128) return false;
    if (!(QChar(u).isLetterOrNumber() || kAllowed.contains(c))) return false;
  }
  return QUrl(text, QUrl::StrictMode).isValid();
}

// For example, "/act?id=3&" opens the activity page and "/act?id=3" the web page, while an empty
// message or one containing a space opens as text.
PublicMessageViewController::Opens PublicMessageViewController::opensForMessage(const QString& message) {
  if (!isUrl(message)) return Opens::Detail;
  return message.endsWith(QLatin1Char('&')) ? Opens::ActivityPage : Opens::WebPage;
}

// Null when the parent is absent or of another type; openAnnouncement then does nothing.
StackedViewController* PublicMessageViewController::stack() const {
  return qobject_cast<StackedViewController*>(parentViewController());
}

void PublicMessageViewController::loadView() {
  const int H = 709;
  auto* v = new VKPushedView(QRectF(0, 0, 820, H), QStringLiteral("公共消息"));
  v->setObjectName(QStringLiteral("publicMessagePane"));
  listTable = new TableView(QRectF(0, 50, v->width(), H - 50), v);
  listTable->setObjectName(QStringLiteral("listTable"));
  listTable->setSeparatorStyle(TableView::SeparatorStyle::None);
  listTable->setTableFooterView(new View(QRectF(0, 0, v->width(), 0)));
  listTable->setDataSource(this);
  listTable->setTableDelegate(this);
  setView(v);
  // List and page are reset before loadData, which shows its busy indicator only for an empty list
  // on page 1.
  messageListArray.clear();
  page = 1;
  errorPage = new ErrorPageView(QRectF(0, 50, 820, 574), listTable->backgroundColor());
  errorPage->setDelegate(this);
  loadData();
}

QWidget* PublicMessageViewController::viewToShowErrorPage() { return listTable; }

void PublicMessageViewController::loadData() {
  if (isLoading) return;
  isLoading = true;
  // Assumed until the reply arrives; handleRecords replaces it with a value derived from the
  // number of records.
  hasMore = true;
  // Only the first page gets an indicator over the table; later pages are announced by the load
  // row.
  if (messageListArray.isEmpty() && page == 1 && listTable) {
    ProgressHUD* hud = ProgressHUD::showHUDAddedTo(listTable, true);
    hud->setMode(ProgressHUD::Mode::CustomView);
    hud->setCustomView(new StoshelIndicator());
    hud->setBoxColor(QColor(0, 0, 0, 0));
  }
  if (errorPage) View::removeFromSuperview(errorPage);
  ApiQivGeneralHelper call(ApiBaseHelper::kRequestType, QStringLiteral("qiv.getAnnouncementList"));
  call.addParam(QString::number(page), QStringLiteral("page"));
  call.addParam(QString::number(kPageSize), QStringLiteral("pagesize"));
  // When the send returns false the flag is cleared at once, otherwise the guard at the top would
  // turn away every later call.
  if (!call.sendRequestWithXMLDelegate(this)) isLoading = false;
}

// Reloads now and again in the next turn of the event loop. By then the calling handler has
// finished, so the second pass draws the state it left, for example without the load row after an
// empty page has turned hasMore off. The QPointer covers a table destroyed in between.
void PublicMessageViewController::reloadTwice() {
  if (!listTable) return;
  listTable->reloadData();
  QPointer<TableView> t(listTable);
  QTimer::singleShot(0, this, [t] {
    if (t) t->reloadData();
  });
}

void PublicMessageViewController::requestDidReceiveResponse(const XmlRpcRequest&, const XmlRpcResponse& response) {
  reloadTwice();
  if (listTable) ProgressHUD::hideHUDForView(listTable, true);
  ApiQivGeneralHelper answer(ApiBaseHelper::kResponseType);
  answer.setResponse(response);
  // A reply that cannot be used leaves page and the rows as they are, so the next loadData asks
  // for the same page again.
  if (!answer.DeCoderResponse() || answer.checkHttpResponse() != 0 || !answer.result().isValid()) {
    isLoading = false;
    return;
  }
  const QVariant list = answer.resultMap().value(QStringLiteral("announcements"));
  // A missing or differently typed value counts as an empty list, which handleRecords treats as
  // the end of the announcements.
  const QVariantList records = list.typeId() == QMetaType::QVariantList ? list.toList() : QVariantList();
  handleRecords(records);
}

void PublicMessageViewController::handleRecords(const QVariantList& records) {
  if (listTable) ProgressHUD::hideHUDForView(listTable, true);
  if (errorPage) View::removeFromSuperview(errorPage);
  // A full page suggests another one: 20 records keep the load row, 7 remove it. With exactly 40
  // announcements the third request comes back empty and ends in one of the branches below.
  hasMore = records.size() >= kPageSize;
  if (!records.isEmpty()) {
    // Page 1 replaces the rows rather than adding to them, so loading it again cannot duplicate
    // announcements.
    if (page == 1) messageListArray.clear();
    for (const QVariant& r : records)
      if (r.typeId() == QMetaType::QVariantMap) messageListArray.append(r);
    ++page;
    if (listTable) listTable->reloadData();
  } else if (page == 1) {
    if (errorPage) errorPage->showErrorPageWithType(ErrorPageView::NoContent);
  } else if (loadCell) {
    // cellForRowAtIndexPath tests for type 10 before scheduling a request, so a load cell marked
    // this way asks for nothing more.
    loadCell->setType(10);
  }
  // Cleared last: a load row built during the reloadData above still sees isLoading set and
  // schedules nothing, while one built by the deferred reload of reloadTwice can fetch the next
  // page.
  isLoading = false;
}

void PublicMessageViewController::showNotice(const QString& text) {
  if (!listTable) return;
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(listTable, false);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setLabelText(text);
  hud->hide(true, 1.0);
}

void PublicMessageViewController::requestDidFailWithError(const XmlRpcRequest&, const NetworkError& error) {
  isLoading = false;
  if (listTable) ProgressHUD::hideHUDForView(listTable, true);
  reloadTwice();
  // An empty list shows the error page (a server error the load-error page,
  // whose tap asks again); a list with rows shows a notice.
  const StoryPaging::Failure shown = StoryPaging::failureFor(error, true, messageListArray.isEmpty());
  if (shown.errorPage && errorPage) errorPage->showErrorPageWithType(*shown.errorPage);
  if (!shown.text.isEmpty()) showNotice(shown.text);
}

qint64 PublicMessageViewController::numberOfRowsInSection(TableView*, qint64) {
  // A load row follows the announcements while more pages may come.
  return messageListArray.size() + (hasMore && !messageListArray.isEmpty() ? 1 : 0);
}

TableViewCell* PublicMessageViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& path) {
  // The load row has the index just past the data: with 20 announcements they fill rows 0 to 19
  // and it is row 20.
  if (path.row >= messageListArray.size()) {
    // The cast is unchecked, so this identifier must stay reserved for LoadCell objects.
    auto* cell = static_cast<LoadCell*>(table->dequeueReusableCellWithIdentifier(QStringLiteral("LoadCell")));
    if (!cell) cell = new LoadCell();
    loadCell = cell;
    if (cell->type() != 10) {
      cell->setType(8);
      // The row shows while more pages may come: it fetches the next one.
      QPointer<PublicMessageViewController> self(this);
      // The request waits for the next turn of the event loop, so it does not start while the
      // table is still asking for cells. Several reloads may each queue such a call, hence the
      // second test inside: the first one sets isLoading and the others then do nothing.
      if (!isLoading)
        QTimer::singleShot(0, this, [self] {
          if (self && self->hasMore && !self->isLoading) self->loadData();
        });
    }
    return cell;
  }
  static const QString kId = QStringLiteral("Custom table");
  auto* cell = static_cast<PublicMessageTableViewCell*>(table->dequeueReusableCellWithIdentifier(kId));
  if (!cell) cell = new PublicMessageTableViewCell(kId);
  const QVariantMap record = messageListArray.value(path.row).toMap();
  cell->setRecord(record.value(QStringLiteral("subject")).toString(), record.value(QStringLiteral("create_ts")).toString());
  return cell;
}

void PublicMessageViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  table->deselectRowAtIndexPath(path, true);
  // The load row has no record behind it and opens nothing.
  if (path.row >= messageListArray.size()) return;
  openAnnouncement(messageListArray.value(path.row).toMap());
}

void PublicMessageViewController::openAnnouncement(const QVariantMap& record) {
  StackedViewController* s = stack();
  // Checked before a pane is created, so that none is left without an owner.
  if (!s) return;
  const QString message = record.value(QStringLiteral("message")).toString();
  switch (opensForMessage(message)) {
    case Opens::ActivityPage:
      s->pushViewController(new TopAtvViewController(message, 0, QStringLiteral("")), nullptr, true);
      break;
    case Opens::WebPage: {
      auto* pane = new PublicMessageWebViewController(QUrl(message));
      s->pushViewController(pane, nullptr, true);
      // The pane creates its web view and back button in its loadView, not in its constructor;
      // read before the push, both pointers would still be null.
      detailWebView = pane->webView;
      backBtn = pane->backBtn;
      break;
    }
    case Opens::Detail: {
      auto* detail = new PublicMessageDetailViewController();
      // Set before the push, so that the record is already there when the pane builds its view.
      detail->dic = record;
      s->pushViewController(detail, nullptr, true);
      break;
    }
  }
}

// The count is stored as text, a form that storedCount in UserMessageViewController can parse. The
// read time is local time without a zone, so whatever compares it must use the same format and
// clock.
void PublicMessageViewController::viewWillDisappear(bool animated) {
  UserDefaults& d = UserDefaults::standard();
  d.setString(QStringLiteral("0"), QString::fromLatin1(QivConfigUtil::kNotifitionCountForPublic));
  d.setString(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
              QString::fromLatin1(QivConfigUtil::kReadTimeForPublic));
  d.synchronize();
}
