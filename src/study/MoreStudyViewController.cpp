/*
 * Fills two ranked tables of family rooms, each described by a Tab with its own rows, page number
 * and load flags, while one controller is data source and delegate for both. A request leaves
 * through send; its answer reaches requestDidReceiveResponse, which finds the tab, filters the
 * rooms on a background queue and passes them to applyRooms on the main thread. Further pages are
 * asked for by the load row at the end of a table or by a pull on its footer. isLoading allows one
 * request per tab at a time, so a path that ends a request has to clear it.
 */
#include "study/MoreStudyViewController.h"

#include <QTimer>

#include "api/ApiBaseHelper.h"
#include "api/ApiQivGeneralHelper.h"
#include "api/SecurityUtil.h"
#include "platform/Dispatch.h"
#include "platform/net/NetworkError.h"
#include "platform/net/XmlRpcRequest.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "study/MoreStudyCell.h"
#include "study/MyStudyViewController.h"
#include "views/LoadCell.h"
#include "views/StoshelIndicator.h"

namespace {
const QString kRoomsMethod = QStringLiteral("book.getBookRoomsOfScan");
}  // namespace

QWidget* MoreStudyViewController::Tab::viewToShowErrorPage() { return owner ? owner->view() : nullptr; }

// A retry asks for both tabs, whichever one showed the error page; firstPageRequest turns away a
// tab whose request is still running.
void MoreStudyViewController::Tab::resendRequest() {
  if (!owner) return;
  owner->firstPageRequest(owner->recent);
  owner->firstPageRequest(owner->counts);
}

MoreStudyViewController::MoreStudyViewController(QObject* parent) : ViewController(parent) {
  setTitle(QStringLiteral("更多书房"));
  // Both order strings must be set before loadView, which picks the button names by them, and
  // before the first request, because tabForRequest matches answers against the same two words.
  recent.owner = this;
  recent.order = QStringLiteral("time");
  counts.owner = this;
  counts.order = QStringLiteral("counts");
}

MoreStudyViewController::~MoreStudyViewController() {
  // The tabs are members and die with the controller, so the callbacks and delegates that lead
  // back to them are cut first.
  for (Tab* t : {&recent, &counts}) {
    if (t->header) t->header->onTrigger = nullptr;
    if (t->footer) t->footer->onTrigger = nullptr;
    if (t->errorPage) {
      t->errorPage->setDelegate(nullptr);
      // The error page is created without a parent. While it sits in no view, Qt has no parent
      // that would delete it, so it is deleted here.
      if (!t->errorPage->parentWidget()) delete t->errorPage.data();
    }
  }
}

StackedViewController* MoreStudyViewController::stack() const {
  // Null when the parent is another kind of controller or there is none; openRoom then does
  // nothing.
  return qobject_cast<StackedViewController*>(parentViewController());
}

void MoreStudyViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 820, 624));
  v->setObjectName(QStringLiteral("moreStudyPane"));
  v->setBackgroundColor(Qt::white);
  v->setCornerRadius(20);
  v->setRoundedCorners(View::TopLeftCorner);
  setView(v);

  auto* head = new View(QRectF(0, 0, 820, 93), v);
  head->setBackgroundColor(UIColor::rgb255(255, 191, 221));
  auto* title = new Label(QRectF(0, 0, 820, 50), head);
  title->setText(QStringLiteral("更多书房"));
  title->setTextAlignment(Qt::AlignCenter);
  title->setFont(UIFont::boldSystemFont(20));
  title->setTextColor(Qt::white);
  auto* panel = new View(QRectF(0, 50, 820, 43), head);
  panel->setObjectName(QStringLiteral("tabPanel"));

  // The callbacks test this QPointer before they touch the raw Tab pointer. The tab is a member of
  // the controller, so it is valid exactly as long as the controller is.
  QPointer<MoreStudyViewController> self(this);
  auto makeTab = [&](Tab& tab, const QString& name, const QRectF& frame, const QString& tableName, int tag) {
    tab.button = new Button(frame, panel);
    tab.button->setObjectName(tab.order == QLatin1String("time") ? QStringLiteral("recentTab") : QStringLiteral("countsTab"));
    tab.button->setTitle(name);
    tab.button->setTitleFont(UIFont::boldSystemFont(17));
    tab.button->setTitleColor(Qt::white);
    tab.button->setTitleColor(UIColor::rgb255(236, 106, 167), Button::Selected);
    tab.button->setBackgroundImage(UIImage::named(QStringLiteral("moreStudyView_btn_unselectedLeft")));
    tab.button->setBackgroundImage(UIImage::named(QStringLiteral("songInfoView_btn_selectedLeft")), Button::Selected);
    Tab* t = &tab;
    tab.button->addTarget(this, [self, t](Button*) {
      if (self) self->selectTab(*t);
    });
    tab.table = new TableView(QRectF(0, 93, 820, 531), v);
    tab.table->setObjectName(tableName);
    // tabForTable tells the two tables apart by this tag, so it is set before the data source and
    // delegate that depend on it.
    tab.table->setTag(tag);
    tab.table->setBackgroundColor(Qt::white);
    tab.table->setSeparatorStyle(TableView::SeparatorStyle::None);
    tab.table->setTableFooterView(new View(QRectF(0, 0, 820, 0)));
    tab.table->setDataSource(this);
    tab.table->setTableDelegate(this);
    tab.header = new PullRefreshView(tab.table, PullRefreshView::Position::Top);
    tab.header->setTexts(QStringLiteral("下拉刷新..."), QStringLiteral("放手开始刷新"), QStringLiteral("加载中..."));
    tab.header->setDateKey(QStringLiteral("bookList"));
    tab.header->setDateFormat(QString());
    tab.header->onTrigger = [self, t] {
      if (!self) return;
      // Only the page number goes back; the old rows stay on screen until applyRooms has new ones
      // to put in their place.
      t->page = 1;
      self->nextPageRequest(*t);
    };
    tab.footer = new PullRefreshView(tab.table, PullRefreshView::Position::Bottom);
    tab.footer->setTexts(QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "));
    tab.footer->setDateKey(QStringLiteral("bookList"));
    tab.footer->setDateFormat(QString());
    tab.footer->onTrigger = [self, t] {
      if (!self) return;
      // A load row of type 10 has stopped asking by itself, and this pull starts it again. In the
      // other cases no request is made, so no answer would end the footer's loading state; the
      // zero timer ends it once this callback has returned.
      if (t->loadCell && t->loadCell->type() == 10 && t->hasMore) {
        self->nextPageRequest(*t);
        t->loadCell->setType(8);
        t->loadCell->spinner->startAnimating();
      } else {
        QPointer<PullRefreshView> f(t->footer);
        QTimer::singleShot(0, self, [f] {
          if (f) f->finishLoading();
        });
      }
    };
  };
  makeTab(recent, QStringLiteral("最近活跃"), QRectF(-7, 0, 424, 43), QStringLiteral("moreStudyTableView"), 999);
  makeTab(counts, QStringLiteral("最多藏书"), QRectF(403, 0, 424, 43), QStringLiteral("countsStudyTableView"), 888);
  // Touches the buttons of both tabs, so it has to come after both makeTab calls.
  selectTab(recent);

  firstPageRequest(counts);
  firstPageRequest(recent);
  // The first two requests have already gone out at this point, which is why send and the answer
  // handlers test errorPage for null.
  recent.errorPage = new ErrorPageView(QRectF(0, 50, 820, 531), recent.table->backgroundColor());
  recent.errorPage->setDelegate(&recent);
  counts.errorPage = new ErrorPageView(QRectF(0, 100, 820, 531), counts.table->backgroundColor());
  counts.errorPage->setDelegate(&counts);
}

