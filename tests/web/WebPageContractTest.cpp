// The page address's query, the token refresh and the address hooks.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include "WebFixture.h"
#include "platform/UserDefaults.h"
#include "store/QivConfigUtil.h"
#include "web/SquareViewController.h"
#include "web/TopAtvViewController.h"
#include "web/WebPageContract.h"

namespace {
// These tests call static functions and show no view; the server matters for its address, which
// counts as the maker's site.
class WebPageContractTest : public WebTest {
 protected:
  // A null value removes the key, while an empty but non-null one is stored as an empty text.
  static void set(const char* key, const QString& value) {
    if (value.isNull())
      UserDefaults::standard().removeObjectForKey(QString::fromLatin1(key));
    else
      UserDefaults::standard().setString(value, QString::fromLatin1(key));
  }
  // Standard alphabet with padding; the share test makes the URL-safe form itself.
  static QString b64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }
};
}  // namespace

// The token holds each sign that could break a query. Left raw, its "&" would end the value early
// and add a stray item "d" to the list of keys.
TEST_F(WebPageContractTest, QueryFollowsTheBaseInItsOrderWithEncodedValues) {
  set("app_token", QStringLiteral("a+b/c=&d"));
  set(QivConfigUtil::kKidBirthday, QStringLiteral("2020-03-04"));
  set(QivConfigUtil::kKidGender, QStringLiteral("2"));
  // The base already ends in "&", so the query is expected right behind it with no separator of
  // its own.
  const QString base = server.baseUrl() + QStringLiteral("/mobile.php?mod=task&");
  const QString address = TopAtvViewController::getWebUrlStr(base);
  ASSERT_TRUE(address.startsWith(base + QStringLiteral("caller=2007&brithday=2020-03-04&prd_ver="))) << address.toStdString();
  // Cutting by length is right only because the assertion above has shown that the address begins
  // with the base.
  const QString query = address.mid(base.size());
  QStringList keys;
  // Takes what stands before the first "=", so an item with an empty value still gives its key.
  // The comparison below then fixes both the set of keys and their order, with "brithday" spelled
  // just so.
  for (const QString& item : query.split(QLatin1Char('&'))) keys << item.section(QLatin1Char('='), 0, 0);
  EXPECT_EQ(keys, (QStringList{"caller", "brithday", "prd_ver", "device_id", "format", "ver", "token", "gender",
                               "market_channel_id"}));
  // The token's "+", "/", "=" and "&" are escaped, so the page reads it back whole.
  EXPECT_TRUE(query.contains(QStringLiteral("&ver=1.1&token=a%2Bb%2Fc%3D%26d&gender=2&market_channel_id=appstore")))
      << query.toStdString();
  // "%2B" is read back as "+", and QUrlQuery leaves a plain "+" as it is, so this holds only if
  // the sign was escaped once and not twice.
  EXPECT_EQ(QUrlQuery(query).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), QStringLiteral("a+b/c=&d"));
  // This is the device id that SetUp stored in the user defaults.
  EXPECT_TRUE(query.contains(QStringLiteral("&device_id=0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9&format=json&")));
}

// With nothing stored, the token and birthday items stay in the query with empty values, and
// gender falls back to 1. A null base gives the start page.
TEST_F(WebPageContractTest, SignedOutNoGenderNoBirthdayAndTheStartPage) {
  const QString address = TopAtvViewController::getWebUrlStr(QString());
  EXPECT_TRUE(address.startsWith(server.baseUrl() + QStringLiteral("/phone/event/?caller=2007&brithday=&")))
      << address.toStdString();
  EXPECT_TRUE(address.contains(QStringLiteral("&ver=1.1&token=&gender=1&market_channel_id=appstore")));
  // An empty, non-null text counts as no base too.
  EXPECT_TRUE(TopAtvViewController::getWebUrlStr(QStringLiteral("")).startsWith(server.baseUrl() + "/phone/event/?caller="));
}

