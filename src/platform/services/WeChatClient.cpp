#include "platform/services/WeChatClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrlQuery>

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/services/SingleInstance.h"
#include "platform/services/ShareClient.h"
#include "platform/ui/WebView.h"

namespace {
QString g_appId;
QPointer<WebView> g_window;
std::function<void(const QUrl&)> handOverOnTheAppsSocket();

std::function<void(const QUrl&)>& opener() {
  static std::function<void(const QUrl&)> fn = handOverOnTheAppsSocket();
  return fn;
}

std::function<void(const QUrl&)> handOverOnTheAppsSocket() {
  // WeChat's answer comes back the way an URL opened with the app comes from
  // outside: over the app's own socket, as a second start hands its URL over.
  // The authorisation code never goes on a command line (which every user of
  // the machine can read).
  return [](const QUrl& url) {
    const QByteArray message =
        QJsonDocument(QJsonObject{{QStringLiteral("open"), url.toString(QUrl::FullyEncoded)}}).toJson(QJsonDocument::Compact);
    // The socket's other end is this process's main thread: sent from a worker.
    Dispatch::global([message] {
      const SingleInstance::Sent sent = SingleInstance::sendToRunning(message);
      if (sent != SingleInstance::Sent::Sent)
        qCWarning(lcPlatform) << "WeChat's answer did not reach the app:" << SingleInstance::describe(sent);
    });
  };
}
}  // namespace

bool WeChatClient::registerApp(const QString& appId) {
  g_appId = appId;
  return !appId.isEmpty();
}

QString WeChatClient::registeredAppId() { return g_appId; }
bool WeChatClient::isWXAppInstalled() { return ShareClient::isLoginAvailable(); }
bool WeChatClient::isWXAppSupportApi() { return ShareClient::isLoginAvailable(); }
void WeChatClient::setCallbackOpener(std::function<void(const QUrl&)> fn) {
  opener() = fn ? std::move(fn) : handOverOnTheAppsSocket();
}
WebView* WeChatClient::consentWindow() { return g_window; }

QUrl WeChatClient::oauthEndpoint() {
  return ShareClient::isLoginAvailable() ? ShareClient::loginProvider() : QUrl(QStringLiteral("https://api.weixin.qq.com"));
}

bool WeChatClient::sendAuthRequest(const QString& scope, const QString& state) {
  if (!isWXAppInstalled() || g_appId.isEmpty()) {
    qCInfo(lcPlatform) << "WeChat authorisation asked (" << scope << state << ") but WeChat is not installed";
    return false;
  }
  // The page comes back to the provider's callback address; the stand-in app
  // then answers the way WeChat does, with "APPID://oauth?code=...&state=...".
  const QString callback = ShareClient::redirectUri(QStringLiteral("wechat"));
  const QString appId = g_appId;
  QUrl url = ShareClient::loginProvider();
  url.setPath(QStringLiteral("/sns/wechat/authorize"));
  QUrlQuery q;
  q.addQueryItem(QStringLiteral("appid"), g_appId);
  q.addQueryItem(QStringLiteral("scope"), scope);
  q.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(state)));
  q.addQueryItem(QStringLiteral("redirect_uri"), QString::fromLatin1(QUrl::toPercentEncoding(callback)));
  url.setQuery(q);
  if (g_window) g_window->deleteLater();
  // WeChat "takes over the screen": its page in a window of its own.
  g_window = new WebView(QRectF(0, 0, 480, 720));
  g_window->setWindowTitle(QStringLiteral("微信"));
  g_window->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<WebView> window = g_window;
  g_window->shouldStartLoad = [window, callback, appId](const QUrl& target) {
    if (!target.toString(QUrl::FullyEncoded).startsWith(callback)) return true;
    if (window) window->close();
    QUrl answer;
    answer.setScheme(appId);
    answer.setHost(QStringLiteral("oauth"));
    answer.setQuery(target.query(QUrl::FullyEncoded), QUrl::StrictMode);
    opener()(answer);
    return false;
  };
  g_window->loadRequest(url);
  g_window->show();
  return true;
}

bool WeChatClient::handleOpenURL(const QUrl& url, WXApiDelegate* delegate) {
  if (g_appId.isEmpty() || url.scheme() != g_appId) return false;
  const QUrlQuery q(url);
  if (url.host() == QLatin1String("showmessage")) {
    if (delegate) delegate->onReq(url);
    return true;
  }
  WXBaseResp resp;
  resp.type = url.host() == QLatin1String("oauth") ? 0 : 1;
  resp.code = q.queryItemValue("code", QUrl::FullyDecoded);
  resp.state = q.queryItemValue("state", QUrl::FullyDecoded);
  resp.errCode = q.hasQueryItem("ret") ? q.queryItemValue("ret").toInt() : (resp.type == 0 && resp.code.isEmpty() ? -2 : 0);
  resp.errStr = q.queryItemValue("errStr", QUrl::FullyDecoded);
  if (delegate) delegate->onResp(resp);
  return true;
}
