// The maker's web site as the app's web panes open it, served by the stand-in
// server from the API server's own host:
//
//   /pages/activity.html, /phone/event/...   activity pages: they show the query
//                                            the app appended (token, device,
//                                            birthday ...) and carry a log-in link
//                                            ("/loginInWebView"), a share link
//                                            ("/shareInWebView/<base64 JSON>"), a
//                                            broken share link, a second page and a
//                                            link to a missing page
//   /mobile.php?mod=...                      the square's activity pages (same form)
//   /mobile/index.php                        the shop (front page, address page)
//   /?hidden=2                               the education resources page
//   /phone/event/?                           the activity start page
//   /pages/bridge.html                       a page that uses the script bridge:
//                                            probes "func_exists#open_window" and a
//                                            missing name, calls "open_window"
//   /video/, /video/play/<n>.html            the video site's start page (bridged)
//                                            and its full-screen pages
//   /pages/error/404.html                    answers with status 404
//   /pages/error/10010.html                  answers with the site's error code 10010
//
// The preload answer's push list can be set for a run:
//   POST /_sandbox/push_msg  with a JSON array of messages (msg_id, msg_type, ...)
//   DELETE /_sandbox/push_msg
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <httplib.h>

#include "CoreMethods.h"
#include "SandboxRegistry.h"
#include "SandboxServer.h"

