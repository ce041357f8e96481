// Pages of another site than the maker's, served from a loopback server of the
// test: what the app hands them (the token, the child's data, the script
// bridge, other schemes) and what they can make it open.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QImage>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "HostileSite.h"
#include "WebFixture.h"
#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "catalog/MoreStoriesViewController.h"
#include "model/AdItem.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/WebView.h"
#include "store/QivConfigUtil.h"
#include "platform/ui/WebViewJavascriptBridge.h"
#include "web/FullScreenWebViewController.h"
#include "web/TopAtvViewController.h"
#include "web/VKEasyWebViewController.h"
#include "web/WebScriptBridge.h"
#include "web/WebPageContract.h"
#include "web/WebPageShare.h"
#include "platform/services/SharePanel.h"

namespace {
const QString kToken = QStringLiteral("tk-secret-4711");
const QString kDeviceId = QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");

class HostilePageTest : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    UserDefaults& d = UserDefaults::standard();
    d.setString(kToken, QStringLiteral("app_token"));
    d.setString(QStringLiteral("2019-07-08"), QString::fromLatin1(QivConfigUtil::kKidBirthday));
    d.setString(QStringLiteral("2"), QString::fromLatin1(QivConfigUtil::kKidGender));
  }
  void TearDown() override {
    delete stack.data();
    WebTest::TearDown();
  }
  TopAtvViewController* openActivity(const QString& base) {
    stack = new StackedViewController(new ViewController());
    show(stack, 1024, 709);
    auto* pane = new TopAtvViewController(base, 1, QStringLiteral("活动"));
    stack->pushViewController(pane, false);
    return pane;
  }
  // Nothing of the account or the child reached the other site.
  void expectNothingHandedOver() {
    EXPECT_FALSE(other.sawText(kToken));
    EXPECT_FALSE(other.sawText(kDeviceId));
    EXPECT_FALSE(other.sawText(QStringLiteral("brithday")));
    EXPECT_FALSE(other.sawText(QStringLiteral("2019-07-08")));
  }
  HostileSite other;
  QPointer<StackedViewController> stack;
};
}  // namespace

TEST_F(HostilePageTest, PushAndBannerOfAnotherSiteOpenBareWithoutTokenOrChildData) {
  // A push of an activity page on another host.
  buildRootScreen();
  AppDelegate::shared()->pushWithNotification(
      {{"objtype", "atvweb"}, {"url", other.url("/activity?")}, {"objname", "活动"}});
  ASSERT_TRUE(waitUntil([&] { return !other.targetsFor("/activity").isEmpty(); }, 15000));
  EXPECT_EQ(other.targetsFor("/activity").value(0), QStringLiteral("/activity?"));

  // A banner (or a square tile, a notice) of another host.
  TopAtvViewController* pane = openActivity(other.url("/banner?id=3&"));
  ASSERT_TRUE(waitUntil([&] { return !other.targetsFor("/banner").isEmpty(); }, 15000));
  EXPECT_EQ(other.targetsFor("/banner").value(0), QStringLiteral("/banner?id=3&"));
  ASSERT_TRUE(waitUntil([&] { return pane->isLoad; }, 15000));

  // The token refresh leaves another site's page alone, also when its
  // address has an empty token item to fill.
  TopAtvViewController* refreshed = openActivity(other.url("/fill?token=&x=1"));
  ASSERT_TRUE(waitUntil([&] { return refreshed->isLoad; }, 15000));
  UserDefaults::standard().setString(kToken + "-2", QStringLiteral("app_token"));
  NotificationCenter::defaultCenter().post(Notifications::refreshWebForLogin);
  refreshed->beginAppearanceTransition(true, false);
  refreshed->endAppearanceTransition();
  EXPECT_EQ(refreshed->loginOKUrlStr, other.url("/fill?token=&x=1"));
  expectNothingHandedOver();
  EXPECT_FALSE(other.sawText(kToken + "-2"));
}

