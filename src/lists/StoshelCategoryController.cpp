/*
 * Shows the song categories held in the local store as a grid with five to a row. Each time the
 * pane appears, reloadData reads the categories, refreshes the table and updates folderCount,
 * which then decides whether the picture for an empty list is put up or taken away. The cells are
 * cut from the flat category list and get this controller as their delegate; a category handed to
 * pushToListFromCategory opens the pane of its downloaded stories on the app's stack.
 */
#include "lists/StoshelCategoryController.h"

#include "app/AppDelegate.h"
#include "download/DownloadedSongsViewController.h"
#include "lists/StoshelListController.h"
#include "platform/services/Analytics.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/View.h"
#include "store/QivDBUtil.h"
#include "views/ErrorPageView.h"

namespace {
const QString kCategoryPageName = QStringLiteral("StoshelCategoryController");
}

StoshelCategoryController::StoshelCategoryController(QObject* parent) : ViewController(parent) {}

StoshelCategoryController::~StoshelCategoryController() {
  // Detaches the table so that it cannot ask a destroyed controller for rows if it lives a little
  // longer.
  if (table) table->setDataSource(nullptr);
}

void StoshelCategoryController::loadView() {
  auto* v = new View(QRectF(0, 0, 820, 428));
  v->setObjectName(QStringLiteral("stoshelCategory"));
  v->setBackgroundColor(UIColor::white());
  setView(v);
  resultListArray.clear();
  table = new TableView(QRectF(0, 0, 820, 428), v);
  table->setObjectName(QStringLiteral("table"));
  table->setBackgroundColor(UIColor::white());
  table->setSeparatorStyle(TableView::SeparatorStyle::None);
  table->setDataSource(this);
  table->setTableDelegate(this);
  table->show();
  addEmptyListWarn();
}

void StoshelCategoryController::viewWillAppear(bool) { Analytics::beginLogPageView(kCategoryPageName); }
void StoshelCategoryController::viewDidAppear(bool) { reloadData(); }
void StoshelCategoryController::viewWillDisappear(bool) { Analytics::endLogPageView(kCategoryPageName); }

void StoshelCategoryController::reloadData() {
  // Called for its effect: loadView empties resultListArray, so the view has to be loaded before
  // the categories are read.
  view();
  resultListArray = QivDBUtil::getSongCategories();
  if (table) table->reloadData();
  // Must be set before addEmptyListWarn, which tests this count and not the list.
  folderCount = resultListArray.size();
  addEmptyListWarn();
}

void StoshelCategoryController::addEmptyListWarn() {
  QWidget* v = view();
  if (folderCount == 0) {
    emptyListWarn(QString());
    return;
  }
  while (QWidget* old = View::viewWithTag(v, kEmptyTag)) {
    // Detaching comes first because deleteLater leaves the view alive until control returns to the
    // event loop; still attached, it would be found by the same lookup again and the loop would
    // not end.
    View::removeFromSuperview(old);
    old->deleteLater();
  }
}

void StoshelCategoryController::emptyListWarn(const QString&) {
  QWidget* v = view();
  // A picture still attached to this view is reused, so repeated calls do not stack up copies.
  if (emptyView && emptyView->parentWidget() == v) {
    emptyView->raise();
    return;
  }
  // The grid shows only the picture, whatever the text.
  emptyView = new EmptyView(QRectF(0, 0, 820, 513), v);
  emptyView->setTag(kEmptyTag);
  emptyView->setBackgroundColor(UIColor::white());
  emptyView->show();
  emptyView->raise();
}

qint64 StoshelCategoryController::numberOfRowsInSection(TableView*, qint64) {
  return rowsForCount(resultListArray.size());
}

TableViewCell* StoshelCategoryController::cellForRowAtIndexPath(TableView* t, const IndexPath& path) {
  const int first = int(path.row) * 5;
  // With 12 categories, row 2 starts at 10 and holds min(5, 12 - 10) = 2; the other three places
  // receive empty maps.
  const int count = std::min<int>(5, int(resultListArray.size()) - first);
  if (count <= 0) return new TableViewCell();
  // The identifier depends on the count, so a recycled cell was made for the same number of
  // categories.
  const QString identifier = CategoryCell::identifierForCount(count);
  auto* cell = static_cast<CategoryCell*>(t->dequeueReusableCellWithIdentifier(identifier));
  if (!cell) cell = new CategoryCell(identifier);
  auto at = [this, first, count](int k) { return k < count ? resultListArray.at(first + k) : QVariantMap(); };
  cell->setCategoryData(at(0), at(1), at(2), at(3), at(4));
  cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
  cell->delegate = this;
  return cell;
}

void StoshelCategoryController::pushToListFromCategory(const QVariantMap& category) {
  // An empty map is what an unfilled place in the last row carries, so it opens nothing.
  if (resultListArray.isEmpty() || category.isEmpty()) return;
  AppDelegate* app = AppDelegate::shared();
  // Tested before the new pane is created, since without a stack nobody would take it over.
  if (!app->psstackedVC) return;
  // The category pane: its head and the downloaded stories of the category.
  app->psstackedVC->pushViewController(new DownloadedSongsViewController(category), nullptr, true);
}
