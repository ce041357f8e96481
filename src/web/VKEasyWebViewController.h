#pragma once
#include <QString>

#include "app/NotBuiltYetController.h"

// NOT_BUILT_YET: the embedded web page.
// Until it is built it shows the plain "not available yet" pane.
class VKEasyWebViewController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit VKEasyWebViewController(const QString& url, const QString& title, QObject* parent = nullptr);
  QString url;
  QString pageTitle;
};
