/*
 * Turns a piece of content into whichever form of sharing works on a desktop. postShare tries a
 * mail or the platform's web page first and falls back to the clipboard; shareText, shareLink and
 * shareUrl prepare what it sends. Keys and the panel size are kept in process-wide variables, so
 * they have to be set before the callback check or a new panel reads them.
 */
#include "platform/services/ShareClient.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHash>
#include <QUrlQuery>

#include "platform/Log.h"
#include "platform/services/SharePanel.h"
#include "platform/ui/Toast.h"

namespace {
QString g_shareAppKey, g_qqAppId, g_qqAppKey, g_qqUrl, g_wxAppId, g_wxSecret, g_wxUrl, g_sinaRedirect;
bool g_shareLog = false;
bool g_qqWeb = false;
QSize g_panel(520, 480);
}  // namespace

void ShareClient::setAppKey(const QString& key) { g_shareAppKey = key; }
QString ShareClient::appKey() { return g_shareAppKey; }
void ShareClient::setLogEnabled(bool on) { g_shareLog = on; }
void ShareClient::setSharePanelSize(const QSize& size) { g_panel = size; }
QSize ShareClient::sharePanelSize() { return g_panel; }
void ShareClient::setQQ(const QString& appId, const QString& appKey, const QString& url) {
  g_qqAppId = appId;
  g_qqAppKey = appKey;
  g_qqUrl = url;
}
void ShareClient::setQQWebLoginAllowed(bool allowed) { g_qqWeb = allowed; }
void ShareClient::setWeChat(const QString& appId, const QString& appSecret, const QString& url) {
  g_wxAppId = appId;
  g_wxSecret = appSecret;
  g_wxUrl = url;
}
void ShareClient::openSinaSSO(const QString& redirectUrl) { g_sinaRedirect = redirectUrl; }

QString ShareClient::qqScheme() { return QStringLiteral("tencent") + g_qqAppId; }
QString ShareClient::weiboScheme() { return QStringLiteral("wb") + g_shareAppKey; }

bool ShareClient::handleOpenURL(const QUrl& url) {
  const QString scheme = url.scheme();
  // An unset id must not match: without the tests, an empty QQ id would claim the bare scheme
  // "tencent", and an empty WeChat id a URL with no scheme.
  const bool ours = (!g_qqAppId.isEmpty() && scheme == qqScheme()) ||
                    (!g_shareAppKey.isEmpty() && scheme == weiboScheme()) ||
                    (!g_wxAppId.isEmpty() && scheme == g_wxAppId);
  if (g_shareLog) qCInfo(lcPlatform) << "share client callback" << url << (ours ? "handled" : "ignored");
  return ours;
}

QUrl ShareClient::shareUrl(const QString& platform, const QString& text, const QString& link,
                           const QString& imageUrl) {
  QUrl url;
  QUrlQuery q;
  if (platform == QLatin1String("sina")) {
    url = QUrl("https://service.weibo.com/share/share.php");
    q.addQueryItem("title", text);
    q.addQueryItem("url", link);
    if (!imageUrl.isEmpty()) q.addQueryItem("pic", imageUrl);
  } else if (platform == QLatin1String("qzone")) {
    url = QUrl("https://sns.qzone.qq.com/cgi-bin/qzshare/cgi_qzshare_onekey");
    q.addQueryItem("title", text);
    q.addQueryItem("url", link);
    if (!imageUrl.isEmpty()) q.addQueryItem("pics", imageUrl);
  } else if (platform == QLatin1String("tencent")) {
    url = QUrl("https://share.v.t.qq.com/index.php");
    q.addQueryItem("c", "share");
    q.addQueryItem("a", "index");
    q.addQueryItem("title", text);
    q.addQueryItem("url", link);
  } else if (platform == QLatin1String("email")) {
    url = QUrl("mailto:");
    q.addQueryItem("subject", text);
    q.addQueryItem("body", text + "\n" + link);
  } else if (platform == QLatin1String("sms")) {
    url = QUrl("sms:");
    q.addQueryItem("body", text + " " + link);
  } else {
    return {};  // "qq", "wxsession", "wxtimeline" need their apps
  }
  url.setQuery(q);
  return url;
}

