#pragma once
#include "app/NotBuiltYetController.h"

// NOT_BUILT_YET: the my-downloads pane (downloaded and downloading stories).
// Until it is built it shows the plain "not available yet" pane.
class MyDownloadViewController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit MyDownloadViewController(QObject* parent = nullptr);
};