namespace {

// Builds small HTML pages that show what a web pane sent and offer links and script calls for it
// to act on. A route picks a title and an intro, activity or bridgePage turns them into a body,
// and page wraps that into a document. Query values are read through param, which also copes with
// addresses that lack a "?". The pages keep no state of their own; the server is asked for the
// account behind a token, and the two push_msg routes set or clear one of its values.
QString webBase(const httplib::Request& req) {
  const std::string host = req.get_header_value("Host");
  return QStringLiteral("http://") + QString::fromStdString(host.empty() ? std::string("127.0.0.1") : host);
}

// Looks in the parsed query first and in the path second. A key found in neither place gives an
// empty text, so callers cannot tell a missing value from an empty one.
QString param(const httplib::Request& req, const char* key) {
  if (req.has_param(key)) return QString::fromStdString(req.get_param_value(key));
  // A page address without "?" carries the query behind the first "&" of its path.
  const QString path = QString::fromStdString(req.path);
  const qsizetype amp = path.indexOf(QLatin1Char('&'));
  if (amp < 0) return {};
  // For "/phone/notify.do&token=abc&gender=1" the part after the first "&" is
  // "token=abc&gender=1", so asking for "gender" gives "1". Percent escapes still in the value are
  // decoded.
  return QUrlQuery(path.mid(amp + 1)).queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

// Title, body and script go in unescaped, so callers must escape request data beforehand. The
// script element follows the body, so the elements it looks up by id already exist when it runs,
// and it is left out when there is no script.
void page(httplib::Response& res, const QString& title, const QString& body, const QString& script = {}) {
  // The three texts are filled in by one arg call. This matters because bodies carry values from
  // the address: a "%2" typed there is shown as it is and not taken for a marker.
  const QString html =
      QStringLiteral(
          "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title>"
          "<meta name=\"viewport\" content=\"width=device-width\"><style>"
          "body{font-family:sans-serif;background:#FFF8EC;color:#4A5A6A;margin:0;padding:24px 32px;font-size:20px}"
          "h1{color:#E88F00;font-size:30px;margin:8px 0 12px}"
          ".card{background:#fff;border-radius:18px;padding:14px 20px;margin:14px 0;box-shadow:0 3px 0 #F2DDBA}"
          "table{border-collapse:collapse;font-size:17px}td{padding:3px 14px 3px 0}td.k{color:#8A99A6}"
          "a.btn{display:inline-block;margin:8px 10px 8px 0;padding:8px 16px;border-radius:22px;font-size:17px;"
          "background:#5ED8DB;color:#fff;text-decoration:none;font-weight:bold;box-shadow:0 3px 0 #34B5BC}"
          "a.btn.orange{background:#FFAD1F;box-shadow:0 3px 0 #E88F00}a.btn.grey{background:#B7C3CC;box-shadow:0 3px 0 #8A99A6}"
          "button{font-size:20px;padding:10px 22px;border-radius:24px;border:0;background:#FFAD1F;color:#fff;"
          "font-weight:bold;box-shadow:0 3px 0 #E88F00;margin:8px 12px 8px 0}"
          ".hello{color:#34B5BC;font-weight:bold}</style></head><body>%2%3</body></html>")
          .arg(title, body, script.isEmpty() ? QString() : QStringLiteral("<script>%1</script>").arg(script));
  res.set_content(html.toStdString(), "text/html; charset=utf-8");
}

// Three outcomes matter to activity: an empty name for no token, which it shows as not logged in,
// the nickname for a known token, and a fixed "unknown account" text for a token nobody has. The
// server's own accounts are tried before the demo token.
QString memberName(const QString& token, SandboxServer& server) {
  if (token.isEmpty()) return {};
  if (const auto member = server.accountForToken(token)) return member->value(QStringLiteral("nickname")).toString();
  if (token == SandboxDemo::kToken) return SandboxDemo::member().value(QStringLiteral("nickname")).toString();
  return QStringLiteral("(未知账号)");
}

// Packs the share details as compact JSON in UTF-8 and then as base64 behind a fixed path. The
// standard base64 alphabet includes "/", so whoever reads the link must take everything after the
// prefix, not just the next path segment.
QString shareLink(const QString& base, const QString& title, const QString& path) {
  const QJsonObject content{{QStringLiteral("iconUrl"), base + QStringLiteral("/files/covers/launch-401.png")},
                            {QStringLiteral("title"), title},
                            {QStringLiteral("linkUrl"), base + path},
                            {QStringLiteral("description"), QStringLiteral("我在文乐故事参加了“%1”，一起来吧！").arg(title)}};
  const QByteArray json = QJsonDocument(content).toJson(QJsonDocument::Compact);
  return QStringLiteral("/shareInWebView/") + QString::fromLatin1(json.toBase64());
}

// An activity page: what it received, and the hooks.
void activity(const httplib::Request& req, httplib::Response& res, SandboxServer& server, const QString& title,
              const QString& intro) {
  const QString base = webBase(req);
  const QString token = param(req, "token");
  const QString name = memberName(token, server);
  QString rows;
  // These are the query names as they are looked up, letter for letter, so a changed spelling here
  // would leave its cell empty. The name also forms the cell's id, for example "q_token", by which
  // a script or test can find the value.
  for (const char* key : {"token", "device_id", "brithday", "gender", "prd_ver", "caller", "market_channel_id"})
    rows += QStringLiteral("<tr><td class=\"k\">%1</td><td id=\"q_%1\">%2</td></tr>")
                .arg(QString::fromLatin1(key), param(req, key).toHtmlEscaped());
  // The greeting keeps the same id, "hello", in both cases, so it can be found whether or not
  // someone is logged in.
  const QString hello = name.isEmpty() ? QStringLiteral("<p class=\"hello\" id=\"hello\">还没有登录，登录后可以领取奖励哦。</p>")
                                       : QStringLiteral("<p class=\"hello\" id=\"hello\">%1，欢迎回来！</p>").arg(name.toHtmlEscaped());
  const QString path = QString::fromStdString(req.path);
  // hello and rows are already markup with their values escaped, so only the title and intro are
  // escaped here. QString::arg has no escape for a percent sign, so the four in the broken share
  // link reach the page unchanged and make an address that cannot be decoded.
  const QString body =
      QStringLiteral("<h1>%1</h1><p>%2</p>%3"
                     "<p><a class=\"btn\" id=\"login\" href=\"/loginInWebView\">登录领奖励</a>"
                     "<a class=\"btn orange\" id=\"share\" href=\"%4\">分享给朋友</a>"
                     "<a class=\"btn grey\" id=\"badshare\" href=\"/shareInWebView/%%%%not-base64\">坏的分享链接</a>"
                     "<a class=\"btn grey\" id=\"rules\" href=\"/phone/event/rules.html\">活动规则</a>"
                     "<a class=\"btn grey\" id=\"missing\" href=\"/pages/error/404.html\">已下线的活动</a></p>"
                     "<div class=\"card\"><b>页面收到的参数</b><table>%5</table></div>")
          .arg(title.toHtmlEscaped(), intro.toHtmlEscaped(), hello, shareLink(base, title, path), rows);
  page(res, title, body);
}

// Lays out one table cell for each thing the bridge can answer, and the script fills them by id. A
// cell still showing its dash means that no answer has come. fullUrl is the address handed to
// "open_window" when the button is pressed.
void bridgePage(httplib::Response& res, const QString& title, const QString& intro, const QString& fullUrl) {
  const QString body =
      QStringLiteral("<h1>%1</h1><p>%2</p>"
                     "<p><button id=\"open\" onclick=\"openWindow()\">全屏观看</button></p>"
                     "<div class=\"card\"><table>"
                     "<tr><td class=\"k\">桥</td><td id=\"ready\">连接中…</td></tr>"
                     "<tr><td class=\"k\">问候</td><td id=\"greeting\">—</td></tr>"
                     "<tr><td class=\"k\">func_exists#open_window</td><td id=\"probe\">—</td></tr>"
                     "<tr><td class=\"k\">func_exists#no_such_thing</td><td id=\"probe2\">—</td></tr>"
                     "<tr><td class=\"k\">open_window 回答</td><td id=\"answer\">—</td></tr></table></div>")
          .arg(title.toHtmlEscaped(), intro.toHtmlEscaped());
  // The probes wait for the WebViewJavascriptBridgeReady event, because the bridge object does not
  // exist before the app has put it in. init takes the handler for messages from the app and shows
  // the message as the greeting; respond is tested first since a message may come without a reply
  // function. In a plain browser the event does not come, and after 1500 ms the first cell says
  // so.
  const QString script =
      QStringLiteral(
          "function $(id){return document.getElementById(id);}"
          "function openWindow(){WebViewJavascriptBridge.callHandler('open_window','%1',function(a){$('answer').textContent=a;});}"
          "setTimeout(function(){if(!window.WebViewJavascriptBridge)$('ready').textContent='这里没有桥（普通浏览器）';},1500);"
          "document.addEventListener('WebViewJavascriptBridgeReady',function(){"
          " $('ready').textContent='已连接';"
          " WebViewJavascriptBridge.init(function(data,respond){$('greeting').textContent=data;if(respond)respond('页面收到了');});"
          " WebViewJavascriptBridge.send('func_exists#open_window',function(a){$('probe').textContent=a;});"
          " WebViewJavascriptBridge.send('func_exists#no_such_thing',function(a){$('probe2').textContent=a;});"
          "});")
          .arg(fullUrl);
  page(res, title, body, script);
}

// The square's activity pages, "/mobile.php?mod=<page>".
void squarePage(const httplib::Request& req, httplib::Response& res, SandboxServer& server) {
  // The keys are the values of "mod", each with a title and an intro. A new page needs an entry
  // here as well as a SANDBOX_MOBILE_PAGE line below; with the line alone it would end in the 404
  // branch.
  static const QHash<QString, QPair<QString, QString>> pages{
      {"marketGoods", {QStringLiteral("贝壳换好礼"), QStringLiteral("用听故事攒下的贝壳换绘本和小玩具。")}},
      {"activitySign", {QStringLiteral("签到有惊喜"), QStringLiteral("每天签到，连续七天有神秘礼物。")}},
      {"activityRotary", {QStringLiteral("抽奖到手软"), QStringLiteral("转一转大转盘，看看今天的好运气。")}},
      {"task", {QStringLiteral("做任务有赏"), QStringLiteral("完成小任务，赢取更多贝壳。")}},
      {"activity", {QStringLiteral("活动伙伴多"), QStringLiteral("和小伙伴们一起参加线下故事会。")}}};
  const auto it = pages.constFind(param(req, "mod"));
  if (it == pages.constEnd()) {
    res.status = 404;
    // The 404 carries a page of its own, so the pane has something to show besides the status.
    page(res, QStringLiteral("找不到"), QStringLiteral("<h1>这个活动已经结束了</h1>"));
    return;
  }
  activity(req, res, server, it->first, it->second);
}

void addWebPages(httplib::Server& http, SandboxServer& server) {
  // The handlers run long after this function has returned, so they capture the pointer by value.
  // The server object must outlive the HTTP server that holds them.
  SandboxServer* s = &server;
  http.Get("/pages/activity.html", [s](const httplib::Request& req, httplib::Response& res) {
    activity(req, res, *s, QStringLiteral("冬日故事节"), QStringLiteral("每天一个暖暖的故事，陪孩子度过冬天。"));
  });
  // This has to be registered before the pattern below, which matches the same path. httplib takes
  // the first handler that fits, so in the other order the rules would show as an ordinary
  // activity page.
  http.Get("/phone/event/rules.html", [](const httplib::Request&, httplib::Response& res) {
    page(res, QStringLiteral("活动规则"),
         QStringLiteral("<h1>活动规则</h1><ol><li>每天听完一个故事，得到一枚贝壳。</li><li>贝壳可以换小礼物。</li></ol>"));
  });
  // ".*" also matches nothing, so "/phone/event/" itself is answered here along with each longer
  // path under it.
  http.Get(R"(/phone/event/.*)", [s](const httplib::Request& req, httplib::Response& res) {
    activity(req, res, *s, QStringLiteral("最新活动"), QStringLiteral("这里有正在进行的亲子活动，快来看看吧。"));
  });
  // The notices page carries the app's query behind an "&" of its path.
  http.Get(R"(/phone/notify\.do&.*)", [s](const httplib::Request& req, httplib::Response& res) {
    activity(req, res, *s, QStringLiteral("系统通知"), QStringLiteral("你收藏的故事《小熊过河》有了新的章节。"));
  });
  // One path serves two pages, told apart by "app"; anything other than "my_address", or no value
  // at all, gets the shop front.
  http.Get("/mobile/index.php", [s](const httplib::Request& req, httplib::Response& res) {
    if (param(req, "app") == QLatin1String("my_address"))
      activity(req, res, *s, QStringLiteral("收货地址"), QStringLiteral("填写收货地址，奖品会寄到这里。"));
    else
      activity(req, res, *s, QStringLiteral("商城有好货"), QStringLiteral("精选绘本、点读笔和故事机。"));
  });
  // The same path is the plain home page unless "hidden" is exactly "2".
  http.Get("/", [s](const httplib::Request& req, httplib::Response& res) {
    if (param(req, "hidden") == QLatin1String("2"))
      activity(req, res, *s, QStringLiteral("教育资源赞"), QStringLiteral("老师们推荐的早教资源，每周更新。"));
    else
      page(res, QStringLiteral("文乐故事"), QStringLiteral("<h1>文乐故事</h1><p>陪孩子听故事。</p>"));
  });
  // The film address is made absolute with webBase, because it is handed over to the app as a text
  // and is not resolved by the page like an ordinary link.
  http.Get("/pages/bridge.html", [](const httplib::Request& req, httplib::Response& res) {
    bridgePage(res, QStringLiteral("亲子共读小贴士"), QStringLiteral("点“全屏观看”看一段亲子共读的小视频。"),
               webBase(req) + QStringLiteral("/video/play/1.html"));
  });
  http.Get("/video/", [](const httplib::Request& req, httplib::Response& res) {
    bridgePage(res, QStringLiteral("文乐视频"), QStringLiteral("动画故事、儿歌和手工课，点“全屏观看”开始。"),
               webBase(req) + QStringLiteral("/video/play/2.html"));
  });
  // The pattern lets only digits through, so the number can go into the markup without escaping.
  // No film is looked up, so any number gets a page.
  http.Get(R"(/video/play/(\d+)\.html)", [](const httplib::Request& req, httplib::Response& res) {
    const QString n = QString::fromStdString(req.matches[1]);
    // The style element in the body comes after the one in the head and so overrides its colours.
    // The "50%" in it is left alone by arg, because no digit follows the percent sign.
    page(res, QStringLiteral("正在播放"),
         QStringLiteral("<style>body{background:#1f2b3a;color:#fff;text-align:center;padding-top:120px}"
                        "h1{color:#FFD54A}.sun{width:160px;height:160px;border-radius:50%;margin:30px auto;"
                        "background:#FFAD1F;animation:b 1.6s ease-in-out infinite alternate}"
                        "@keyframes b{from{transform:scale(.8)}to{transform:scale(1.1)}}</style>"
                        "<h1>小视频 %1</h1><div class=\"sun\"></div><p id=\"playing\">正在播放…点一下屏幕显示返回条</p>")
             .arg(n));
  });
  http.Get("/pages/error/404.html", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    page(res, QStringLiteral("找不到"), QStringLiteral("<h1>页面不见了</h1>"));
  });
  http.Get("/pages/error/10010.html", [](const httplib::Request&, httplib::Response& res) {
    // The site's own error code for a page it cannot give now.
    res.status = 10010;
    page(res, QStringLiteral("出错了"), QStringLiteral("<h1>10010</h1>"));
  });
  http.Post("/_sandbox/push_msg", [s](const httplib::Request& req, httplib::Response& res) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
    // Text that does not parse and JSON that is not an array both stop here with 400, leaving the
    // stored list as it was. An empty array passes and stores an empty list.
    if (!doc.isArray()) {
      res.status = 400;
      return;
    }
    s->setValue(QStringLiteral("preload.push_msg"), doc.array().toVariantList());
    res.set_content("{}", "application/json");
  });
  http.Delete("/_sandbox/push_msg", [s](const httplib::Request&, httplib::Response& res) {
    // An invalid QVariant marks the value as not set, which differs from the empty list that
    // posting "[]" leaves behind.
    s->setValue(QStringLiteral("preload.push_msg"), QVariant());
    res.set_content("{}", "application/json");
  });
}

SANDBOX_ROUTES(addWebPages);
// The five names repeat the keys of the table in squarePage, which reads "mod" again to choose the
// texts.
SANDBOX_MOBILE_PAGE("marketGoods", squarePage);
SANDBOX_MOBILE_PAGE("activitySign", squarePage);
SANDBOX_MOBILE_PAGE("activityRotary", squarePage);
SANDBOX_MOBILE_PAGE("task", squarePage);
SANDBOX_MOBILE_PAGE("activity", squarePage);

}  // namespace
