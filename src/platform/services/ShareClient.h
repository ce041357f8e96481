#pragma once
#include <QPixmap>
#include <QSize>
#include <QStringList>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>

// The share-and-social-login client: holds the keys of the platforms it
// serves and recognises their URL callbacks. Sharing opens the platform's web
// share page in the browser, or a mail.
class QWidget;
class NavigationController;
class ViewController;
struct NavigationItem;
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

  // --- social log-in -------------------------------------------------------------
  // The platforms ("qq", "tencent", "sina") authorise in an in-app web page
  // of the provider: its consent page, whose approval comes back to the page
  // as a redirect to the provider's "/sns/PLATFORM/callback" with a code and
  // the state sent, which the client exchanges for the platform's access token. Without a provider
  // address the platforms are "not installed" here.
  struct SocialResponse {
    int responseCode = 0;  // 200 success, 501 not installed, 502 cancelled, other: failure
    int responseType = 0;  // one of the kinds below
    QVariantMap data;      // the token answer, or the profile
    QString message;
  };
  enum ResponseType { Oauth = 9, Authorize = 10, UserInfo = 11 };
  using SocialCompletion = std::function<void(const SocialResponse&)>;
  // The provider's address ("http://host:port"); empty switches log-in off.
  // The environment variable WENLO_SOCIAL_PROVIDER gives the first value.
  static void setLoginProvider(const QUrl& base);
  static QUrl loginProvider();
  static bool isLoginAvailable();
  // Runs a platform's log-in: the consent page is pushed on pushOn when given
  // (the bar items come from the navigation-bar hook), else presented over
  // presenter in a navigation controller of its own with a close button.
  // done runs once with an Authorize answer (cancelled: 502), unless the page
  // is left through the hook's own items.
  static void loginWithPlatform(const QString& platform, ViewController* presenter, NavigationController* pushOn,
                                SocialCompletion done);
  // The platform user's profile ("screen_name", "profile_image_url",
  // "openid", "uid", "access_token") for the token of the last log-in.
  static void requestUserInfo(const QString& platform, SocialCompletion done);
  // Called with the navigation item of each of the client's own pages.
  static void setNavigationItemHook(std::function<void(NavigationItem&)> hook);
  static std::function<void(NavigationItem&)> navigationItemHook();
  // The redirect address of a platform's consent page.
  static QString redirectUri(const QString& platform);
};
