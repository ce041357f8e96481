#pragma once
#include <QPointer>
#include <QUrl>

#include "platform/ui/ViewController.h"

class Button;
class Label;
class WebView;

// A web page inside the personal centre's stack: a bar with back and
// reload buttons over a web view that loads an announcement's address.
class PublicMessageWebViewController : public ViewController {
  Q_OBJECT
 public:
  explicit PublicMessageWebViewController(const QUrl& url, QObject* parent = nullptr);
  QUrl url;
  QPointer<WebView> webView;
  QPointer<Button> backBtn;
  QPointer<Button> reloadBtn;
  QPointer<Label> titleLabel;

 protected:
  void loadView() override;
};
