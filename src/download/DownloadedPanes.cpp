#include "download/DownloadedPanes.h"

#include "app/NotBuiltYetController.h"
#include "lists/StoshelListController.h"

namespace DownloadedPanes {

ViewController* makeDownloadedList(QObject* parent) {
  StoshelListController* list = StoshelListController::initWithHeight(416, -1);
  list->setParent(parent);
  return list;
}

// NOT_BUILT_YET: the local categories grid is being built; until it lands
// the category mode shows the plain pane.
ViewController* makeCategoryGrid(QObject* parent) {
  return new NotBuiltYetController(QStringLiteral("本地分类"), QRect(0, 0, 820, 574), parent);
}

void reloadCategoryGrid(ViewController*) {}

}  // namespace DownloadedPanes