// Each address is rewritten as text: only the value of an item named exactly "token" changes, and
// the rest must come back character for character. An empty new token is a value like any other
// and clears the old one.
TEST_F(WebPageContractTest, TokenRefreshFillsEmptiesAndReplaces) {
  struct Case {
    const char* address;
    const char* token;
    const char* expected;
  };
  // SITE is put in for the server's base address, in the expected text as well. The new token is
  // given raw and expected escaped, as "x+y" becoming "x%2By". The address on port 1 shows that
  // the right kind of host is not enough: the port must match too.
  const Case cases[] = {
      // log-in fills the empty value, nothing else changes
      {"SITE/p?caller=2007&ver=1.1&token=&gender=1", "T1", "SITE/p?caller=2007&ver=1.1&token=T1&gender=1"},
      // log-out empties it
      {"SITE/p?caller=2007&token=T1&gender=1", "", "SITE/p?caller=2007&token=&gender=1"},
      // a new account replaces the old token
      {"SITE/p?caller=2007&token=T1&gender=1", "T2", "SITE/p?caller=2007&token=T2&gender=1"},
      // a page address without "?" (the notices page) behaves the same
      {"SITE/phone/notify.do&caller=2007&token=T1&gender=1", "", "SITE/phone/notify.do&caller=2007&token=&gender=1"},
      {"SITE/phone/notify.do&caller=2007&token=&gender=1", "T9", "SITE/phone/notify.do&caller=2007&token=T9&gender=1"},
      // the token is the last item, and a token with signs
      {"SITE/p?a=1&token=", "x+y", "SITE/p?a=1&token=x%2By"},
      // no token item, or only a look-alike: unchanged
      {"SITE/p?a=1&b=2", "T1", "SITE/p?a=1&b=2"},
      {"SITE/p?mytoken=1&a=2", "T1", "SITE/p?mytoken=1&a=2"},
      // the same token: unchanged
      {"SITE/p?token=T1", "T1", "SITE/p?token=T1"},
      // a pushed address that carries the token twice: both are the new one
      {"SITE/p?token=T1&a=1&token=T1", "T2", "SITE/p?token=T2&a=1&token=T2"},
      // another site's page never gets the token, nor loses what it has
      {"http://other.example/p?token=&a=1", "T1", "http://other.example/p?token=&a=1"},
      {"http://127.0.0.1:1/p?token=&a=1", "T1", "http://127.0.0.1:1/p?token=&a=1"},
      {"https://other.example/p?token=X", "", "https://other.example/p?token=X"},
  };
  // The maker's site is the stand-in server's.
  const auto site = [this](const char* text) { return QString::fromUtf8(text).replace("SITE", server.baseUrl()); };
  for (const Case& c : cases)
    EXPECT_EQ(WebPageContract::addressWithToken(site(c.address), QString::fromUtf8(c.token)), site(c.expected))
        << c.address << " / " << c.token;
}

