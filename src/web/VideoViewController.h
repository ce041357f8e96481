#pragma once
#include <QPointer>

#include "platform/ui/ViewController.h"

class WebView;
class WebViewJavascriptBridge;

// The video tab: the start page of the maker's video site over the whole
// body, with the script bridge through which its pages open full-screen
// pages. Choosing the tab again loads the start page from scratch.
class VideoViewController : public ViewController {
  Q_OBJECT
 public:
  explicit VideoViewController(QObject* parent = nullptr);

  QPointer<WebView> webView;
  QPointer<WebViewJavascriptBridge> bridge;
  // How many times the start page was loaded afresh.
  int reloads = 0;

  static QStringList bridgeOperations();
  // Throws the web view away and loads the start page in a new one with a new bridge.
  void reloadMyWebView();
  void setupBridge();
  void open_window(const QString& address);

 protected:
  void loadView() override;

 private:
  void makeWebView();
};
