#pragma once
#include <QPointer>

#include "platform/ui/ViewController.h"

class QTimer;
class WebView;
class WebViewJavascriptBridge;

// The video tab: the start page of the maker's video site over the whole
// body, with the script bridge through which its pages open full-screen
// pages. Choosing the tab again loads the start page from scratch, so the
// page of a tab left for a while is of no more use: it is let go (and with
// the last page, the web engine's processes), and made again on return.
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

  // How long the page is kept once the tab was left (default 30 s).
  static void setReleaseDelay(int ms);

 protected:
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

 private:
  void makeWebView();
  void releaseWebView();
  QTimer* releaseTimer_ = nullptr;
};
