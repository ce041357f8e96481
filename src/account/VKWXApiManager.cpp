#include "account/VKWXApiManager.h"

#include "platform/Log.h"

VKWXApiManager* VKWXApiManager::sharedManager() {
  static VKWXApiManager manager;
  return &manager;
}

void VKWXApiManager::onResp(const WXBaseResp& resp) {
  ++answers;
  qCInfo(lcAccount) << "WeChat answer" << resp.type << resp.errCode;
}
