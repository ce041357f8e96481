/*
 * Turns WeChat's answers and requests into alerts and notifications for the rest of the program.
 * An answer of type 1 concerns sharing and ends in an alert or a log line; other successful
 * answers are passed on by notification for the login to continue. Incoming requests arrive as
 * URLs whose host names the action, and a shown message is unpacked from the query and displayed
 * as text.
 */
#include "account/VKWXApiManager.h"

#include <QUrlQuery>
#include <QVariantMap>

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/AlertView.h"

VKWXApiManager* VKWXApiManager::sharedManager() {
  // Made once, even when first asked from two threads at once.
  static VKWXApiManager manager;
  return &manager;
}

void VKWXApiManager::onResp(const WXBaseResp& resp) {
  qCInfo(lcAccount) << "WeChat answer" << resp.type << resp.errCode;
  // Type 1 returns inside this block whatever its error code, so a share never posts the login
  // notification below.
  if (resp.type == 1) {
    if (resp.errCode == 0) {
      auto* alert = new AlertView(QString(), QStringLiteral("分享成功"), QString(), {QStringLiteral("确定")});
      alert->show();
    } else {
      qCInfo(lcAccount) << QStringLiteral("send back : %1").arg(resp.errCode);
    }
    return;
  }
  if (resp.errCode != 0) return;  // refused or cancelled
  // The listener gets the code together with the state, both unchanged; nothing is exchanged or
  // compared here.
  NotificationCenter::defaultCenter().post(
      Notifications::GetWeixinAccessToken, nullptr,
      QVariantMap{{QStringLiteral("code"), resp.code}, {QStringLiteral("state"), resp.state}});
}

// Only the two hosts tested here lead to an action, and any other URL is ignored.
void VKWXApiManager::onReq(const QUrl& request) {
  if (request.host() == QLatin1String("getmessage")) {
    onRequestAppMessage();
    return;
  }
  if (request.host() != QLatin1String("showmessage")) return;
  const QUrlQuery q(request);
  WXMediaMessage message;
  // A missing query item yields an empty string, so the message may have blank fields but is still
  // shown.
  message.title = q.queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded);
  message.description = q.queryItemValue(QStringLiteral("description"), QUrl::FullyDecoded);
  message.extInfo = q.queryItemValue(QStringLiteral("extinfo"), QUrl::FullyDecoded);
  // The thumbnail travels as base64 text; without that item the data is empty and the alert
  // reports 0 bytes.
  message.thumbData = QByteArray::fromBase64(q.queryItemValue(QStringLiteral("thumb")).toLatin1());
  onShowMediaMessage(message);
}

void VKWXApiManager::onShowMediaMessage(const WXMediaMessage& message) { viewContent(message); }

// The thumbnail appears only as its size in bytes, since the alert takes plain text.
QString VKWXApiManager::contentText(const WXMediaMessage& message) {
  return QStringLiteral("标题：%1 \n内容：%2 \n附带信息：%3 \n缩略图:%4 bytes\n\n")
      .arg(message.title, message.description, message.extInfo)
      .arg(qulonglong(message.thumbData.size()));
}

void VKWXApiManager::viewContent(const WXMediaMessage& message) {
  auto* alert = new AlertView(QStringLiteral("消息来自微信"), contentText(message), QString(), {QStringLiteral("OK")});
  alert->show();
}
