// The feedback chat and the announcements of the stand-in server:
//   qiv.guestbook               stores a message of a device or an account and,
//                               after a short delay, adds an automatic reply
//                               (with a link, a phone number and an e-mail address);
//   qiv.getGuestbookReplyList   the replies that are due, oldest first;
//   qiv.getAnnouncementList     announcements of the three kinds (text, web
//                               address, activity address ending in "&"), paged;
//   qiv.checkNewCount           the catalogue's answer with the unread replies
//                               and announcements counted after the read times;
// and the pages these link to (the notices page "/phone/notify.do", a web
// announcement, the help page of the replies).
//
// Settings (SandboxServer::setValue): "guestbook.replyDelayMs" (default 3000),
// "announcements.count" (how many announcements exist, default 23; 0 = none).
#include <QDateTime>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>

#include <httplib.h>

#include "CoreMethods.h"
#include "SandboxRegistry.h"
#include "SandboxServer.h"
#include "catalogue/CatalogueService.h"

namespace {

// Keeps a feedback chat for each caller and makes up the announcements on request. The guestbook
// handler stores a message together with its reply and the time that reply is due; no timer runs,
// as dueReplies simply hides it until then. The reply list and the unread count both read through
// dueReplies and so agree on what is visible. Messages, replies and the last id live in the
// server's settings, guarded by this mutex, whereas announcements are computed from the present
// time and stored nowhere.
QMutex& messageMutex() {
  static QMutex m;
  return m;
}

// Whole seconds of local time without a zone. The read times sent by the client must have this
// form as well, or readTime treats them as missing.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Who is talking: a signed-in member, or the device.
QString messageCaller(const SandboxCall& call, SandboxServer& server) {
  // A token that belongs to no member is not an error here: the caller is then known by its
  // device.
  const QString token = call.token();
  if (!token.isEmpty()) {
    if (const auto member = server.accountForToken(token))
      return QStringLiteral("user:") + member->value(QStringLiteral("user_id")).toString();
    if (token == SandboxDemo::kToken)
      return QStringLiteral("user:") + SandboxDemo::member().value(QStringLiteral("user_id")).toString();
  }
  // The first id present wins, so a client must keep sending the same one to find its replies
  // again. Callers without any id share "device:unknown". The prefix keeps a user and a device
  // with equal ids apart.
  for (const char* key : {"device_id", "qiv_device_id", "ma", "idfv"}) {
    const QString id = call.param(QString::fromLatin1(key));
    if (!id.isEmpty()) return QStringLiteral("device:") + id;
  }
  return QStringLiteral("device:unknown");
}

QVariantMap messageFailure(int code, const QString& message) {
  return {{QStringLiteral("retcode"), code}, {QStringLiteral("retmsg"), message}};
}

QString replyText(const QString& message, const QString& base) {
  // Quotes at most 40 UTF-16 units; a message of 41 loses its last one and gets the ellipsis.
  QString quoted = message.left(40);
  if (message.size() > 40) quoted += QStringLiteral("…");
  // Both values go into one arg() call, which fills the markers in a single pass. With two chained
  // calls, a "%2" typed by the user would be replaced by the server's address.
  return QStringLiteral("谢谢你的反馈！我们收到了：“%1”。常见问题请看 %2/pages/help.html 或拨打客服电话 400-8008800，"
                        "也可以写信到 service@wenlo.example.com 告诉我们更多。")
      .arg(quoted, base);
}

QVariantMap guestbook(const SandboxCall& call, SandboxServer& server) {
  const QString message = call.param(QStringLiteral("message"));
  // Trimming serves this test only; the message is stored with its spaces.
  if (message.trimmed().isEmpty()) return messageFailure(-2, QStringLiteral("留言内容不能为空"));
  const QString who = messageCaller(call, server);
  // isValid tells an unset delay from a delay of 0, which makes the reply due at once.
  const int delay = server.value(QStringLiteral("guestbook.replyDelayMs")).isValid()
                        ? server.value(QStringLiteral("guestbook.replyDelayMs")).toInt()
                        : 3000;
  // Covers the id and both lists: each is read, changed and written back whole, so two calls at
  // once could otherwise share an id or drop an entry.
  QMutexLocker lock(&messageMutex());
  // A missing setting reads as 0, so the first message gets id 1 and its reply 5001.
  const qint64 id = server.value(QStringLiteral("guestbook.nextId")).toLongLong() + 1;
  server.setValue(QStringLiteral("guestbook.nextId"), id);
  QVariantList messages = server.value(QStringLiteral("guestbook.messages")).toList();
  messages.append(QVariantMap{{QStringLiteral("who"), who},
                              {QStringLiteral("id"), id},
                              {QStringLiteral("message"), message},
                              {QStringLiteral("mode"), call.param(QStringLiteral("mode"))},
                              {QStringLiteral("width_px"), call.param(QStringLiteral("width_px"))},
                              {QStringLiteral("height_px"), call.param(QStringLiteral("height_px"))}});
  server.setValue(QStringLiteral("guestbook.messages"), messages);
  const QDateTime due = QDateTime::currentDateTime().addMSecs(delay);
  QVariantList replies = server.value(QStringLiteral("guestbook.replies")).toList();
  // "who" and "due" are there for dueReplies, which strips them from the answer. create_ts is the
  // due time, not the time of sending, so a reply that appears after the client last looked still
  // counts as unread. user_id is all that follows the first colon of who: "user:7" gives "7".
  replies.append(QVariantMap{{QStringLiteral("who"), who},
                             {QStringLiteral("due"), due.toMSecsSinceEpoch()},
                             {QStringLiteral("guestbook_id"), QString::number(id)},
                             {QStringLiteral("reply_id"), QString::number(5000 + id)},
                             {QStringLiteral("user_id"), who.section(QLatin1Char(':'), 1)},
                             {QStringLiteral("reply_content"), replyText(message, server.baseUrl())},
                             {QStringLiteral("create_ts"), due.toString(kTimeFormat)}});
  server.setValue(QStringLiteral("guestbook.replies"), replies);
  return {{QStringLiteral("retcode"), 0}, {QStringLiteral("guestbook_id"), QString::number(id)}};
}

// The replies to who that are due now.
QVariantList dueReplies(SandboxServer& server, const QString& who) {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  QVariantList out;
  // Takes the mutex itself, so a caller must not hold it already: QMutex is not recursive and the
  // thread would block itself.
  QMutexLocker lock(&messageMutex());
  for (const QVariant& v : server.value(QStringLiteral("guestbook.replies")).toList()) {
    QVariantMap r = v.toMap();
    // A reply due at exactly this moment is included. The order in which replies were stored is
    // kept.
    if (r.value(QStringLiteral("who")).toString() != who || r.value(QStringLiteral("due")).toLongLong() > now) continue;
    r.remove(QStringLiteral("who"));
    r.remove(QStringLiteral("due"));
    out.append(r);
  }
  return out;
}

QVariantMap replyList(const SandboxCall& call, SandboxServer& server) {
  return {{QStringLiteral("retcode"), 0}, {QStringLiteral("replys"), dueReplies(server, messageCaller(call, server))}};
}

// The announcements, newest first: a text with line breaks, a link and a
// little HTML; a web address; an activity address; then older texts.
QVariantList announcements(SandboxServer& server) {
  const QVariant setting = server.value(QStringLiteral("announcements.count"));
  // An unset count means 23; with 0 or less the loop does not run and the list is empty.
  const int count = setting.isValid() ? setting.toInt() : 23;
  const QString base = server.baseUrl();
  // All ages count back from this moment, so the times move along with the clock from one request
  // to the next.
  const QDateTime now = QDateTime::currentDateTime();
  QVariantList out;
  for (int i = 0; i < count; ++i) {
    QString subject, message;
    QDateTime at;
    switch (i) {
      case 0:
        subject = QStringLiteral("寒假故事会开始啦");
        message = QStringLiteral(
                      "亲爱的小朋友和家长：\r\n寒假故事会每天晚上七点开讲，<b>新故事</b>天天有。\r\n"
                      "点这里看看活动安排：<a href=\"%1/pages/activity.html?from=announcement&\">活动安排</a>\r\n"
                      "祝大家假期愉快！")
                      .arg(base);
        at = now.addSecs(-3600);
        break;
      case 1:
        subject = QStringLiteral("新版本使用小贴士");
        message = base + QStringLiteral("/pages/notice-web.html");
        at = now.addSecs(-5 * 3600);
        break;
      case 2:
        subject = QStringLiteral("亲子共读打卡活动");
        message = base + QStringLiteral("/pages/activity.html?from=announcement&");
        at = now.addDays(-3);
        break;
      default:
        // Numbers fall as the entries get older: of 23, index 3 is number 20 and index 22 is
        // number 1.
        subject = QStringLiteral("第%1期故事上新").arg(count - i);
        // Gives 3 to 7 stories: index 3 says 6, index 5 says 3.
        message = QStringLiteral("本周新上架了%1个好听的故事。\r\n快去故事商店看看吧！").arg(3 + i % 5);
        // Goes on from the three-day-old entry in steps of a week, 10 days back for index 3 and 17
        // for index 4, which keeps the list newest first.
        at = now.addDays(-3 - (i - 2) * 7);
        break;
    }
    out.append(QVariantMap{{QStringLiteral("subject"), subject},
                           {QStringLiteral("create_ts"), at.toString(kTimeFormat)},
                           {QStringLiteral("message"), message}});
  }
  return out;
}

QVariantMap announcementList(const SandboxCall& call, SandboxServer& server) {
  // A page that is missing, not a number or below 1 becomes the first page.
  const int page = qMax(1, call.param(QStringLiteral("page")).toInt());
  int size = call.param(QStringLiteral("pagesize")).toInt();
  if (size <= 0) size = 20;
  const QVariantList all = announcements(server);
  // Computed in 64 bits because a large page times a large size overflows int. Page 2 of size 20
  // starts at 20 and gets the last 3 of 23; a start past the end gives an empty list.
  const qint64 from = qint64(page - 1) * size;
  return {{QStringLiteral("retcode"), 0},
          {QStringLiteral("announcements"), from >= all.size() ? QVariantList() : all.mid(from, size)}};
}

// The read time of one part of the status request's "need" text
// ("checkvip_announcement,<time>_notification_feedback,<time>"); null when none.
QDateTime readTime(const QString& need, const QString& part) {
  // The name must stand at the start or after "_", and its value runs to the next "_", which the
  // time format never contains. part goes into the pattern unescaped, so pass plain words only.
  const QRegularExpression re(QStringLiteral("(^|_)%1,([^_]+)").arg(part));
  const QRegularExpressionMatch m = re.match(need);
  // A time that cannot be parsed is invalid too, so callers treat it like a missing one.
  return m.hasMatch() ? QDateTime::fromString(m.captured(2), kTimeFormat) : QDateTime();
}

QVariantMap checkNewCount(const SandboxCall& call, SandboxServer& server) {
  // The catalogue answers first and the two counts are laid over its result. The flag in
  // CatalogueCaller is true when a token was sent but messageCaller finds no member for it.
  QVariantMap answer = CatalogueService::instance()
                           .methods()
                           .call(call.method, QJsonObject::fromVariantMap(call.params), server.baseUrl(),
                                 CatalogueCaller{QString(), !call.token().isEmpty() && !messageCaller(call, server).startsWith(QLatin1String("user:"))})
                           .toVariantMap();
  // An answer without "result" has nowhere to put the counts and is passed on unchanged.
  if (!answer.contains(QStringLiteral("result"))) return answer;
  const QString need = call.param(QStringLiteral("need"));
  // toMap gives a copy, so the map has to be inserted into the answer again at the end; its other
  // fields stay as the catalogue set them.
  QVariantMap result = answer.value(QStringLiteral("result")).toMap();
  // Announcements: those after the read time; without one, those of the last two days.
  const QDateTime publicRead = readTime(need, QStringLiteral("announcement"));
  // With the usual list and no read time the count is 2: the entries one hour and five hours old
  // fall within two days, the third is three days old.
  const QDateTime since = publicRead.isValid() ? publicRead : QDateTime::currentDateTime().addDays(-2);
  int unreadPublic = 0;
  for (const QVariant& a : announcements(server))
    if (QDateTime::fromString(a.toMap().value(QStringLiteral("create_ts")).toString(), kTimeFormat) > since)
      ++unreadPublic;
  result.insert(QStringLiteral("announcement_count"), unreadPublic);
  // Without a read time every due reply counts as unread. With one, a reply from that very second
  // counts as read, since the comparison is strict.
  const QDateTime feedbackRead = readTime(need, QStringLiteral("feedback"));
  int unreadReplies = 0;
  for (const QVariant& r : dueReplies(server, messageCaller(call, server)))
    if (!feedbackRead.isValid() ||
        QDateTime::fromString(r.toMap().value(QStringLiteral("create_ts")).toString(), kTimeFormat) > feedbackRead)
      ++unreadReplies;
  result.insert(QStringLiteral("feedback_count"), unreadReplies);
  answer.insert(QStringLiteral("result"), result);
  return answer;
}

// Title and body go into the page unescaped, so callers must pass finished HTML.
void messagePage(httplib::Response& res, const QString& title, const QString& body) {
  const QString html = QStringLiteral(
                           "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                           "<meta name=\"viewport\" content=\"width=device-width\"><style>"
                           "body{font-family:sans-serif;background:#EAF9FB;color:#4A5A6A;margin:24px;font-size:20px}"
                           "h1{color:#34B5BC;font-size:28px}li{margin:10px 0}</style></head><body>%2</body></html>")
                           .arg(title, body);
  res.set_content(html.toStdString(), "text/html; charset=utf-8");
}

void addMessageRoutes(httplib::Server& http, SandboxServer&) {
  http.Get("/phone/notify.do", [](const httplib::Request&, httplib::Response& res) {
    messagePage(res, QStringLiteral("系统通知"),
         QStringLiteral("<h1>系统通知</h1><ul><li>你收藏的故事《小熊过河》有了新的章节。</li>"
                        "<li>下载的故事已经为你准备好，没有网络也能听。</li></ul>"));
  });
  // The second announcement links to this path; change both together.
  http.Get("/pages/notice-web.html", [](const httplib::Request&, httplib::Response& res) {
    messagePage(res, QStringLiteral("使用小贴士"),
         QStringLiteral("<h1>新版本使用小贴士</h1><ol><li>在“我的故事”里长按故事可以加到场景里。</li>"
                        "<li>睡前可以用定时关闭，故事讲完就安静啦。</li></ol>"));
  });
  // The automatic replies link here through replyText, so the path must match the one written
  // there.
  http.Get("/pages/help.html", [](const httplib::Request&, httplib::Response& res) {
    messagePage(res, QStringLiteral("常见问题"),
         QStringLiteral("<h1>常见问题</h1><p>下载的故事在“我的下载”里，没有网络也能播放。</p>"));
  });
}

SANDBOX_METHOD("qiv.guestbook", guestbook);
SANDBOX_METHOD("qiv.getGuestbookReplyList", replyList);
SANDBOX_METHOD("qiv.getAnnouncementList", announcementList);
SANDBOX_METHOD("qiv.checkNewCount", checkNewCount);
SANDBOX_ROUTES(addMessageRoutes);

}  // namespace
