#pragma once
#include <QString>
#include <QStringList>

// Writes a short report when the program dies of a fatal signal; the next
// start logs the reports left behind and files them as seen.
class CrashReporter {
 public:
  // Installs the handlers and logs (then files away) earlier reports.
  static void startWithAppId(const QString& appId);
  static QString reportsFolder();
  // Reports not yet logged by a start.
  static QStringList pendingReports();
};
