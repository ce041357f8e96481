#include "platform/services/WeChatClient.h"

#include <QUrlQuery>

#include "platform/Log.h"

namespace {
QString g_appId;
}

bool WeChatClient::registerApp(const QString& appId) {
  g_appId = appId;
  return !appId.isEmpty();
}

QString WeChatClient::registeredAppId() { return g_appId; }
bool WeChatClient::isWXAppInstalled() { return false; }
bool WeChatClient::isWXAppSupportApi() { return false; }

bool WeChatClient::sendAuthRequest(const QString& scope, const QString& state) {
  qCInfo(lcPlatform) << "WeChat authorisation asked (" << scope << state << ") but WeChat is not installed";
  return false;
}

bool WeChatClient::handleOpenURL(const QUrl& url, WXApiDelegate* delegate) {
  if (g_appId.isEmpty() || url.scheme() != g_appId) return false;
  const QUrlQuery q(url);
  WXBaseResp resp;
  resp.type = url.host() == QLatin1String("oauth") ? 0 : 1;
  resp.code = q.queryItemValue("code");
  resp.state = q.queryItemValue("state");
  resp.errCode = q.hasQueryItem("ret") ? q.queryItemValue("ret").toInt() : (resp.type == 0 && resp.code.isEmpty() ? -2 : 0);
  resp.errStr = q.queryItemValue("errStr");
  if (delegate) delegate->onResp(resp);
  return true;
}
