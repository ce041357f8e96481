#pragma once
#include <QString>

#include "app/NotBuiltYetController.h"

// NOT_BUILT_YET: the activity page.
// Until it is built it shows the plain "not available yet" pane.
class TopAtvViewController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit TopAtvViewController(const QString& url, qint64 style, const QString& title, QObject* parent = nullptr);
  QString url;
  qint64 style = 0;
  QString pageTitle;
};
