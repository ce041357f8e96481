// What the settings and about pages of the app ask of the stand-in server:
//   qiv.getDoc            the service agreement as HTML ("xieyi_ver" "1.0",
//                         "need" "story_xieyi"); anything else asked for is
//                         answered with retcode 1
//   /about_us/about_us.html           the about-us page
//   /phone/exp/list-107-hidden.html   the FAQ page (with a second page)
//   /product_2007.html                the product page that shares of the app link
//
// Settings (SandboxServer::setValue): "getDoc.data" replaces the answer's
// "data" as it is (a number, a text ...) so that the app's handling of an
// unusable answer can be seen.
#include <httplib.h>

#include "CoreMethods.h"
#include "SandboxRegistry.h"
#include "SandboxServer.h"

namespace {

// Serves a handful of fixed help pages and the service agreement. The pages share this style sheet
// through settingsPage, which wraps a body in a full HTML document, while the agreement goes out
// as a bare HTML fragment inside the answer of getDoc. The one thing read from the server is the
// value that can replace that answer's data. The style text must stay plain ASCII, because
// settingsPage reads it as Latin-1.
const char* kStyle =
    "body{font-family:sans-serif;background:#FFFFFF;color:#4A5A6A;margin:0;padding:20px 32px;font-size:19px;"
    "line-height:1.6}h1{color:#34B5BC;font-size:28px;margin:6px 0 12px}h2{color:#E88F00;font-size:21px;"
    "margin:18px 0 6px}.card{background:#EAF9FB;border-radius:16px;padding:12px 18px;margin:12px 0}"
    "a{color:#34B5BC}";

// Title and body are inserted as they are, without escaping, which suits the fixed texts passed
// here; data from a request would have to be escaped first. A single arg call fills all three
// places, so percent markers inside the inserted texts stay untouched.
void settingsPage(httplib::Response& res, const QString& title, const QString& body) {
  const QString html = QStringLiteral(
                           "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                           "<meta name=\"viewport\" content=\"width=device-width\"><style>%2</style></head>"
                           "<body>%3</body></html>")
                           .arg(title, QString::fromLatin1(kStyle), body);
  // toStdString gives UTF-8, which is what both the content type and the meta tag announce. The
  // Chinese text depends on the three agreeing.
  res.set_content(html.toStdString(), "text/html; charset=utf-8");
}

QString agreementHtml() {
  return QStringLiteral(
      "<h3 style=\"text-align:center\">文乐故事网络服务协议（服务器版 1.0）</h3>"
      "<p>欢迎使用文乐故事！本协议由服务器提供，是您与文乐故事的开发者之间关于使用本应用及相关网络服务的约定。</p>"
      "<h4>一、服务内容</h4><p>本服务为家长和孩子提供故事、儿歌和绘本朗读的浏览、播放、下载和收藏。</p>"
      "<h4>二、账号</h4><p>请妥善保管您的账号和密码，填写真实的宝贝资料，以便获得合适年龄的推荐。</p>"
      "<h4>三、个人信息与儿童保护</h4><p>我们只收集提供服务所必需的信息，未经同意不向第三方提供。</p>"
      "<h4>四、使用规范</h4><p>本服务中的内容仅供个人和家庭非商业性使用。</p>"
      "<h4>五、联系我们</h4><p>如有疑问，请在“意见反馈”中告诉我们。</p>");
}

QVariantMap getDoc(const SandboxCall& call, SandboxServer& server) {
  // The comparison is exact, so a missing "need" is refused in the same way as an unknown
  // document.
  if (call.param(QStringLiteral("need")) != QLatin1String("story_xieyi"))
    return {{QStringLiteral("retcode"), 1}, {QStringLiteral("retmsg"), QStringLiteral("没有这个文档")}};
  const QVariant replaced = server.value(QStringLiteral("getDoc.data"));
  // Any value that was set counts, even 0 or an empty text, and replaces the whole data object
  // rather than the text inside it. Setting an invalid QVariant brings the normal answer back.
  if (replaced.isValid()) return {{QStringLiteral("data"), replaced}};
  // The version sent back is the one the caller asked with, not a fixed one: a request with
  // xieyi_ver "1.0" gets "1.0", and one without it gets an empty text.
  return {{QStringLiteral("data"),
           QVariantMap{{QStringLiteral("story_xieyi"), agreementHtml()},
                       {QStringLiteral("xieyi_ver"), call.param(QStringLiteral("xieyi_ver"))}}}};
}
SANDBOX_METHOD("qiv.getDoc", getDoc);

// The server parameter has no name because these handlers serve constant text and capture nothing.
void addSettingsPages(httplib::Server& http, SandboxServer&) {
  http.Get("/about_us/about_us.html", [](const httplib::Request&, httplib::Response& res) {
    settingsPage(res, QStringLiteral("关于文乐"),
         QStringLiteral("<h1>关于文乐故事</h1>"
                        "<div class=\"card\">文乐故事是孩子身边的故事大王：上千个精选故事、儿歌和绘本朗读，"
                        "按年龄推荐，随时在线听，也能下载到设备上慢慢听。</div>"
                        "<h2>我们的心愿</h2><p>让每个孩子每天都有一个好故事陪伴入睡，让家长少一点操心，多一点陪伴。</p>"
                        "<h2>联系我们</h2><p>客服电话：400-8008800<br>邮箱：service@wenlo.example.com<br>"
                        "也可以在“个人中心 — 消息 — 意见反馈”里直接留言。</p>"));
  });
  http.Get("/phone/exp/list-107-hidden.html", [](const httplib::Request&, httplib::Response& res) {
    settingsPage(res, QStringLiteral("常见问题"),
         QStringLiteral("<h1>常见问题</h1>"
                        "<h2>下载的故事在哪里？</h2><p>在首页点“我的下载”，可以按分类查看已下载的故事。</p>"
                        "<h2>为什么有的故事不能下载？</h2><p>少数故事只提供在线收听，它们的下载按钮是灰色的。</p>"
                        "<h2>怎样清除缓存？</h2><p>在“个人中心 — 设置”里点“清除缓存”，已下载的故事不会被删除。</p>"
                        "<h2>定时关闭怎么用？</h2><p>在播放页点时钟按钮，可以按故事数或分钟数设置。</p>"
                        "<p><a href=\"/phone/exp/more.html\">更多问题</a></p>"));
  });
  // The FAQ page links to this address, so the path here and the href there have to change
  // together.
  http.Get("/phone/exp/more.html", [](const httplib::Request&, httplib::Response& res) {
    settingsPage(res, QStringLiteral("更多问题"),
         QStringLiteral("<h1>更多问题</h1><h2>换了设备，收藏还在吗？</h2>"
                        "<p>登录同一个账号，就能看到在网上商城购买的故事；设备上的收藏和场景保存在本机。</p>"
                        "<h2>问候音是什么？</h2><p>在 8 点到 12 点、15 点到 21 点打开应用时，会听到一句问候。"
                        "可以在设置里关掉。</p>"));
  });
  http.Get("/product_2007.html", [](const httplib::Request&, httplib::Response& res) {
    settingsPage(res, QStringLiteral("文乐故事"),
         QStringLiteral("<h1>文乐故事 HD</h1><div class=\"card\">孩子身边的故事大王，立即下载！</div>"));
  });
}
SANDBOX_ROUTES(addSettingsPages);

}  // namespace
