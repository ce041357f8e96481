#pragma once
#include <QString>

// The app's registrations with the outside services it talks to. These are
// this build's own keys; a distribution build replaces them.
namespace AppServiceKeys {
// Usage analytics (24 hexadecimal characters); its install-tracking ping goes
// to the host of the API server in use.
inline const QString kAnalyticsAppKey = QStringLiteral("5f3a9c2e7b1d4a6c8e0f2b4d");
// The second analytics client (32 upper-case hexadecimal characters).
inline const QString kSessionAnalyticsAppId = QStringLiteral("7C1E4B9A2D6F4E08A3C5B7D9E1F20364");
// The store id of the app for the rating prompt.
inline const QString kStoreAppId = QStringLiteral("1000000001");
// WeChat.
inline const QString kWeChatAppId = QStringLiteral("wx5a1c3e7b9d2f4068");
inline const QString kWeChatAppSecret = QStringLiteral("3b8e1f6c9a2d4e7f0b5c8a1d3e6f9b2c");
// QQ (the QQ callback scheme is "tencent" followed by the app id).
inline const QString kQQAppId = QStringLiteral("100424468");
inline const QString kQQAppKey = QStringLiteral("c7394704798a158208a74ab60104f0ba");
// The maker's home page handed to the social platforms, and the Weibo
// single-sign-on callback.
inline const QString kHomePage = QStringLiteral("http://www.wenlo.example/");
inline const QString kWeiboRedirectUrl = QStringLiteral("http://sns.whalecloud.example/sina2/callback");
// The crash reporter.
inline const QString kCrashReporterAppId = QStringLiteral("wenlo-tablet");
// The channel of this distribution.
inline const QString kChannel = QStringLiteral("App Store");
}  // namespace AppServiceKeys