void MoreStudyViewController::selectTab(Tab& tab) {
  Tab& other = &tab == &recent ? counts : recent;
  tab.button->setSelected(true);
  other.button->setSelected(false);
  // The chosen button stops taking taps until the other tab is selected. The button frames overlap
  // between x 403 and 417 and the tables share one frame, so raising decides which is seen.
  tab.button->setUserInteractionEnabled(false);
  other.button->setUserInteractionEnabled(true);
  tab.button->raise();
  tab.table->raise();
}

MoreStudyViewController::Tab* MoreStudyViewController::tabForTable(TableView* table) {
  if (!table) return nullptr;
  if (table->tag() == 999) return &recent;
  if (table->tag() == 888) return &counts;
  return nullptr;
}

// Both tabs send the same method to the same delegate, so the sort order inside the request's
// encoded first parameter is what tells their answers apart. Returns null if the parameter is
// absent, can't be decoded or names another order.
MoreStudyViewController::Tab* MoreStudyViewController::tabForRequest(const XmlRpcRequest& request) {
  if (request.parameters().isEmpty()) return nullptr;
  const auto json = SecurityUtil::decodeBase64String(request.parameters().first().toString());
  if (!json) return nullptr;
  const QString order = ApiBaseHelper::parseJsonText(*json).toMap().value(QStringLiteral("order_str")).toString();
  if (order == QLatin1String("time")) return &recent;
  if (order == QLatin1String("counts")) return &counts;
  return nullptr;
}

void MoreStudyViewController::showOverlay(Tab& tab) {
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(tab.table, true);
  hud->setMode(ProgressHUD::Mode::CustomView);
  hud->setCustomView(new StoshelIndicator());
  hud->setBoxColor(QColor(0, 0, 0, 0));
}

void MoreStudyViewController::firstPageRequest(Tab& tab) {
  if (tab.isLoading) return;
  showOverlay(tab);
  tab.isLoading = true;
  // Assumed until the answer arrives; applyRooms then sets the real value from the number of rooms
  // received.
  tab.hasMore = true;
  send(tab);
}

void MoreStudyViewController::nextPageRequest(Tab& tab) {
  if (tab.isLoading) return;
  tab.isLoading = true;
  tab.hasMore = true;
  // With rows on screen the refresh header or the load row already shows progress, so the overlay
  // is kept for an empty first page.
  if (tab.list.isEmpty() && tab.page == 1) showOverlay(tab);
  send(tab);
}

void MoreStudyViewController::send(Tab& tab) {
  if (tab.errorPage) View::removeFromSuperview(tab.errorPage);
  ApiQivGeneralHelper call(ApiBaseHelper::kRequestType, kRoomsMethod);
  call.addParam(QString::number(tab.page), QStringLiteral("page"));
  call.addParam(QString::number(kPageSize), QStringLiteral("pageSize"));
  call.addParam(tab.order, QStringLiteral("order_str"));
  // If the call could not be sent, the tab is released at once so that a later pull or retry can
  // ask again.
  if (!call.sendRequestWithXMLDelegate(this, 30)) {
    tab.isLoading = false;
    ProgressHUD::hideHUDForView(tab.table, false);
  }
}

void MoreStudyViewController::endRefreshing(Tab& tab) {
  if (tab.header) tab.header->finishLoading();
  tab.table->reloadData();
  QPointer<MoreStudyViewController> self(this);
  Tab* t = &tab;
  // The footer is finished one event loop turn later, after the first reload, and the table is
  // then laid out again without it. The timer is bound to this controller and does not fire once
  // it is gone.
  QTimer::singleShot(0, this, [self, t] {
    if (!self) return;
    if (t->footer) t->footer->finishLoading();
    t->table->reloadData();
  });
}

