#pragma once
#include <QPointer>
#include <QString>

#include "platform/ui/ViewController.h"
#include "views/ErrorPageView.h"

class Button;
class Label;
class WebView;
class WebViewJavascriptBridge;

// The embedded web pane of banners and launch advertisements ("webopen"): one
// address in a pushed pane with back and reload buttons, and the script
// bridge through which the page opens full-screen pages ("open_window"). Its
// back button leaves the pane when the page cannot go back.
class VKEasyWebViewController : public ViewController, public ErrorPageViewDelegate {
  Q_OBJECT
 public:
  VKEasyWebViewController(const QString& url, const QString& title, QObject* parent = nullptr);
  ~VKEasyWebViewController() override;

  QString webUrl;
  QString myTitle;
  QPointer<WebView> myWebView;
  QPointer<Label> titleLabel;
  QPointer<Button> backBtn;
  QPointer<Button> reloadBtn;
  bool isLoad = false;
  QPointer<ErrorPageView> errorPage;
  QPointer<WebViewJavascriptBridge> bridge;

  // The operations the bridge's probe knows this pane by.
  static QStringList bridgeOperations();
  void setupBridge();
  void open_window(const QString& address);
  void hideKeyBoard();
  void backAction();

  // ErrorPageViewDelegate
  QWidget* viewToShowErrorPage() override;
  void resendRequest() override;

 protected:
  void loadView() override;
  void viewDidLoad() override;
  void viewDidDisappear(bool animated) override;
};
