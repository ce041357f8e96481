#pragma once
#include <QPointer>

#include "platform/ui/ViewController.h"

class Button;
class EditDownloadedListController;
class View;

// The downloaded pane of my downloads: a tool row (list or category mode,
// the order toggle, edit) over either the list of every downloaded story or
// the grid of their local categories. The mode is remembered in
// "downloaded_category_model"; the order toggle posts "onListOrderBy" to
// every personal list; edit lays the editor over the pane with a fade.
class DownloadedListController : public ViewController {
  Q_OBJECT
 public:
  explicit DownloadedListController(QObject* parent = nullptr);

  QPointer<View> listView;
  QPointer<Button> showModel;
  QPointer<Button> sortByName;
  QPointer<Button> editButton;
  QPointer<ViewController> downloadedListVC;
  QPointer<ViewController> downloadedCategoryVC;
  QPointer<EditDownloadedListController> editDownloadedListVC;
  bool isCategoryModel = false;

  void reloadData();
  void switchShowModel();
  void switchOrder();
  void showEditDownloadedView();
  void changeCategoryModel(bool category);
  void showDownloadedCategoryView();
  void showDownloadedListView();
  void setViewAnimations();

 protected:
  void loadView() override;

 private:
  void embed(ViewController* pane);
};
