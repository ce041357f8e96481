// The member's account page of the maker's mobile web site
// ("/mobile.php?etr=touch&mod=memberInfo&token=...&caller=...&device_id=..."):
// a small page that shows the account of the token, or asks to sign in.
#include <httplib.h>

#include <QString>
#include <QVariantMap>

#include "CoreMethods.h"
#include "SandboxRegistry.h"
#include "SandboxServer.h"

namespace {

// Builds the HTML of the account pages and answers both registered page names from one handler.
// The handler reads "mod" and "token" from the query, looks the token up in the server's accounts
// and turns the member record into table rows. Values from the record and the query are
// HTML-escaped while the rows are built, because the page templates insert their arguments as
// markup.
QString escaped(const QVariant& v) { return v.toString().toHtmlEscaped(); }

// The body goes in as finished markup, so callers escape their data first. Both arguments are
// passed to a single arg() call, so a "%1" inside the body is not taken for a place marker.
QString pageHtml(const QString& title, const QString& body) {
  return QStringLiteral(
             "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title>"
             "<meta name=\"viewport\" content=\"width=device-width\"><style>"
             "body{font-family:sans-serif;background:#F3FBEF;color:#4A5A6A;margin:24px;font-size:20px}"
             "h1{color:#56AE38;font-size:28px}table{border-collapse:collapse}"
             "td{padding:8px 18px 8px 0}td.k{color:#8A99A6}a{color:#34B5BC}</style></head><body>%2</body></html>")
      .arg(title, body);
}

QString memberPage(const QVariantMap& member, const QString& deviceId) {
  const QVariantMap baby = member.value(QStringLiteral("baby")).toMap();
  const QVariantMap credit = member.value(QStringLiteral("extcredit")).toMap();
  const QVariantMap uc = member.value(QStringLiteral("uc")).toMap();
  QString rows;
  auto row = [&rows](const QString& k, const QString& v) {
    rows += QStringLiteral("<tr><td class=\"k\">%1</td><td>%2</td></tr>").arg(k, v);
  };
  row(QStringLiteral("昵称"), escaped(member.value(QStringLiteral("nickname"))));
  row(QStringLiteral("账号"), escaped(member.value(QStringLiteral("username"))));
  row(QStringLiteral("邮箱"), escaped(member.value(QStringLiteral("email"))));
  if (!baby.isEmpty())
    row(QStringLiteral("宝宝"), QStringLiteral("%1（%2）")
                                    .arg(escaped(baby.value(QStringLiteral("kid_nickname"))),
                                         escaped(baby.value(QStringLiteral("age_label")))));
  // The fallbacks 0 and "普通" apply only when the key is missing; a stored empty string is shown as
  // it is.
  row(QStringLiteral("积分"), escaped(credit.value(QStringLiteral("credits"), 0)));
  row(QStringLiteral("会员等级"), escaped(uc.value(QStringLiteral("down_limit"), QStringLiteral("普通"))));
  row(QStringLiteral("设备"), deviceId.toHtmlEscaped());
  return pageHtml(QStringLiteral("我的账户"),
                  QStringLiteral("<h1>我的账户</h1><table>%1</table>"
                                 "<p><a id=\"history\" href=\"/mobile.php?etr=touch&mod=history\">充值记录</a></p>")
                      .arg(rows));
}

void accountPage(const httplib::Request& req, httplib::Response& res, SandboxServer& server) {
  const QString mod = QString::fromStdString(req.get_param_value("mod"));
  const QString token = QString::fromStdString(req.get_param_value("token"));
  QString html;
  if (mod == QLatin1String("memberInfo")) {
    auto member = server.accountForToken(token);
    // The demo account enters the server's table only when SandboxAccounts::seed() runs. Until
    // then its token is answered from the fixed record; afterwards the stored one wins, so a
    // changed nickname shows.
    if (!member && token == SandboxDemo::kToken) member = SandboxDemo::member();
    html = member ? memberPage(*member, QString::fromStdString(req.get_param_value("device_id")))
                  : pageHtml(QStringLiteral("我的账户"),
                             QStringLiteral("<h1>我的账户</h1><p>登录信息已失效，请在应用里重新登录。</p>"));
  } else {
    html = pageHtml(QStringLiteral("充值记录"), QStringLiteral("<h1>充值记录</h1><p>还没有充值记录。</p>"));
  }
  res.set_content(html.toStdString(), "text/html; charset=utf-8");
}

}  // namespace

// Both names lead to the same handler, which therefore reads "mod" again to choose the page.
SANDBOX_MOBILE_PAGE("memberInfo", accountPage);
SANDBOX_MOBILE_PAGE("history", accountPage);
