#pragma once
#include <QString>
#include <QUrl>
#include <QVariantMap>

// What the maker's mobile pages and the app agree on: the query the app
// appends to a page address, the two address hooks by which a page asks the
// app for a log-in or a share, the token refresh after a log-in or log-out,
// and where the maker's sites are (the API server's own host).
class WebPageContract {
 public:
  WebPageContract() = delete;

  // The query appended to a page address: caller, brithday, prd_ver,
  // device_id, format, ver, token, gender and market_channel_id, each value
  // percent-encoded, joined by "&" (no leading separator).
  static QString activityQuery();
  // base followed directly by the query; base is the activity start page
  // "/phone/event/?" of the mobile site when it is empty. The query holds the
  // log-in token and the child's data: an address of any other site than the
  // maker's own comes back bare.
  static QString activityAddress(const QString& base);

  // The address with the value of its "token" item set to token (percent-encoded):
  // filled after a log-in, emptied after a log-out, replaced after a change of
  // account. An address without a token item, or of another site than the
  // maker's own, comes back unchanged.
  static QString addressWithToken(const QString& address, const QString& token);
  // The address acting as the account signed in now: its "token", "brithday"
  // and "gender" items (those it has) set as activityQuery sets them. Another
  // site's address comes back unchanged.
  static QString addressForSignedInAccount(const QString& address);

  // Whether an address is a page of the maker's own site: http or https on the
  // scheme, host and port of the API address in use or of the deployment's
  // web sites. Only these get the token, the child's data and the script bridge.
  static bool isMakersAddress(const QUrl& url);
  // Whether an address a page or the server hands over is a web page of any
  // site (http or https with a host): what may be opened, fetched or shared.
  static bool isWebPageAddress(const QString& address);

  enum class Hook { None, Login, Share };
  // Which hook a page's request asks for. For a share, *share receives the
  // decoded content (empty when the payload is not base64 of a UTF-8 JSON object).
  static Hook hookForUrl(const QUrl& url, QVariantMap* share = nullptr);
  // The hook a request of the page shown asks for: only the maker's own
  // pages may ask (as for the script bridge), so the request's address and
  // the page that makes it must both be the maker's; any other gives None
  // (the request loads as a plain address).
  static Hook hookForRequest(const QUrl& url, const QUrl& page, QVariantMap* share = nullptr);
  // The JSON object inside a share payload (standard or URL-safe base64), or empty.
  static QVariantMap decodeSharePayload(const QString& payload);

  // "http://host:port" of the maker's mobile site, shop site and video site.
  static QString mobileSiteBase();
  static QString shopSiteBase();
  static QString videoStartPage();
  // The notices page's address ("/phone/notify.do&" on the mobile site).
  static QString noticesPageAddress();
};
