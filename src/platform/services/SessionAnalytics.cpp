/*
 * Passes session starts and exceptions on to Analytics as events, with the details joined into one
 * string; exceptions are dropped while crash reports are switched off, as they are at start.
 */
#include "platform/services/SessionAnalytics.h"

#include <atomic>

#include "platform/services/Analytics.h"

namespace {
std::atomic<bool> g_crashReports{false};
}

void SessionAnalytics::setCrashReportEnabled(bool enabled) { g_crashReports = enabled; }
bool SessionAnalytics::crashReportEnabled() { return g_crashReports; }

void SessionAnalytics::startWithAppId(const QString& appId, const QString& channel) {
  Analytics::event(QStringLiteral("session_start"), appId + QLatin1Char('|') + channel);
}

void SessionAnalytics::reportException(const QString& name, const QString& reason) {
  if (!g_crashReports) return;
  Analytics::event(QStringLiteral("exception"), name + QLatin1String(": ") + reason);
}
