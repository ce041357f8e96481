#pragma once
#include <QPointer>
#include <QString>
#include <functional>

#include "platform/services/ShareClient.h"
#include "platform/ui/ViewController.h"

class WebView;

// The share client's authorisation page: the provider's consent page in a
// web view. A redirect to the platform's callback address ends it: with a
// code, the code is exchanged for the access token; with an error, the user
// declined. The page then closes itself and the completion runs once.
class SocialAuthController : public ViewController {
  Q_OBJECT
 public:
  SocialAuthController(const QString& platform, const QString& state, ShareClient::SocialCompletion done,
                       QObject* parent = nullptr);
  QString platform() const { return platform_; }
  QPointer<WebView> webView;
  // The address of the consent page.
  QUrl authorizeUrl() const;
  // Follows a navigation of the page; false when it was the callback.
  bool handleNavigation(const QUrl& url);
  // Ends without an answer to the completion (the page was left by the user
  // through the bar's own items) or with a cancel.
  void cancel();
  // Closes the page the way it was opened.
  void close();

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  void finish(const ShareClient::SocialResponse& response);
  QString platform_;
  QString state_;
  ShareClient::SocialCompletion done_;
  bool finished_ = false;
};
