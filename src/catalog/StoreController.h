#pragma once
#include <QString>

#include "app/NotBuiltYetController.h"

// NOT_BUILT_YET: the store search of the search tab.
// Until it is built it shows the plain "not available yet" pane.
class StoreController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit StoreController(QObject* parent = nullptr);
  // Reloads the hot keywords for the child's age (counted until it is built).
  void refreshHotTable() { ++hotTableRefreshes; }
  // Runs a search for the text.
  void searchStr(const QString& text) { lastSearch = text; }
  int hotTableRefreshes = 0;
  QString lastSearch;
};
