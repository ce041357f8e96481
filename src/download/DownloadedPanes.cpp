/*
 * Hands out the list and grid panes as plain ViewController pointers, so callers need not include
 * their classes; reloadCategoryGrid casts back and ignores null or another kind of pane.
 */
#include "download/DownloadedPanes.h"

#include "lists/StoshelCategoryController.h"
#include "lists/StoshelListController.h"

namespace DownloadedPanes {

ViewController* makeDownloadedList(QObject* parent) {
  StoshelListController* list = StoshelListController::initWithHeight(416, -1);
  list->setParent(parent);
  return list;
}

ViewController* makeCategoryGrid(QObject* parent) { return new StoshelCategoryController(parent); }

void reloadCategoryGrid(ViewController* grid) {
  if (auto* categories = qobject_cast<StoshelCategoryController*>(grid)) categories->reloadData();
}

}  // namespace DownloadedPanes
