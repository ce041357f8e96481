/*
 * Stacks two panes in one listView and switches between them by raising one, so both stay alive.
 * loadView builds the tool row, embeds the panes and then applies the stored mode, in that order
 * because changeCategoryModel works on the buttons and panes already made. isCategoryModel holds
 * the mode and is stored on each switch, while the sort order lives in the selected flag of
 * sortByName and is announced by notification. The editor is laid over the whole pane.
 */
#include "download/DownloadedListController.h"

#include "download/EditDownloadedListController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "download/DownloadedPanes.h"

namespace {
const QString kModeKey = QStringLiteral("downloaded_category_model");
}

// loadView is virtual, and while this constructor runs a subclass's override would not be reached.
DownloadedListController::DownloadedListController(QObject* parent) : ViewController(parent) {
  // The tool row and both embedded panes exist as soon as the pane is made.
  view();
}

void DownloadedListController::loadView() {
  auto* v = new View(QRectF(0, 0, 820, 624));
  v->setObjectName(QStringLiteral("downloadedPane"));
  v->setBackgroundColor(UIColor::white());
  setView(v);

  listView = new View(QRectF(0, 50, 820, 579), v);
  listView->setObjectName(QStringLiteral("listView"));

  showModel = new Button(QRectF(20, 10, 88, 30), v);
  showModel->setObjectName(QStringLiteral("showModel"));
  showModel->setImage(UIImage::named(QStringLiteral("download_showInList")));
  showModel->addTarget(this, [this](Button*) { switchShowModel(); });

  sortByName = new Button(QRectF(118, 10, 116, 30), v);
  sortByName->setObjectName(QStringLiteral("sortByName"));
  sortByName->setSelected(false);
  sortByName->setImage(UIImage::named(QStringLiteral("download_sortByDefault")));
  sortByName->addTarget(this, [this](Button*) { switchOrder(); });

  editButton = new Button(QRectF(721, 10, 84, 31), v);
  editButton->setObjectName(QStringLiteral("editButton"));
  editButton->setImage(UIImage::named(QStringLiteral("download_downloaded_edit")));
  editButton->addTarget(this, [this](Button*) { showEditDownloadedView(); });

  auto* rule = new View(QRectF(0, 40, 820, 1), v);
  rule->setBackgroundColor(UIColor::rgb255(193, 226, 227));
  auto* rule2 = new View(QRectF(0, 49, 820, 1), v);
  rule2->setBackgroundColor(UIColor::rgb255(217, 238, 239));

  downloadedCategoryVC = DownloadedPanes::makeCategoryGrid(this);
  downloadedListVC = DownloadedPanes::makeDownloadedList(this);
  embed(downloadedListVC);
  embed(downloadedCategoryVC);

  isCategoryModel = UserDefaults::standard().boolForKey(kModeKey);
  changeCategoryModel(isCategoryModel);
}

// A null pane is skipped. The view is put into listView before the appearance calls, so the pane
// is already in place when it fills itself.
void DownloadedListController::embed(ViewController* pane) {
  if (!pane) return;
  addChildViewController(pane);
  View::addSubviewTo(listView, pane->view());
  pane->view()->move(0, 0);
  // Embedded panes fill themselves when they appear.
  pane->beginAppearanceTransition(true, false);
  pane->endAppearanceTransition();
}

// Only the grid is refreshed; the list pane is left alone.
void DownloadedListController::reloadData() { DownloadedPanes::reloadCategoryGrid(downloadedCategoryVC); }

void DownloadedListController::changeCategoryModel(bool category) {
  if (showModel)
    showModel->setImage(UIImage::named(category ? QStringLiteral("download_showInCategory")
                                                : QStringLiteral("download_showInList")));
  // The order applies to the list, so its toggle is hidden while the grid is in front.
  if (sortByName) sortByName->setHidden(category);
  if (category) showDownloadedCategoryView();
  else showDownloadedListView();
}

void DownloadedListController::showDownloadedCategoryView() {
  if (downloadedCategoryVC && downloadedCategoryVC->isViewLoaded()) downloadedCategoryVC->view()->raise();
}

void DownloadedListController::showDownloadedListView() {
  if (downloadedListVC && downloadedListVC->isViewLoaded()) downloadedListVC->view()->raise();
}

// From list mode, false becomes true: the grid is raised, the sort toggle hides, and true is
// stored for the next loadView.
void DownloadedListController::switchShowModel() {
  isCategoryModel = !isCategoryModel;
  changeCategoryModel(isCategoryModel);
  UserDefaults::standard().setBool(isCategoryModel, kModeKey);
}

void DownloadedListController::switchOrder() {
  if (!sortByName) return;
  sortByName->setSelected(!sortByName->isSelected());
  // The flag has just been flipped, so the first press gives true: the picture changes, the
  // notification carries order 1 and the event says Az; the next press gives 0 and Time.
  const bool byName = sortByName->isSelected();
  sortByName->setImage(UIImage::named(byName ? QStringLiteral("download_sortByName")
                                             : QStringLiteral("download_sortByDefault")));
  NotificationCenter::defaultCenter().post(Notifications::onListOrderBy, nullptr,
                                           {{QStringLiteral("order"), qint64(byName ? 1 : 0)}});
  Analytics::event(QStringLiteral("stoshel_list_sort"), byName ? QStringLiteral("Az") : QStringLiteral("Time"));
}

// Makes a new editor on each call, with this controller as its parent; editDownloadedListVC then
// points to the latest. The fade comes last, as it needs the loaded view.
void DownloadedListController::showEditDownloadedView() {
  auto* editor = new EditDownloadedListController(this);
  editDownloadedListVC = editor;
  addChildViewController(editor);
  View::addSubviewTo(view(), editor->view());
  editor->view()->setGeometry(0, 0, 820, 624);
  editor->view()->raise();
  editor->beginAppearanceTransition(true, false);
  editor->endAppearanceTransition();
  setViewAnimations();
}

void DownloadedListController::setViewAnimations() {
  if (editDownloadedListVC && editDownloadedListVC->isViewLoaded()) {
    // Set to 0 first, so the 0.3 second fade starts from an invisible editor.
    View::setAlphaOf(editDownloadedListVC->view(), 0);
    Animator::fadeIn(editDownloadedListVC->view(), 0.3);
  }
}
