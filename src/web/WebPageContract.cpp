#include "web/WebPageContract.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

#include "api/ApiBaseHelper.h"
#include "api/QivBizUtil.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/ui/WebView.h"
#include "store/QivConfigUtil.h"

namespace {
const QString kLoginPath = QStringLiteral("/loginInWebView");
const QString kSharePath = QStringLiteral("/shareInWebView/");

QString encoded(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

QString siteBase() {
  const QUrl api(ApiBaseHelper::chooseServerURL());
  return api.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash).toString();
}

// "scheme://host:port" with the scheme's default port written out, so that
// "http://h" and "http://H:80/" compare equal; empty for anything but a web address.
QString originOf(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty()) return {};
  int port = -1;
  if (scheme == QLatin1String("http")) port = url.port(80);
  else if (scheme == QLatin1String("https")) port = url.port(443);
  else return {};
  return scheme + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') + QString::number(port);
}
}  // namespace

namespace {
// What the query says of the account signed in: its child's birthday and
// gender, and its token.
struct AccountItems {
  QString birthday;
  QString gender;
  QString token;
};

AccountItems accountItems() {
  UserDefaults& defaults = UserDefaults::standard();
  AccountItems items;
  // No stored birthday is sent as an empty value; the pages cope with it.
  items.birthday = defaults.stringForKey(QString::fromLatin1(QivConfigUtil::kKidBirthday));
  items.gender = defaults.stringForKey(QString::fromLatin1(QivConfigUtil::kKidGender));
  if (items.gender.isEmpty()) items.gender = QStringLiteral("1");
  items.token = QivBizUtil::getApiToken();
  return items;
}

// The address with the value of its item key set to value, when it has
// that item (behind "?" or "&"); every time it has it (a page's server reads
// the last one).
QString withItem(const QString& address, const QString& key, const QString& value) {
  const QRegularExpression item(QStringLiteral("([?&])%1=([^&#]*)").arg(QRegularExpression::escape(key)));
  QList<QRegularExpressionMatch> found;
  for (auto it = item.globalMatch(address); it.hasNext();) found.append(it.next());
  QString out = address;
  for (auto m = found.crbegin(); m != found.crend(); ++m) out.replace(m->capturedStart(2), m->capturedLength(2), encoded(value));
  return out;
}
}  // namespace

namespace {
// A page of the maker's site that a web view showed for one family is asked
// for again, after a change of family, with the items of the family signed in
// then (or none): whichever pane shows it.
[[maybe_unused]] const bool kPagesFollowTheFamily = [] {
  WebView::setAddressForNewSession([](const QUrl& address) {
    return QUrl(WebPageContract::addressForSignedInAccount(address.toString(QUrl::FullyEncoded)));
  });
  return true;
}();
}  // namespace

QString WebPageContract::activityQuery() {
  const AccountItems account = accountItems();
  const QList<QPair<QString, QString>> pairs{{QStringLiteral("caller"), QStringLiteral("2007")},
                                             {QStringLiteral("brithday"), account.birthday},
                                             {QStringLiteral("prd_ver"), QivConfigUtil::getAppVersion()},
                                             {QStringLiteral("device_id"), QivBizUtil::getApiDeviceId()},
                                             {QStringLiteral("format"), QStringLiteral("json")},
                                             {QStringLiteral("ver"), QStringLiteral("1.1")},
                                             {QStringLiteral("token"), account.token},
                                             {QStringLiteral("gender"), account.gender},
                                             {QStringLiteral("market_channel_id"), QStringLiteral("appstore")}};
  QStringList items;
  for (const auto& [key, value] : pairs) items << key + QLatin1Char('=') + encoded(value);
  return items.join(QLatin1Char('&'));
}

QString WebPageContract::activityAddress(const QString& base) {
  const QString start = base.isEmpty() ? mobileSiteBase() + QStringLiteral("/phone/event/?") : base;
  if (!isMakersAddress(QUrl(start))) return start;
  return start + activityQuery();
}

bool WebPageContract::isWebPageAddress(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool WebPageContract::isMakersAddress(const QUrl& url) {
  const QString origin = originOf(url);
  if (origin.isEmpty()) return false;
  for (const QString& site : {ApiBaseHelper::chooseServerURL(), mobileSiteBase(), shopSiteBase(), videoStartPage()})
    if (originOf(QUrl(site)) == origin) return true;
  return false;
}

QString WebPageContract::addressWithToken(const QString& address, const QString& token) {
  if (!isMakersAddress(QUrl(address))) return address;
  // The token item may follow the "?" or an "&" (addresses such as the
  // notices page carry their query behind an "&" only).
  return withItem(address, QStringLiteral("token"), token);
}

QString WebPageContract::addressForSignedInAccount(const QString& address) {
  if (!isMakersAddress(QUrl(address))) return address;
  const AccountItems account = accountItems();
  // The child's data goes with the token it belongs to: a page that acted
  // as another family never keeps that family's child.
  QString out = withItem(address, QStringLiteral("token"), account.token);
  out = withItem(out, QStringLiteral("brithday"), account.birthday);
  return withItem(out, QStringLiteral("gender"), account.gender);
}

QVariantMap WebPageContract::decodeSharePayload(const QString& payload) {
  const QByteArray text = payload.trimmed().toLatin1();
  if (text.isEmpty()) return {};
  auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded)
    decoded = QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return {};
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString json = utf8.decode(*decoded);
  if (utf8.hasError()) return {};
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
  return doc.object().toVariantMap();
}

WebPageContract::Hook WebPageContract::hookForUrl(const QUrl& url, QVariantMap* share) {
  const QString path = url.path(QUrl::FullyDecoded);
  if (path == kLoginPath) return Hook::Login;
  if (path.size() > kSharePath.size() && path.startsWith(kSharePath)) {
    if (share) *share = decodeSharePayload(path.mid(kSharePath.size()));
    return Hook::Share;
  }
  return Hook::None;
}

WebPageContract::Hook WebPageContract::hookForRequest(const QUrl& url, const QUrl& page, QVariantMap* share) {
  const Hook hook = hookForUrl(url, share);
  if (hook == Hook::None || (isMakersAddress(url) && isMakersAddress(page))) return hook;
  qCWarning(lcWeb).noquote() << "a page of another site asks for the app's"
                             << (hook == Hook::Login ? "log-in" : "share") << "hook; refused:"
                             << page.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
  if (share) share->clear();
  return Hook::None;
}

QString WebPageContract::mobileSiteBase() { return siteBase(); }
QString WebPageContract::shopSiteBase() { return siteBase(); }
QString WebPageContract::videoStartPage() { return siteBase() + QStringLiteral("/video/"); }
QString WebPageContract::noticesPageAddress() { return siteBase() + QStringLiteral("/phone/notify.do&"); }