bool ShareClient::share(const QString& platform, const QString& text, const QString& link,
                        const QString& imageUrl) {
  const QUrl url = shareUrl(platform, text, link, imageUrl);
  // There is no web page for this platform; false sends postShare on to the clipboard.
  if (url.isEmpty()) return false;
  return QDesktopServices::openUrl(url);
}

SharePanel* ShareClient::presentSnsIconSheetView(QWidget* over, const QString& appKey, const QString& text,
                                                 const QPixmap& image, const QStringList& platforms,
                                                 SharePanelDelegate* delegate) {
  if (!over) return nullptr;
  if (g_shareLog) qCInfo(lcPlatform) << "share panel for app key" << appKey << platforms;
  // The panel is a child of over and deletes itself after closing, so a caller that keeps the
  // pointer has to allow for that.
  return new SharePanel(over, text, image, platforms, delegate);
}

QString ShareClient::platformName(const QString& platform) {
  static const QHash<QString, QString> names{
      {"qq", QStringLiteral("QQ")},           {"qzone", QStringLiteral("QQ空间")},
      {"wxtimeline", QStringLiteral("朋友圈")}, {"wxsession", QStringLiteral("微信好友")},
      {"tencent", QStringLiteral("腾讯微博")},  {"sina", QStringLiteral("新浪微博")},
      {"email", QStringLiteral("邮件")},        {"sms", QStringLiteral("短信")}};
  return names.value(platform, platform);
}

QString ShareClient::platformAppName(const QString& platform) {
  if (platform == QLatin1String("qq") || platform == QLatin1String("qzone")) return QStringLiteral("QQ");
  if (platform.startsWith(QLatin1String("wx"))) return QStringLiteral("微信");
  if (platform == QLatin1String("sina")) return QStringLiteral("微博");
  return platformName(platform);
}

// With this answer, postShare tries the web page for each platform but "email".
bool ShareClient::isPlatformAppInstalled(const QString&) { return false; }

QUrl ShareClient::mailUrl(const ShareData& data) {
  // The parts are encoded before they are joined, so an "&" or a line break in them cannot end a
  // field: "A & B" becomes "A%20%26%20B". The title is the subject, so the body leaves it out.
  return QUrl::fromEncoded("mailto:?subject=" + QUrl::toPercentEncoding(data.title) +
                           "&body=" + QUrl::toPercentEncoding(shareText(data, false)));
}

QString ShareClient::shareLink(const ShareData& data) {
  // The first address found wins: the share's own url, then urlResource, then
  // wxTimelineUrlResource.
  if (!data.url.isEmpty()) return data.url;
  if (data.urlResource.isSet()) return data.urlResource.url;
  if (data.wxTimelineUrlResource.isSet()) return data.wxTimelineUrlResource.url;
  return {};
}

QString ShareClient::shareText(const ShareData& data, bool withTitle) {
  QStringList lines;
  if (withTitle && !data.title.isEmpty()) lines << data.title;
  if (!data.text.isEmpty()) lines << data.text;
  const QString link = shareLink(data);
  // With title "T", text "Hi" and link "L" the result is three lines; if the text is "Hi L" it is
  // two, as the link is in it already.
  if (!link.isEmpty() && !data.text.contains(link)) lines << link;
  return lines.join(QLatin1Char('\n'));
}

ShareClient::Outcome ShareClient::postShare(const QString& platform, const ShareData& data, QWidget* view) {
  if (platform == QLatin1String("email")) {
    // If the mail address cannot be opened, control goes on to the clipboard below.
    if (QDesktopServices::openUrl(mailUrl(data))) return Outcome::Mail;
  } else if (!isPlatformAppInstalled(platform)) {
    // The web page gets one text, so the title stands in just when the text is empty. "qq",
    // "wxsession" and "wxtimeline" have no page and go on to the clipboard.
    const QString text = data.text.isEmpty() ? data.title : data.text;
    if (share(platform, text, shareLink(data))) return Outcome::WebPage;
  }
  const QString all = shareText(data, true);
  // Leaves before the clipboard is touched, so an empty share does not wipe what the user had
  // copied.
  if (all.isEmpty()) return Outcome::Nothing;
  QGuiApplication::clipboard()->setText(all);
  if (view)
    Toast::showToast(QStringLiteral("这里没有安装%1，分享内容已复制，可以粘贴给朋友").arg(platformAppName(platform)), view,
                     true, 2.0);
  return Outcome::Clipboard;
}