// The query carries the account's token, so the test asks both who counts as the maker and what
// address is then opened. Scheme, host and port must all agree with the API address.
TEST_F(WebPageContractTest, OnlyTheMakersOwnSiteGetsTheQuery) {
  set("app_token", QStringLiteral("tk-secret"));
  const QUrl api(server.apiUrl());
  const QString host = api.host();
  const int port = api.port();
  struct Case {
    QString address;
    bool makers;
  };
  // Upper case in scheme and host makes no difference. In the address with "@", what stands before
  // that sign is user information and the host is evil.example; in the next one the maker's
  // address is only a query value. Neither may pass, though both contain the right host and port
  // as text.
  const Case cases[] = {
      {server.baseUrl() + "/phone/event/?", true},
      {QStringLiteral("HTTP://%1:%2/a?").arg(host.toUpper()).arg(port), true},
      {QStringLiteral("https://%1:%2/a?").arg(host).arg(port), false},  // another scheme is another site
      {QStringLiteral("http://%1:%2/a?").arg(host).arg(port + 1), false},
      {QStringLiteral("http://%1/a?").arg(host), false},
      {QStringLiteral("http://%1:%2@evil.example/a?").arg(host).arg(port), false},
      {QStringLiteral("http://evil.example/a?u=http://%1:%2/").arg(host).arg(port), false},
      {QStringLiteral("http://evil.example/activity?"), false},
      {QStringLiteral("file:///etc/passwd?"), false},
      {QStringLiteral("javascript:alert(1)//"), false},
      {QStringLiteral("data:text/html,<b>x</b>?"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WebPageContract::isMakersAddress(QUrl(c.address)), c.makers) << c.address.toStdString();
    // The same call serves both kinds of address, so callers need not check the site themselves.
    const QString page = TopAtvViewController::getWebUrlStr(c.address);
    if (c.makers) {
      // The upper-case address must come back with its case kept, which rules out passing it
      // through QUrl on the way, as that would lower the scheme and host.
      EXPECT_TRUE(page.startsWith(c.address + "caller=2007&")) << page.toStdString();
      EXPECT_TRUE(page.contains("&token=tk-secret&")) << page.toStdString();
    } else {
      // Equal to the input as a whole, so neither the token nor any other item was added.
      EXPECT_EQ(page, c.address);  // opened bare
    }
  }
}

// The hook is told from the path alone: "/loginInWebView" must match in full, with a query
// allowed, while sharing needs a payload after "/shareInWebView/". Whether that payload can be
// decoded does not change the hook, only what lands in the map.
TEST_F(WebPageContractTest, HooksAndSharePayloads) {
  const QJsonObject content{{"iconUrl", "http://h/i.png"}, {"title", "冬日故事节"}, {"linkUrl", "http://h/a"},
                            {"description", "一起来听故事"}};
  const QByteArray json = QJsonDocument(content).toJson(QJsonDocument::Compact);
  using H = WebPageContract::Hook;
  struct Case {
    QString url;
    H hook;
    bool decoded;
  };
  // The three bytes that are not UTF-8 encode to "//79", so that payload itself begins with
  // slashes and must still be taken as one. Payloads in the standard and in the URL-safe alphabet
  // are both expected to decode.
  const Case cases[] = {
      {"http://h/loginInWebView", H::Login, false},
      {"http://h/loginInWebView?x=1", H::Login, false},
      {"http://h/loginInWebView/", H::None, false},
      {"http://h/a/loginInWebView", H::None, false},
      {"http://h/shareInWebView/", H::None, false},
      {"http://h/shareInWebView", H::None, false},
      {"http://h/shareInWebView/" + b64(json), H::Share, true},
      {"http://h/shareInWebView/" + QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding)), H::Share, true},
      // malformed payloads: still the hook, with nothing decoded
      {"http://h/shareInWebView/%%not-base64", H::Share, false},
      {"http://h/shareInWebView/" + b64("\xff\xfe\xfd"), H::Share, false},       // not UTF-8
      {"http://h/shareInWebView/" + b64("{\"title\": \"x\""), H::Share, false},  // not JSON
      {"http://h/shareInWebView/" + b64("[1,2]"), H::Share, false},              // not an object
      {"http://h/phone/event/?caller=2007", H::None, false},
  };
  for (const Case& c : cases) {
    // Starts with an entry from an earlier use, so the check for an empty map below proves that a
    // failed decoding clears it and does not merely add nothing.
    QVariantMap share{{"stale", 1}};
    EXPECT_EQ(WebPageContract::hookForUrl(QUrl(c.url), &share), c.hook) << c.url.toStdString();
    // For the other hooks the map is not looked at, so nothing here fixes what becomes of it.
    if (c.hook == H::Share) {
      if (c.decoded) {
        EXPECT_EQ(share.value("title").toString(), QStringLiteral("冬日故事节")) << c.url.toStdString();
        EXPECT_EQ(share.value("linkUrl").toString(), QStringLiteral("http://h/a"));
      } else {
        EXPECT_TRUE(share.isEmpty()) << c.url.toStdString();
      }
    }
  }
}

// A tile's address is a base to which the page query is joined as plain text, so each one has to
// end in a separator.
TEST_F(WebPageContractTest, SquareTilesFollowTheSwitch) {
  const auto on = SquareViewController::tilesForSwitch(true);
  ASSERT_EQ(on.size(), 8);
  const QString site = server.baseUrl();
  EXPECT_EQ(on[0].address, site + "/mobile.php?etr=touch&mod=marketGoods&hidden=1&");
  EXPECT_EQ(on[2].address, site + "/mobile.php?etr=touch&mod=activityRotary&do=rotary&hidden=1&ac_id=5&");
  EXPECT_EQ(on[4].address, site + "/mobile/index.php?1=1&");
  // The seventh tile's query gets its separator before the pane's query.
  EXPECT_EQ(on[6].address, site + "/?hidden=2&caller=2007&");
  EXPECT_EQ(on[7].title, QStringLiteral("Pagoro"));
  // This tile opens the study room and not a web page, so it has no address; the loop below
  // therefore stops at index 6.
  EXPECT_TRUE(on[7].address.isEmpty());
  for (int i = 0; i < 7; ++i) {
    EXPECT_TRUE(on[i].address.endsWith(QLatin1Char('&'))) << i;
    const QString page = TopAtvViewController::getWebUrlStr(on[i].address);
    // For tile 4 this means ".../mobile/index.php?1=1&caller=2007&...", with one "&" at the joint.
    EXPECT_TRUE(page.startsWith(on[i].address + QStringLiteral("caller=2007&"))) << page.toStdString();
  }
  // Switched off, the study room moves from index 7 to index 0, so an index means a tile only
  // together with the state of the switch.
  const auto off = SquareViewController::tilesForSwitch(false);
  ASSERT_EQ(off.size(), 1);
  EXPECT_EQ(off[0].title, QStringLiteral("Pagoro"));
  EXPECT_EQ(off[0].image, QStringLiteral("scanChildrenBookImg"));
}
