#pragma once
#include <QString>
#include <QPointer>
#include "catalog/SongInfoViewControllerDelegate.h"
#include "app/NotBuiltYetController.h"

// NOT_BUILT_YET: the story detail popup.
// Until it is built it shows the plain "not available yet" pane.
class SongInfoViewController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit SongInfoViewController(qint64 songId, qint64 cellType, QObject* parent = nullptr);
  qint64 songId = 0;
  qint64 cellType = 0;
  void setDelegate(SongInfoViewControllerDelegate* d) { delegate = d; }
  SongInfoViewControllerDelegate* delegate = nullptr;
};
