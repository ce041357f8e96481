#pragma once
#include <QString>

// The second analytics client: sessions with an application id and channel,
// and reports of uncaught failures. Its records share the usage-analytics
// queue (tagged "session") and leave with the same batches.
class SessionAnalytics {
 public:
  static void setCrashReportEnabled(bool enabled);
  static bool crashReportEnabled();
  static void startWithAppId(const QString& appId, const QString& channel);
  static void reportException(const QString& name, const QString& reason);
};
