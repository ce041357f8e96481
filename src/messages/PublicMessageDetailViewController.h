#pragma once
#include <QPointer>
#include <QVariantMap>

#include "platform/ui/ViewController.h"

class WebView;

// One announcement's text "消息详情", shown as a web page. Links to an
// address ending in "&" open the activity page; others load in place.
class PublicMessageDetailViewController : public ViewController {
  Q_OBJECT
 public:
  explicit PublicMessageDetailViewController(QObject* parent = nullptr);
  QVariantMap dic;
  QPointer<WebView> webView;

  // The page of an announcement's text ("\r\n" as line breaks).
  static QString pageForMessage(const QString& message);
  // The page's default look, beneath whatever the text's markup says.
  static const QString kTextStyle;
  // Whether a navigation of the page loads in place; an address ending in
  // "&" opens the activity page instead.
  bool shouldStartLoad(const QUrl& url);

 protected:
  void loadView() override;
};
