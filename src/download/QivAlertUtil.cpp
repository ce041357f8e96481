/*
 * Shows the two download alerts and reports the first acknowledged limit alert to analytics. A
 * flag shared by all calls keeps that event to one per run.
 */
#include "download/QivAlertUtil.h"

#include "platform/services/Analytics.h"
#include "store/QivConfigUtil.h"
#include "views/BlockAlertView.h"

namespace {
bool g_limitEventRecorded = false;  // once per run of the app
}

void QivAlertUtil::alertDownloadLimitForOk() {
  BlockAlertView alert;
  alert.showAlertWithTitle(
      QStringLiteral("已达今日下载量上限"),
      QStringLiteral("为保证服务质量，用户每日最大下载数为%1个。在线播放没有限制。").arg(kDailyLimitShown),
      [](qint64 index) {
        // Index 0 is the "知道了" button. The alert still appears each time; only the event is held
        // back. Its value comes from the configuration, while the text uses kDailyLimitShown.
        if (index != 0 || g_limitEventRecorded) return;
        g_limitEventRecorded = true;
        Analytics::event(QStringLiteral("user_download_limit"),
                         QString::number(quint64(QivConfigUtil::getDownloadLimitDayCount())));
      },
      QStringLiteral("知道了"), {});
}

void QivAlertUtil::alertNoDiskSpace() {
  BlockAlertView alert;
  alert.showAlertWithTitle(QStringLiteral("提醒"),
                           QStringLiteral("没有足够的磁盘空间可供下载，请清理磁盘后重试"),
                           [](qint64) {}, QStringLiteral("确定"), {});
}

void QivAlertUtil::resetForTesting() { g_limitEventRecorded = false; }
