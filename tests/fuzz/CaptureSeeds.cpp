// Records real answers of the stand-in server as seeds of the fuzz targets
// that read answers of the request helpers (corpus/screen_answers: the first
// byte of each file picks the receiver, as the target reads it) and of the
// social provider (corpus/social_json).
//
//   fuzz_capture_seeds http://127.0.0.1:PORT/api.php tests/fuzz/corpus
//
// Start the stand-in server first (build/tools/sandbox-server/sandbox-server
// --port PORT). The calls are the ones the screens send, signed by the app's
// own request classes, under the demo account.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <cstdio>
#include <optional>

#include "api/ApiQivGeneralHelper.h"
#include "platform/Paths.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/net/XmlRpcRequest.h"
#include "platform/net/XmlRpcResponse.h"
#include "store/QivConfigUtil.h"

namespace {
// Catches the outcome of one request. Each of the three callbacks sets done, but only a response
// fills body, so an empty optional means failure and an empty byte array means an empty answer.
class Recorder : public XmlRpcConnectionDelegate {
 public:
  void requestDidReceiveResponse(const XmlRpcRequest&, const XmlRpcResponse& response) override {
    body = response.body().toUtf8();
    done = true;
  }
  void requestDidFailWithError(const XmlRpcRequest&, const NetworkError&) override { done = true; }
  void requestDidFinishWithoutAnswer(const XmlRpcRequest&) override { done = true; }
  std::optional<QByteArray> body;
  bool done = false;
};

QString g_api;

// Turns the asynchronous answer into a return value by running the event loop here. The loop wakes
// at least every 50 ms to look at the clock; after 30 s without a callback it gives up and returns
// nothing, as for a failed request.
std::optional<QByteArray> call(const QString& method, const QVariantMap& params) {
  ApiQivGeneralHelper c(ApiBaseHelper::kRequestType, method);
  c.setServerurl(QUrl(g_api));
  // addParam() takes the value first and the key second.
  for (auto it = params.begin(); it != params.end(); ++it) c.addParam(it.value(), it.key());
  Recorder r;
  c.sendRequestWithXMLDelegate(&r, 30);
  QElapsedTimer t;
  t.start();
  while (!r.done && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return r.body;
}

// Returns the body whatever the HTTP status, so refusals can be recorded like other answers.
// Redirects are not followed: the caller gets the target through the second argument and can read
// its query.
QByteArray get(const QUrl& url, QUrl* redirect = nullptr) {
  static QNetworkAccessManager nam;
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = nam.get(request);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  const QByteArray body = reply->readAll();
  // A relative Location is completed against the request's address; without the header the result
  // is that address itself.
  if (redirect) *redirect = url.resolved(reply->header(QNetworkRequest::LocationHeader).toUrl());
  reply->deleteLater();
  return body;
}

// Returns only when the reply is finished, so a setting posted to the server has been answered
// before the next call goes out.
void post(const QUrl& url, const QByteArray& body) {
  static QNetworkAccessManager nam;
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  QNetworkReply* reply = nam.post(request, body);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  reply->deleteLater();
}

void save(const QString& folder, const QString& name, const QByteArray& content) {
  QDir().mkpath(folder);
  QFile f(folder + QLatin1Char('/') + name);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(content);
  std::printf("%s/%s (%lld bytes)\n", qPrintable(folder), qPrintable(name), static_cast<long long>(content.size()));
}
}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin when constructed; offscreen
  // needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: fuzz_capture_seeds API_URL CORPUS_FOLDER\n");
    return 2;
  }
  g_api = QString::fromLocal8Bit(argv[1]);
  const QString out = QString::fromLocal8Bit(argv[2]);
  // A home per process in the temp folder, set before the token and user id are stored, keeps this
  // run apart from a real user's data; the end of main() removes it.
  QDir home(QDir::temp().filePath(QStringLiteral("fuzz-capture-%1").arg(QCoreApplication::applicationPid())));
  home.mkpath(QStringLiteral("."));
  Paths::setHome(home.path());
  // Resolving against the API address drops its file name: /api.php becomes /, the root of the
  // /_sandbox and /sns routes.
  const QUrl base = QUrl(g_api).resolved(QUrl(QStringLiteral("/")));

  // The demo account.
  const auto login = call(QStringLiteral("qiv.genLoginToken"),
                          {{"username", QStringLiteral("13800138000")}, {"password", QStringLiteral("wenlo123")}});
  // A login without an answer gives an empty map, hence an empty token and uid, and the recording
  // goes on with these.
  const QVariantMap account = login ? ApiBaseHelper::parseJsonText(QString::fromUtf8(*login)).toMap() : QVariantMap();
  QivConfigUtil::setToken(account.value("token").toString());
  QivConfigUtil::setUserId(account.value("user_id").toString());
  const QString uid = account.value("user_id").toString();

  struct Call {
    int receiver;
    QString method;
    QVariantMap params;
  };
  // A message first, so that the guestbook has replies to give.
  call(QStringLiteral("qiv.guestbook"), {{"message", QStringLiteral("你好，故事下载不了")}, {"mode", "pc,linux,1"}});
  // The order counts: book 3001 is added before the list by uid is asked for and deleted after it.
  // Number 8 is absent because the guestbook's replies are fetched after the loop.
  const QList<Call> calls{
      {0, "wenlo.preload", {{"age", "3"}, {"market_channel_id", "App Store"}, {"need", "ad,product_info,setting"}}},
      {1, "qiv.getHotKeywords", {{"keyword_type", "audio-search"}}},
      {2, "wenlo.getCatList", {}},
      {3, "qiv.checkNewCount", {{"need", "notification,vip"}}},
      {4, "qiv.getMemberBasicInfo", {{"need", "baby,new_notification_num,extcredit,uc"}}},
      {5, "qiv.getAds", {{"position", "preload"}}},
      {6, "qiv.getAnnouncementList", {{"page", "1"}, {"pagesize", "20"}}},
      {7, "qiv.getAnnouncementList", {{"page", "2"}, {"pagesize", "5"}}},
      {9, "book.getBookRoomsOfScan", {{"page", "1"}, {"pageSize", "20"}, {"order_str", "time"}}},
      {9, "book.getBookRoomsOfScan", {{"page", "1"}, {"pageSize", "20"}, {"order_str", "counts"}}},
      {11, "book.getBookRoomsOfScan", {{"page", "1"}, {"pagesize", "20"}}},
      {13, "book.getBookByIsbn", {{"isbn", "9787530100004"}}},
      {13, "book.getBookByIsbn", {{"isbn", "9780000000000"}}},
      {14, "book.addBookIntoBookRoom", {{"book_id", "3001"}, {"from", "scan"}, {"uid", uid}}},
      {14, "book.addBookIntoBookRoom", {{"book_id", "3001"}, {"from", "scan"}, {"uid", uid}}},
      {10, "book.getScanBookListByUid", {{"uid", uid}, {"page", "1"}, {"pageSize", "20"}}},
      {12, "book.delBookFromBookRoom", {{"book_id", "3001"}, {"uid", uid}}},
      {15, "qiv.getHotKeywords", {{"keyword_type", "audio-search"}}},
  };
  int n = 0;
  for (const Call& c : calls) {
    // Each call runs twice, first for a plain and then for an enciphered answer; the mode is
    // posted for the method just before the call.
    for (bool enciphered : {false, true}) {
      post(base.resolved(QUrl(QStringLiteral("/_sandbox/misbehave"))),
           QStringLiteral(R"({"method":"%1","enciphered":%2})").arg(c.method, enciphered ? "true" : "false").toUtf8());
      const auto body = call(c.method, c.params);
      // An unanswered call writes no file and uses up no number, since n is raised only below. If
      // both forms of the first call are answered, they become 01-wenlo.preload and
      // 02-wenlo.preload.cipher, each opening with byte 0.
      if (!body) continue;
      save(out + QStringLiteral("/screen_answers"),
           QStringLiteral("%1-%2%3").arg(++n, 2, 10, QLatin1Char('0')).arg(c.method, enciphered ? ".cipher" : ""),
           QByteArray(1, char(c.receiver)) + *body);
    }
  }
  post(base.resolved(QUrl(QStringLiteral("/_sandbox/misbehave"))), QByteArray());
  // The guestbook's replies come a few seconds after the message.
  QThread::msleep(3500);
  // Numbering goes on from the loop: 18 calls in two forms make 36 files if all were answered, so
  // this one becomes 37. Its first byte is 8.
  const auto replies = call(QStringLiteral("qiv.getGuestbookReplyList"), {{"last_id", "0"}});
  if (replies) save(out + QStringLiteral("/screen_answers"), QStringLiteral("%1-qiv.getGuestbookReplyList").arg(++n),
                    QByteArray(1, char(8)) + *replies);

  // The social provider's answers: a consent approved, the token exchange,
  // the profile; WeChat's exchange; and the refusals.
  int m = 0;
  // Unlike the screen answers, these seeds all open with the same zero byte, and they have a count
  // of their own.
  auto social = [&](const QString& name, const QByteArray& body) {
    save(out + QStringLiteral("/social_json"), QStringLiteral("%1-%2").arg(++m, 2, 10, QLatin1Char('0')).arg(name),
         QByteArray(1, '\0') + body);
  };
  // Yields eight files: token, refusal and profile for qq (01 to 03) and sina (04 to 06), then
  // token and refusal for wechat (07 and 08).
  for (const QString platform : {QStringLiteral("qq"), QStringLiteral("sina"), QStringLiteral("wechat")}) {
    QUrl approve = base.resolved(QUrl(QStringLiteral("/sns/%1/approve").arg(platform)));
    approve.setQuery(QStringLiteral("redirect_uri=%1&state=st8")
                         .arg(QString::fromLatin1(QUrl::toPercentEncoding(base.toString() + "sns/" + platform + "/callback"))));
    // Receives the redirect target. It is never fetched here; only the code in its query is taken
    // for the token request.
    QUrl back;
    get(approve, &back);
    const QString code = QUrlQuery(back).queryItemValue(QStringLiteral("code"));
    if (platform == QLatin1String("wechat")) {
      QUrl token = base.resolved(QUrl(QStringLiteral("/sns/oauth2/access_token")));
      token.setQuery(QStringLiteral("appid=wx&secret=%1&code=%2&grant_type=authorization_code")
                         .arg(QString(32, QLatin1Char('a')), code));
      // The same address is asked twice: the first request spends the code, so the second records
      // the refusal.
      social(QStringLiteral("wechat-token"), get(token));
      social(QStringLiteral("wechat-refused"), get(token));
      continue;
    }
    QUrl token = base.resolved(QUrl(QStringLiteral("/sns/%1/token").arg(platform)));
    token.setQuery(QStringLiteral("code=%1").arg(code));
    const QByteArray grant = get(token);
    social(platform + QStringLiteral("-token"), grant);
    social(platform + QStringLiteral("-token-refused"), get(token));
    // The profile request needs the token and openid of the first grant. Should either be missing,
    // an empty value is sent and the answer is recorded all the same.
    const QVariantMap g = ApiBaseHelper::parseJsonText(QString::fromUtf8(grant)).toMap();
    QUrl info = base.resolved(QUrl(QStringLiteral("/sns/%1/userinfo").arg(platform)));
    info.setQuery(QStringLiteral("access_token=%1&openid=%2")
                      .arg(g.value("access_token").toString(), g.value("openid").toString()));
    social(platform + QStringLiteral("-userinfo"), get(info));
  }
  std::printf("account: %s\n", qPrintable(uid));
  home.removeRecursively();
  return 0;
}
