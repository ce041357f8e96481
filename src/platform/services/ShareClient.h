#pragma once
#include <QSize>
#include <QString>
#include <QUrl>

// The share-and-social-login client: holds the keys of the platforms it
// serves and recognises their URL callbacks. Sharing opens the platform's web
// share page in the browser, or a mail.
class ShareClient {
 public:
  static void setAppKey(const QString& key);
  static QString appKey();
  static void setLogEnabled(bool on);
  static void setSharePanelSize(const QSize& size);
  static QSize sharePanelSize();
  static void setQQ(const QString& appId, const QString& appKey, const QString& url);
  static void setQQWebLoginAllowed(bool allowed);
  static void setWeChat(const QString& appId, const QString& appSecret, const QString& url);
  static void openSinaSSO(const QString& redirectUrl);

  // The URL schemes the platforms call us back with.
  static QString qqScheme();     // "tencent" + QQ app id
  static QString weiboScheme();  // "wb" + share app key
  static bool handleOpenURL(const QUrl& url);

  // The web page that shares text and a link on a platform ("sina", "qzone",
  // "tencent", "email", "sms"); empty for a platform that needs its app.
  static QUrl shareUrl(const QString& platform, const QString& text, const QString& link,
                       const QString& imageUrl = {});
  // Opens it; false when the platform cannot be reached from this machine.
  static bool share(const QString& platform, const QString& text, const QString& link,
                    const QString& imageUrl = {});
};