TEST_F(HostilePageTest, PushAndBannerAddressesOfOtherSchemesAreNeverLoadedNorRun) {
  // The failed load's code for a refused scheme (the engine's own).
  constexpr int kRefusedScheme = -301;
  // Each address would fetch a page of the other site if the web view ran or
  // loaded it: javascript: in the page shown (blank), data: as a page of its own.
  const QString fetch = QStringLiteral("fetch('%1')").arg(other.url("/stolen"));
  const QString addresses[] = {
      QStringLiteral("javascript:%1;//").arg(fetch),
      QStringLiteral("JavaScript:%1;//").arg(fetch),
      QStringLiteral("data:text/html,<script>%1</script>").arg(fetch),
      QStringLiteral("file:///etc/passwd"),
  };
  buildRootScreen();
  AppDelegate* hub = AppDelegate::shared();
  HeadViewController* head = hub->headVC;
  ASSERT_TRUE(head && head->moreStoriesViewController);
  MoreStoriesViewController* front = head->moreStoriesViewController;
  for (const QString& address : addresses) {
    SCOPED_TRACE(address.toStdString());
    // A push of an activity page, and a store-front banner that opens a page.
    hub->pushWithNotification({{"objtype", "atvweb"}, {"url", address}, {"objname", "活动"}});
    auto* activity = qobject_cast<TopAtvViewController*>(hub->psstackedVC->topViewController());
    ASSERT_NE(activity, nullptr);
    auto ad = std::make_shared<AdItem>();
    ad->objType = QStringLiteral("webopen");
    ad->url = address;
    ad->title = QStringLiteral("横幅");
    front->adArray = {ad};
    front->carouselDidSelectItemAtIndex(front->adShowView, 0);
    auto* banner = qobject_cast<VKEasyWebViewController*>(front->psstackedVC->topViewController());
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->webUrl, address);
    // Both refuse the load and say so as a failed load.
    ASSERT_TRUE(activity->myWebView && banner->myWebView);
    EXPECT_TRUE(waitUntil([&] { return activity->myWebView->lastErrorCode() == kRefusedScheme; }, 10000));
    EXPECT_TRUE(waitUntil([&] { return banner->myWebView->lastErrorCode() == kRefusedScheme; }, 10000));
    // A second for any script that did run to reach the other site.
    QTest::qWait(1000);
    EXPECT_TRUE(other.targetsFor("/stolen").isEmpty());
    EXPECT_TRUE(activity->myWebView->url().isEmpty());
    EXPECT_TRUE(banner->myWebView->url().isEmpty());
  }
}

TEST_F(HostilePageTest, APageOfAnotherSiteCannotOpenTheLogInOrTheSharePanel) {
  const QByteArray share = QJsonDocument(QJsonObject{{"title", "t"}, {"linkUrl", "http://x/"}, {"description", "d"}})
                               .toJson(QJsonDocument::Compact)
                               .toBase64(QByteArray::Base64UrlEncoding);
  // Hook addresses on the other site itself, and on the maker's site.
  const QString hooks[] = {QStringLiteral("/loginInWebView"), QStringLiteral("/shareInWebView/") + share,
                           server.baseUrl() + QStringLiteral("/loginInWebView"),
                           server.baseUrl() + QStringLiteral("/shareInWebView/") + share};
  for (const QString& hook : hooks) {
    SCOPED_TRACE(hook.toStdString());
    TopAtvViewController* pane = openActivity(other.url("/page.html"));
    ASSERT_TRUE(waitUntil([&] { return pane->isLoad; }, 15000));
    evaluate(pane->myWebView, QStringLiteral("location.href = '%1'; true").arg(hook));
    // Neither opens: the pane lets the request go on as a plain address (it
    // takes it as its page's address; to the other site, which sees it come).
    const QString path = QUrl(hook).path();
    auto opened = [&] { return pane->presentedViewController() || pane->share()->sharePanel; };
    EXPECT_TRUE(waitUntil([&] { return QUrl(pane->loginOKUrlStr).path() == path || opened(); }, 15000));
    EXPECT_EQ(QUrl(pane->loginOKUrlStr).path().toStdString(), path.toStdString());
    if (hook.startsWith(QLatin1Char('/')))
      EXPECT_TRUE(waitUntil([&] { return !other.targetsFor(hook).isEmpty(); }, 15000));
    EXPECT_FALSE(opened());
    delete stack.data();
  }
  // The maker's own page still opens both.
  TopAtvViewController* own = openActivity(server.baseUrl() + "/pages/activity.html?");
  ASSERT_TRUE(waitUntil([&] { return own->isLoad; }, 15000));
  evaluate(own->myWebView, QStringLiteral("location.href = '/loginInWebView'; true"));
  EXPECT_TRUE(waitUntil([&] { return own->presentedViewController() != nullptr; }, 10000));
}

