#pragma once
#include "platform/services/WeChatClient.h"

// NOT_BUILT_YET: the single object that receives WeChat's answers (log-in
// and share). Until the log-in screens are built it only logs them.
class VKWXApiManager : public WXApiDelegate {
 public:
  static VKWXApiManager* sharedManager();
  void onResp(const WXBaseResp& resp) override;
  int answers = 0;
};
