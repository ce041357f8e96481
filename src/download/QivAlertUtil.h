#pragma once
#include <QString>

// The two alerts of the download flow. Class-level operations only, main
// thread only.
class QivAlertUtil {
 public:
  QivAlertUtil() = delete;

  // "已达今日下载量上限"; its "知道了" records "user_download_limit" with the
  // account's daily limit, once per run of the app.
  static void alertDownloadLimitForOk();
  // "提醒": too little disk space; "确定" only closes it.
  static void alertNoDiskSpace();

  // The daily limit the message names.
  static constexpr long kDailyLimitShown = 30;
  // Forgets that the daily-limit event was recorded in this run (tests).
  static void resetForTesting();
};
