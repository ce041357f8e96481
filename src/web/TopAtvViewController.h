#pragma once
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include "platform/ui/ViewController.h"
#include "views/ErrorPageView.h"

class Button;
class VKPushedView;
class WebPageShare;
class WebView;

// The activity page: one page of the maker's mobile site in a pushed pane
// with back and reload buttons on its title strip. The page address is the
// opener's base followed by the app's query (caller, birthday, version,
// device, token ...). The page asks the app for a log-in with the address
// "/loginInWebView" and for a share with "/shareInWebView/<base64 JSON>";
// after a log-in or log-out the page is loaded again with the new token.
class TopAtvViewController : public ViewController, public ErrorPageViewDelegate {
  Q_OBJECT
 public:
  // style 0: a page inside the personal centre (709 high); else on the main panes (624 high).
  // A null title shows "最新活动"; an empty one shows an empty header.
  TopAtvViewController(const QString& url, qint64 style, const QString& title, QObject* parent = nullptr);
  ~TopAtvViewController() override;

  QString baseUrl;
  qint64 style = 0;
  QString titleStr;
  QString loginOKUrlStr;
  QVariantMap shareDict;
  QPointer<WebView> myWebView;
  QPointer<ErrorPageView> errorPage;
  QPointer<Button> backBtn;
  QPointer<Button> reloadBtn;
  bool isLoad = false;

  // The page address of a base: the base (or the activity start page) followed by the query.
  static QString getWebUrlStr(const QString& base);
  // Loads loginOKUrlStr again with the current token when its token differs.
  void refreshWebForLogin();
  void loginInWebView();
  void shareInWebView();
  // Whether the web view may load a page: the hooks answer false.
  bool shouldStartLoad(const QUrl& url);
  WebPageShare* share() const { return share_; }

  // ErrorPageViewDelegate
  QWidget* viewToShowErrorPage() override;
  void resendRequest() override;

 protected:
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // An open share panel goes with the page.
  void viewWillDisappear(bool animated) override;

 private:
  void loadAddress(const QString& address);
  void didStartLoad();
  void didFinishLoad();
  void didFailLoadWithError(int code);
  WebPageShare* share_ = nullptr;  // a child
};
