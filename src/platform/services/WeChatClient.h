#pragma once
#include <QString>
#include <QUrl>
#include <functional>

// An answer of the WeChat app returning to us through an URL callback.
struct WXBaseResp {
  int errCode = 0;
  int type = 0;        // 0 authorisation, 1 share
  QString code;        // authorisation code
  QString state;
  QString errStr;
};

// A message WeChat asks the app to show.
struct WXMediaMessage {
  QString title;
  QString description;
  QString extInfo;
  QByteArray thumbData;
};

// Receives what WeChat hands back.
class WXApiDelegate {
 public:
  virtual ~WXApiDelegate() = default;
  virtual void onReq(const QUrl& request) {}
  virtual void onResp(const WXBaseResp& resp) {}
};

// The WeChat client. There is no WeChat app on this machine. When a provider
// address is set (ShareClient::setLoginProvider, or WENLO_SOCIAL_PROVIDER),
// the provider's WeChat consent page stands in for the app: it opens in a
// window of its own, and its answer comes back the way WeChat's does, as an
// URL "APPID://oauth?code=...&state=..." opened with the app ("wenlo --open
// URL"), which hands it to handleOpenURL(). Without a provider WeChat is "not
// installed" and requests are refused.
class WeChatClient {
 public:
  static bool registerApp(const QString& appId);
  static QString registeredAppId();
  static bool isWXAppInstalled();
  static bool isWXAppSupportApi();
  // Asks WeChat for an authorisation code; false when WeChat is missing.
  static bool sendAuthRequest(const QString& scope, const QString& state);
  // Handles APPID://oauth?code=...&state=... and share answers
  // (APPID://platformId=wechat?ret=0), and requests of WeChat
  // (APPID://showmessage?title=...&description=...&extinfo=...).
  static bool handleOpenURL(const QUrl& url, WXApiDelegate* delegate);
  // The base of WeChat's OAuth endpoint ("https://api.weixin.qq.com", or the
  // provider here).
  static QUrl oauthEndpoint();
  // How the stand-in app returns its answer (default: the message a second
  // start with "--open URL" would hand over, sent on the app's own socket,
  // SingleInstance); tests hand it straight to the app. None: the default.
  static void setCallbackOpener(std::function<void(const QUrl&)> opener);
  // The stand-in app's window while it asks (tests), or null.
  static class WebView* consentWindow();
};
