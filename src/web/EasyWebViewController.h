#pragma once
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include "platform/ui/ViewController.h"
#include "views/ErrorPageView.h"

class Button;
class WebPageShare;
class WebView;

// A pushed pane with one page of the maker's site (the about page): back and
// reload buttons on its title strip and the pages' share hook
// ("/shareInWebView/<base64 JSON>"); no query is appended and no log-in hook.
class EasyWebViewController : public ViewController, public ErrorPageViewDelegate {
  Q_OBJECT
 public:
  EasyWebViewController(const QString& url, const QString& title, const QRect& frame, QObject* parent = nullptr);

  QString webUrl;  // the given address, later the last address allowed to load
  QRect viewFrame;
  QPointer<WebView> myWebView;
  QPointer<Button> backBtn;
  QPointer<Button> reloadBtn;
  bool isLoad = false;
  QPointer<ErrorPageView> errorPage;
  QVariantMap shareDict;

  bool shouldStartLoad(const QUrl& url);
  WebPageShare* share() const { return share_; }

  // ErrorPageViewDelegate
  QWidget* viewToShowErrorPage() override;
  void resendRequest() override;

 protected:
  void loadView() override;
  // An open share panel goes with the page.
  void viewWillDisappear(bool animated) override;

 private:
  WebPageShare* share_ = nullptr;  // a child
};
