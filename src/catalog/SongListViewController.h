#pragma once
#include <QString>

#include "app/NotBuiltYetController.h"

// NOT_BUILT_YET: the story list of one category.
// Until it is built it shows the plain "not available yet" pane.
class SongListViewController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit SongListViewController(const QString& category, const QString& catTitel, QObject* parent = nullptr);
  QString category;
  QString catTitel;
};
