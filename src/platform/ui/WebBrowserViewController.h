#pragma once
#include <QPointer>
#include <QUrl>

#include "platform/ui/ViewController.h"

class Button;
class NavigationController;
class View;
class WebView;

// The small in-app web browser: a page under a title bar, with back and
// forward, reload and action buttons in a bar along its bottom. The action
// button offers to open the page in the desktop's browser or to copy its
// address. Shown modally inside a navigation controller (modalBrowser), it
// closes through its dismiss button.
class WebBrowserViewController : public ViewController {
  Q_OBJECT
 public:
  explicit WebBrowserViewController(const QUrl& url, QObject* parent = nullptr);

  // Settings, read when the view loads.
  bool showPageTitles = true;       // the page's title in the title bar (unless a title view is set)
  bool showActionButton = true;
  bool showReloadButton = true;
  bool showUrlInActionSheet = true; // the address as the action sheet's title
  QString dismissButtonTitle;       // the dismiss button's title when it brings none ("完成" when empty)
  // The dismiss button of modal mode (the left item of the title bar); a plain
  // button gets the dismiss title.
  void setDismissButton(Button* button);

  QUrl url;
  QPointer<WebView> webView;
  QPointer<Button> backButton;
  QPointer<Button> forwardButton;
  QPointer<Button> reloadButton;
  QPointer<Button> actionButton;
  QPointer<Button> dismissButton;

  // The browser in a navigation controller, ready to be presented.
  static NavigationController* modalBrowser(WebBrowserViewController* browser);
  // The address the action button's "open" sends out (tests; default: the desktop's browser).
  static void setOpenExternallyHandler(std::function<void(const QUrl&)> handler);

  void openInExternalBrowser();
  void copyAddress();
  void showActions();

 protected:
  void loadView() override;

 private:
  void updateButtons();
};
