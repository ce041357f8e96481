#pragma once
#include <QString>
#include <QUrl>

// An answer of the WeChat app returning to us through an URL callback.
struct WXBaseResp {
  int errCode = 0;
  int type = 0;        // 0 authorisation, 1 share
  QString code;        // authorisation code
  QString state;
  QString errStr;
};

// Receives what WeChat hands back.
class WXApiDelegate {
 public:
  virtual ~WXApiDelegate() = default;
  virtual void onReq(const QUrl& request) {}
  virtual void onResp(const WXBaseResp& resp) {}
};

// The WeChat client. There is no WeChat app on this machine: it reports
// "not installed" and refuses requests; URL callbacks are still parsed so
// that an answer arriving through the URL scheme reaches the delegate.
class WeChatClient {
 public:
  static bool registerApp(const QString& appId);
  static QString registeredAppId();
  static bool isWXAppInstalled();
  static bool isWXAppSupportApi();
  // Asks WeChat for an authorisation code; false when WeChat is missing.
  static bool sendAuthRequest(const QString& scope, const QString& state);
  // Handles wx<appid>://oauth?code=...&state=... and share answers.
  static bool handleOpenURL(const QUrl& url, WXApiDelegate* delegate);
};