void MoreStudyViewController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  Tab* tab = tabForRequest(request);
  if (!tab) return;
  if (request.method() != kRoomsMethod) {
    tab->isLoading = false;
    return;
  }
  // Runs while isLoading is still set, so a load row built by this reload can't send a second
  // request before applyRooms has taken the answer.
  endRefreshing(*tab);
  ApiQivGeneralHelper answer(ApiBaseHelper::kResponseType);
  answer.setResponse(response);
  if (answer.checkHttpResponse() != 0 || answer.retcode() != 0 || answer.result().typeId() != QMetaType::QVariantMap) {
    // A refused or unreadable answer ends the tab's request quietly.
    tab->isLoading = false;
    ProgressHUD::hideHUDForView(tab->table, false);
    return;
  }
  const QVariantMap result = answer.resultMap();
  QPointer<MoreStudyViewController> self(this);
  // Entries that are not maps are dropped off the main thread; the widgets and the tab are touched
  // only after the hop back, and only if the controller still exists.
  Dispatch::global(
      [self, result, tab] {
        QVariantList rooms;
        for (const QVariant& r : result.value(QStringLiteral("bookRooms")).toList())
          if (r.typeId() == QMetaType::QVariantMap) rooms << r;
        Dispatch::main([self, rooms, tab] {
          if (self) self->applyRooms(*tab, rooms);
        });
      },
      Dispatch::Priority::High);
}

void MoreStudyViewController::applyRooms(Tab& tab, const QVariantList& rooms) {
  ProgressHUD::hideHUDForView(tab.table, false);
  if (tab.errorPage) View::removeFromSuperview(tab.errorPage);
  const qint64 n = rooms.size();
  // A full page of 20 suggests another one. After 20 rooms on page 1 the next request is for page
  // 2; if that brings 7, hasMore turns false and the table ends with a WarningCell.
  tab.hasMore = n > 19;
  if (n > 0) {
    // Page 1 replaces the rows, later pages extend them. The page number moves on only after rooms
    // arrived, so a failed page is asked for again.
    if (tab.page == 1) tab.list.clear();
    tab.list.append(rooms);
    ++tab.page;
    tab.table->reloadData();
  } else if (tab.page == 1) {
    if (tab.errorPage) {
      tab.errorPage->showErrorPageWithType(ErrorPageView::NoContent);
      tab.errorPage->raise();
    }
  } else if (tab.loadCell) {
    tab.loadCell->setType(10);
    tab.loadCell->spinner->stopAnimating();
  }
  // Cleared last. The load row asks through a zero timer, so a row built during the reload above
  // gets its turn after this line.
  tab.isLoading = false;
}

void MoreStudyViewController::showNotice(Tab& tab, const QString& text) {
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(tab.table, false);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setLabelText(text);
  hud->hide(true, 1.0);
}

void MoreStudyViewController::requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) {
  Tab* tab = tabForRequest(request);
  if (!tab) return;
  tab->isLoading = false;
  ProgressHUD::hideHUDForView(tab->table, false);
  endRefreshing(*tab);
  if (tab->loadCell) {
    // In type 10 the load row is handed back by cellForRowAtIndexPath without scheduling a
    // request, so a failing connection is not asked over and over.
    tab->loadCell->setType(10);
    tab->loadCell->spinner->stopAnimating();
  }
  const bool empty = tab->list.isEmpty();
  // With rooms listed, a brief notice leaves them readable; an empty tab gets the full error page,
  // whose retry goes to resendRequest. A server error with rooms listed shows neither.
  auto show = [&](const QString& notice, qint64 kind) {
    if (!empty) {
      showNotice(*tab, notice);
    } else if (tab->errorPage) {
      tab->errorPage->showErrorPageWithType(kind);
      tab->errorPage->raise();
    }
  };
  if (error.isNoNetwork()) show(QStringLiteral("暂无网络，请设置网络后重试"), ErrorPageView::NoNetwork);
  else if (error.isTimedOut()) show(QStringLiteral("连接超时，请重试"), ErrorPageView::LoadError);
  else if (error.isConnection()) show(QStringLiteral("网络异常，请设置网络后重试"), ErrorPageView::NetError);
  else if (error.isHttp() && empty) show(QString(), ErrorPageView::LoadError);  // a server error: load error, retry
  ApiBaseHelper::reportRequestFailure(error);
}

