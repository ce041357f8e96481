/*
 * Reads the desktop entry from the source tree as text and looks in it for the schemes ShareClient
 * and AppServiceKeys give.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "BuildConfig.h"
#include "app/AppServiceKeys.h"
#include "platform/services/ShareClient.h"

namespace {

// The desktop entry registers every scheme the social platforms call back with.
TEST(DesktopEntryTest, RegistersTheCallbackSchemes) {
  QFile f(QStringLiteral(WENLO_SOURCE_DIR) + "/resources/desktop/wenlo.desktop");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString entry = QString::fromUtf8(f.readAll());
  ShareClient::setAppKey(AppServiceKeys::kAnalyticsAppKey);
  ShareClient::setQQ(AppServiceKeys::kQQAppId, AppServiceKeys::kQQAppKey, AppServiceKeys::kHomePage);
  // The closing semicolon makes the whole scheme match: an entry listing only wx12 fails for wx1.
  for (const QString& scheme : {AppServiceKeys::kWeChatAppId, ShareClient::qqScheme(), ShareClient::weiboScheme()})
    EXPECT_TRUE(entry.contains("x-scheme-handler/" + scheme + ";")) << scheme.toStdString();
  // The desktop puts the opened address in place of %u.
  EXPECT_TRUE(entry.contains("Exec=wenlo --open %u"));
}

}  // namespace
