#pragma once
#include <QPixmap>
#include <QSize>
#include <QStringList>
#include <QString>
#include <QUrl>

// The share-and-social-login client: holds the keys of the platforms it
// serves and recognises their URL callbacks. Sharing opens the platform's web
// share page in the browser, or a mail.
class QWidget;
class SharePanel;
class SharePanelDelegate;
struct ShareData;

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

  // --- the share panel ---------------------------------------------------------
  // Opens the panel over a view with the share's text, picture and platforms
  // ("qq", "qzone", "wxtimeline", "wxsession", "tencent", "sina", "email",
  // "sms"); the delegate fills in each platform's data and hears the close.
  // The application key is the one the share service knows the app by.
  static SharePanel* presentSnsIconSheetView(QWidget* over, const QString& appKey, const QString& text,
                                             const QPixmap& image, const QStringList& platforms,
                                             SharePanelDelegate* delegate);
  // The platform's name as the panel shows it ("QQ空间" ...).
  static QString platformName(const QString& platform);
  // The app a platform shares through ("微信" for both WeChat platforms).
  static QString platformAppName(const QString& platform);
  // No platform's own app is on this machine.
  static bool isPlatformAppInstalled(const QString& platform);
  enum class Outcome { Mail, WebPage, Clipboard, Nothing };
  // Sends one share: e-mail opens the desktop's mail program with the title,
  // text and link; a platform with a web share page opens it in the browser;
  // any other platform (its app is not here), or a page that cannot be opened,
  // puts the title, text and link on the clipboard and says so in a toast
  // over view.
  static Outcome postShare(const QString& platform, const ShareData& data, QWidget* view);
  // The text that goes to the clipboard or into the mail: title, text and
  // link, one a line, leaving out empty parts and a link the text holds.
  static QString shareText(const ShareData& data, bool withTitle);
  static QString shareLink(const ShareData& data);
  // "mailto:" with the title as subject and the text and link as body.
  static QUrl mailUrl(const ShareData& data);
};
