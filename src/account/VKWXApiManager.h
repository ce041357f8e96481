#pragma once
#include <QUrl>

#include "platform/services/WeChatClient.h"

// The single object that receives every call-back of the WeChat client: the
// answers to log-in requests (handed to the log-in dialog as
// "GetWeixinAccessToken" with the code and the state), to shares ("分享成功"),
// and the messages WeChat asks the app to show.
class VKWXApiManager : public WXApiDelegate {
 public:
  static VKWXApiManager* sharedManager();
  void onResp(const WXBaseResp& resp) override;
  void onReq(const QUrl& request) override;
  void onShowMediaMessage(const WXMediaMessage& message);
  void onRequestAppMessage() {}
  void viewContent(const WXMediaMessage& message);
  // The text of the alert that shows a message of WeChat.
  static QString contentText(const WXMediaMessage& message);
};