TEST_F(HostilePageTest, MakersOwnPageStillGetsTheQueryAndTheRefresh) {
  TopAtvViewController* pane = openActivity(server.baseUrl() + "/pages/activity.html?");
  ASSERT_TRUE(waitForPage(pane->myWebView, QStringLiteral("document.getElementById('q_token').textContent"), kToken));
  EXPECT_TRUE(pane->loginOKUrlStr.contains("&brithday=2019-07-08&"));
  UserDefaults::standard().setString(QStringLiteral("tk-next"), QStringLiteral("app_token"));
  NotificationCenter::defaultCenter().post(Notifications::refreshWebForLogin);
  EXPECT_TRUE(waitForPage(pane->myWebView, QStringLiteral("document.getElementById('q_token').textContent"),
                          QStringLiteral("tk-next")));
}

TEST_F(HostilePageTest, PageOfAnotherSiteGetsNoBridge) {
  // The page tries the probe and "open_window" as soon as the bridge is there.
  other.setPage("/bridge.html", R"(<html><head><title>waiting</title><script>
    document.addEventListener('WebViewJavascriptBridgeReady', function () {
      WebViewJavascriptBridge.init(function (data) { document.getElementById('greeting').textContent = data; });
      WebViewJavascriptBridge.send('func_exists#open_window', function (a) { document.getElementById('probe').textContent = a; });
      WebViewJavascriptBridge.callHandler('open_window', location.origin + '/x.html',
                                          function (a) { document.getElementById('ack').textContent = a; });
      document.title = 'sent';
    });
    </script></head><body><p id="greeting"></p><p id="probe"></p><p id="ack"></p></body></html>)");
  stack = new StackedViewController(new ViewController());
  show(stack, 1024, 624);
  auto* pane = new VKEasyWebViewController(other.url("/bridge.html"), QStringLiteral("x"));
  stack->pushViewController(pane, false);
  ASSERT_TRUE(pane->bridge);
  ASSERT_TRUE(waitForPage(pane->myWebView, QStringLiteral("document.title"), QStringLiteral("sent")));
  // Its ready call and both messages reached the app and were dropped there.
  ASSERT_TRUE(waitUntil([&] { return pane->bridge && pane->bridge->refusedMessages() >= 3; }, 10000));
  EXPECT_EQ(pane->presentedViewController(), nullptr);
  const QVariant answers = evaluate(pane->myWebView, QStringLiteral(
      "['greeting','probe','ack'].map(function (id) { return document.getElementById(id).textContent; }).join('|')"));
  EXPECT_EQ(answers.toString(), QStringLiteral("||"));
}