qint64 MoreStudyViewController::numberOfRowsInSection(TableView* table, qint64) {
  Tab* tab = tabForTable(table);
  if (!tab || tab->list.isEmpty()) return 0;
  // One row more than there are rooms, for the load or warning cell: 20 rooms give 21 rows.
  return tab->list.size() + 1;
}

qreal MoreStudyViewController::heightForRowAtIndexPath(TableView* table, const IndexPath& path) {
  Tab* tab = tabForTable(table);
  if (!tab) return 0;
  if (path.row < tab->list.size()) return 90;
  // The closing row gets height only when the rooms fill the table. At 531 high, 6 rooms take 540
  // and it is 52 high; 5 rooms take 450 and it collapses to 0.
  return tab->list.size() * 90 >= table->height() ? 52 : 0;
}

TableViewCell* MoreStudyViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& path) {
  Tab* tab = tabForTable(table);
  if (!tab) return new TableViewCell();
  if (path.row >= tab->list.size()) {
    if (tab->hasMore) {
      if (tab->loadCell && tab->loadCell->type() == 10) return tab->loadCell;
      // The cast relies on each reuse identifier standing for one cell class.
      auto* cell = static_cast<LoadCell*>(table->dequeueReusableCellWithIdentifier(QStringLiteral("LoadCell")));
      if (!cell) cell = new LoadCell();
      tab->loadCell = cell;
      cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
      cell->setType(8);
      cell->spinner->startAnimating();
      QPointer<MoreStudyViewController> self(this);
      // Deferred so that the request is not made from inside a reload, where isLoading may still
      // be set and nextPageRequest would return at once.
      QTimer::singleShot(0, this, [self, tab] {
        if (self && tab->hasMore) self->nextPageRequest(*tab);
      });
      return cell;
    }
    auto* cell = static_cast<WarningCell*>(table->dequeueReusableCellWithIdentifier(QStringLiteral("WarningCell")));
    if (!cell) cell = new WarningCell(QStringLiteral("WarningCell"), QPointF(table->width() / 2.0, 26));
    return cell;
  }
  const QVariantMap room = tab->list.at(path.row).toMap();
  if (tab == &counts) {
    auto* cell = static_cast<MoreStudyForCountsCell*>(table->dequeueReusableCellWithIdentifier(QStringLiteral("MoreStudyForCountsCell")));
    if (!cell) cell = new MoreStudyForCountsCell();
    cell->fill(room, 54);
    // Rows keep the order in which the pages were appended, so the rank is the row index plus one:
    // row 0 is first, row 20 opens page 2 with rank 21.
    cell->setRank(path.row + 1);
    return cell;
  }
  auto* cell = static_cast<MoreStudyCell*>(table->dequeueReusableCellWithIdentifier(QStringLiteral("MoreStudyCell")));
  if (!cell) cell = new MoreStudyCell();
  cell->fill(room, 24);
  return cell;
}

void MoreStudyViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  table->deselectRowAtIndexPath(path, true);
  Tab* tab = tabForTable(table);
  // The closing row lies past the end of the list and opens nothing.
  if (!tab || path.row >= tab->list.size()) return;
  openRoom(tab->list.at(path.row).toMap());
}

void MoreStudyViewController::openRoom(const QVariantMap& room) {
  // The 1 makes the room screen take its uid and the child's details from this record instead of
  // from the signed-in account.
  if (StackedViewController* s = stack()) s->pushViewController(new MyStudyViewController(1, room), true);
}