TEST_F(HostilePageTest, OpenWindowOpensWebAddressesOnly) {
  stack = new StackedViewController(new ViewController());
  show(stack, 1024, 624);
  auto* pane = new VKEasyWebViewController(server.baseUrl() + "/pages/bridge.html", QStringLiteral("x"));
  stack->pushViewController(pane, false);
  ASSERT_TRUE(waitForPage(pane->myWebView, QStringLiteral("document.getElementById('ready').textContent"),
                          QStringLiteral("已连接")));
  // Refused addresses get no acknowledgement; the last, a web page, opens.
  const QString good = other.url("/film.html");
  evaluate(pane->myWebView, QStringLiteral(R"(
    window.acks = [];
    ['file:///etc/passwd', 'data:text/html,<b>x</b>', 'javascript:alert(1)', 'smb://host/share', '%1']
      .forEach(function (a) { WebViewJavascriptBridge.callHandler('open_window', a, function (r) { acks.push(a); }); });
    true)").arg(good));
  ASSERT_TRUE(waitUntil([&] { return pane->presentedViewController() != nullptr; }, 10000));
  auto* full = qobject_cast<FullScreenWebViewController*>(pane->presentedViewController());
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->stringUrl, good);
  EXPECT_TRUE(waitForPage(pane->myWebView, QStringLiteral("acks.join(' ')"), good));
  for (const char* address : {"file:///etc/passwd", "data:text/html,x", "javascript:alert(1)", "ftp://h/x", "", "http://"})
    EXPECT_FALSE(WebScriptBridge::isWindowAddress(QString::fromLatin1(address))) << address;
  EXPECT_TRUE(WebScriptBridge::isWindowAddress(QStringLiteral("https://video.example/play/1.html")));
}

TEST_F(HostilePageTest, LocalDocumentsCannotReadLocalFiles) {
  WebView view(QRectF(0, 0, 200, 200));
  EXPECT_FALSE(view.engineView()->page()->settings()->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
  EXPECT_FALSE(view.engineView()->page()->profile()->settings()->testAttribute(
      QWebEngineSettings::LocalContentCanAccessFileUrls));
}

namespace {
// Stands in for the desktop's handlers of the schemes a page may try.
class DesktopHandlers : public QObject {
  Q_OBJECT
 public:
  explicit DesktopHandlers(const QStringList& schemes) : schemes_(schemes) {
    for (const QString& s : schemes_) QDesktopServices::setUrlHandler(s, this, "open");
  }
  ~DesktopHandlers() override {
    for (const QString& s : schemes_) QDesktopServices::unsetUrlHandler(s);
  }
  QStringList opened;
 public slots:
  void open(const QUrl& url) { opened << url.toString(); }

 private:
  QStringList schemes_;
};
}  // namespace

TEST_F(HostilePageTest, LinksAndFramesOfOtherSchemesGoNowhere) {
  const QStringList schemes{"mailto", "smb", "ssh", "tel", "file", "data", "wenlo", "http", "https"};
  DesktopHandlers desktop(schemes);
  other.setPage("/links.html", R"(<html><head><title>links</title></head><body>
    <p><a id="mailto" href="mailto:someone@example.com">mail mail mail</a></p>
    <p><a id="smb" href="smb://host/share">smb smb smb</a></p>
    <p><a id="ssh" href="ssh://user@host">ssh ssh ssh</a></p>
    <p><a id="tel" href="tel:+100">tel tel tel</a></p>
    <p><a id="file" href="file:///etc/passwd">file file file</a></p>
    <p><a id="data" href="data:text/html,<title>data</title>">data data data</a></p>
    <p><a id="custom" href="wenlo://open?x=1">custom custom</a></p>
    <p><a id="web" href="/after.html">web web web</a></p>
    <iframe src="about:blank"></iframe><iframe src="smb://host/x"></iframe><iframe src="mailto:x@example.com"></iframe>
    </body></html>)");
  // In the bridged pane, which appends nothing to its address.
  stack = new StackedViewController(new ViewController());
  show(stack, 1024, 624);
  auto* pane = new VKEasyWebViewController(other.url("/links.html"), QStringLiteral("x"));
  stack->pushViewController(pane, false);
  ASSERT_TRUE(waitForPage(pane->myWebView, QStringLiteral("document.title"), QStringLiteral("links")));
  // Real taps: the desktop's handlers are only asked for links a person taps.
  QWidget* surface = pane->myWebView->engineView()->focusProxy();
  ASSERT_TRUE(surface);
  for (const char* id : {"mailto", "smb", "ssh", "tel", "file", "data", "custom"}) {
    SCOPED_TRACE(id);
    const QVariantList box = evaluate(pane->myWebView, QStringLiteral(
        "var r = document.getElementById('%1').getBoundingClientRect(); [r.left + r.width / 2, r.top + r.height / 2]")
        .arg(id)).toList();
    ASSERT_EQ(box.size(), 2) << id;
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(int(box[0].toDouble()), int(box[1].toDouble())));
  }
  // The last tap, on a web link, loads: by then the others had their turn.
  const QVariantList web = evaluate(pane->myWebView, QStringLiteral(
      "var r = document.getElementById('web').getBoundingClientRect(); [r.left + r.width / 2, r.top + r.height / 2]")).toList();
  ASSERT_EQ(web.size(), 2);
  QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(int(web[0].toDouble()), int(web[1].toDouble())));
  ASSERT_TRUE(waitUntil([&] { return !other.targetsFor("/after.html").isEmpty(); }, 15000));
  ASSERT_TRUE(waitForPage(pane->myWebView, QStringLiteral("document.title"), QStringLiteral("other")));
  EXPECT_EQ(desktop.opened, QStringList());
  EXPECT_TRUE(openedUrls.isEmpty());
  EXPECT_EQ(pane->myWebView->url(), QUrl(other.url("/after.html")));

  struct Case {
    const char* url;
    bool web;
  };
  const Case cases[] = {{"http://h/", true},  {"HTTPS://h/", true},      {"about:blank", true}, {"about:srcdoc", true},
                        {"about:config", false}, {"file:///etc/passwd", false}, {"data:,x", false},
                        {"blob:http://h/1", false}, {"mailto:a@b", false}, {"qrc:/x.html", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(WebView::isWebAddress(QUrl(QString::fromLatin1(c.url))), c.web) << c.url;
}

TEST_F(HostilePageTest, SharePayloadPassesOnNoLocalPictureAndNoOtherSchemeLink) {
  // A picture of the user's that a page must not send out.
  QImage secret(7, 5, QImage::Format_RGB32);
  secret.fill(Qt::blue);
  const QString secretPath = Paths::documentPath(QStringLiteral("userBabyIcon.png"));
  ASSERT_TRUE(secret.save(secretPath));
  const QJsonObject content{{"iconUrl", QUrl::fromLocalFile(secretPath).toString()},
                            {"title", "看看"},
                            {"linkUrl", "javascript:alert(document.cookie)"},
                            {"description", "分享"}};
  const QByteArray payload = QJsonDocument(content).toJson(QJsonDocument::Compact).toBase64(QByteArray::Base64UrlEncoding);
  // The maker's own page (only it reaches the hook), with a payload it was made to pass on.
  TopAtvViewController* pane = openActivity(server.baseUrl() + "/pages/activity.html?");
  ASSERT_TRUE(waitUntil([&] { return pane->isLoad; }, 15000));
  evaluate(pane->myWebView, QStringLiteral("location.href = '/shareInWebView/%1'; true").arg(QString::fromLatin1(payload)));
  ASSERT_TRUE(waitUntil([&] { return pane->share()->sharePanel != nullptr; }, 10000));

  std::optional<ShareData> shared;
  pane->share()->completeSnsPlatformLater("sina", ShareData{}, [&](const ShareData& d) { shared = d; });
  ASSERT_TRUE(waitUntil([&] { return shared.has_value(); }, 10000));
  EXPECT_NE(shared->image.size(), QSize(7, 5));  // the app's own picture instead
  EXPECT_FALSE(shared->image.isNull());
  EXPECT_EQ(shared->text, QStringLiteral("分享"));
  EXPECT_TRUE(shared->urlResource.url.isEmpty());
  pane->share()->sharePanel->close();

  for (const char* address : {"file:///etc/passwd", "/etc/passwd", ":/images/x.png", "data:image/png;base64,AAAA", "ftp://h/x"})
    EXPECT_FALSE(WebPageContract::isWebPageAddress(QString::fromLatin1(address))) << address;
}

#include "HostilePageTest.moc"
