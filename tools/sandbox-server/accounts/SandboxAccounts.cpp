// The accounts of the stand-in server: the demo account, registration with a
// verification code, log-in tokens, nicknames, the parent's picture and the
// social log-ins of the four platforms. See SandboxAccounts.h.
//
//   qiv.genLoginToken         username (phone, e-mail, user name or id) and
//                             password: token and user_id, or a message
//   qiv.sendMobileVerifyCode  logs the code ("verification code for N: C")
//   qiv.isValidPassport       checks the code of a phone number
//   qiv.register              phone (after its code was checked) or e-mail
//   qiv.setNickname           1 to 10 characters, for the caller's account
//   qiv.snsLogin              "qq", "weixin", "sina" with an access token the
//                             stand-in's provider pages handed out
//
// Routes: POST /upload/avatar (multipart "uid", "Filedata"; answers "0";
// misbehaviour key "upload.avatar": a hold, a delay, a status),
// GET /files/avatars/NAME.png, and the provider pages under /sns/ (consent
// page, approval, token and profile answers, WeChat's access-token answer).
//
// Settings (SandboxServer::setValue): "sns.withChild" (default true: a new
// social account comes with a child, false: without one).
#include "accounts/SandboxAccounts.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRecursiveMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <cstdio>

#include <httplib.h>

#include "CoreMethods.h"
#include "SandboxRegistry.h"
#include "SandboxServer.h"
#include "catalogue/CoverPainter.h"

namespace {

// Keeps accounts, secrets, tokens, codes and pictures as maps in the server's value store, and
// serves the API methods and HTTP routes that work on them. Each change copies a map out, alters
// it and writes it back, so it must happen under this one mutex. The mutex is recursive because
// methods that hold it call SandboxAccounts functions that lock it again. Log-in and registration
// end in issueToken(), which copies the member into the server's token table; updateMember()
// renews those copies. A social log-in runs from approval to code, to access token, to snsLogin().
QRecursiveMutex& accountsMutex() {
  static QRecursiveMutex m;
  return m;
}

// Keys of the server's value store.
const QString kSeeded = QStringLiteral("accounts.seeded");
// This is the main record of a member; the server's account table holds a copy for each token,
// which refreshTokens() renews.
const QString kMembers = QStringLiteral("accounts.members");  // user id -> member
const QString kSecrets = QStringLiteral("accounts.secrets");  // user id -> {password, names}
// The reverse search by user id in refreshTokens() depends on this map, so a token must be entered
// here as well as in the server's account table.
const QString kTokens = QStringLiteral("accounts.tokens");    // token -> user id
// An entry lasts from sending the code until a registration uses it up.
const QString kCodes = QStringLiteral("accounts.codes");      // mobile -> {code, checked}
const QString kAvatars = QStringLiteral("accounts.avatars");  // user id -> PNG
const QString kNextId = QStringLiteral("accounts.nextId");
// An entry holds the platform and openid from the approval until grantToken() takes it out.
const QString kSnsGrants = QStringLiteral("sns.grants");      // code -> {platform, openid, state}
const QString kSnsTokens = QStringLiteral("sns.tokens");      // access token -> {platform, openid}

// A key that was never set gives an empty map, so callers can insert straight away. The result is
// a copy: without a setValue() afterwards the change is lost.
QVariantMap mapValue(SandboxServer& s, const QString& key) { return s.value(key).toMap(); }

// The upper bound of bounded(n) is exclusive: ten digits give indexes 0 to 9. The alphabet must
// not be empty.
QString randomText(int length, const char* alphabet) {
  const int n = int(strlen(alphabet));
  QString out;
  for (int i = 0; i < length; ++i) out += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(n)]);
  return out;
}

// The first letter of the name matters to the picture route: "u" plus a user id means an uploaded
// picture, so names for painted pictures must start with another letter.
QString avatarUrl(SandboxServer& s, const QString& name) {
  return s.baseUrl() + QStringLiteral("/files/avatars/%1.png").arg(name);
}

// The server finds accounts by token, not by user, so a changed member has to be handed over again
// for each token that belongs to the user.
void refreshTokens(SandboxServer& s, const QString& userId, const QVariantMap& member) {
  const QVariantMap tokens = mapValue(s, kTokens);
  for (auto it = tokens.begin(); it != tokens.end(); ++it)
    if (it.value().toString() == userId) s.addAccount(it.key(), member);
}

QVariantMap failure(int code, const QString& message) {
  return {{QStringLiteral("retcode"), code}, {QStringLiteral("message"), message}};
}

QString newUserId(SandboxServer& s) {
  // With nothing stored the value reads as 0, so the first id is 20001 and 20002 is stored for the
  // next call. The lower limit keeps new ids clear of the second family's 10002. Callers hold the
  // mutex, otherwise two accounts could get the same id.
  const qint64 id = qMax<qint64>(20001, s.value(kNextId).toLongLong());
  s.setValue(kNextId, id + 1);
  return QString::number(id);
}

// Only the name varies. The year, month and day fields repeat kid_birthday and have to be changed
// together with it.
QVariantMap childOf(const QString& name) {
  return {{"kid_id", "502"},
          {"kid_nickname", name},
          {"age_label", QStringLiteral("3岁")},
          {"kid_gender", "1"},
          {"kid_birthday", "2023-10-01"},
          {"kid_birthday_year", "2023"},
          {"kid_birthday_month", "10"},
          {"kid_birthday_day", "01"}};
}

// A new account: no child yet unless given one.
QString createAccount(SandboxServer& s, const QString& username, const QString& nickname, const QString& email,
                      const QString& password, const QStringList& names, const QVariantMap& baby = {}) {
  // Names are not checked for duplicates here: callers first make sure that findByName() finds
  // nothing, under the same lock. The member and its secrets are stored in two steps, and both are
  // needed, since log-in searches the secrets and then reads the member.
  const QString id = newUserId(s);
  // Without a child "baby" still holds a map, with kid_id "0", so it is not empty.
  QVariantMap member{{"user_id", id},
                     {"username", username},
                     {"email", email},
                     {"nickname", nickname},
                     {"header_small", avatarUrl(s, QStringLiteral("default-") + id)},
                     {"header_middle", avatarUrl(s, QStringLiteral("default-") + id)},
                     {"baby", baby.isEmpty() ? QVariantMap{{"kid_id", "0"}} : baby},
                     {"uc", QVariantMap{{"down_limit", "vip1"}}},
                     {"extcredit", QVariantMap{{"credits", 0}}},
                     {"new_notification_num", 0}};
  QVariantMap members = mapValue(s, kMembers);
  members.insert(id, member);
  s.setValue(kMembers, members);
  QVariantMap secrets = mapValue(s, kSecrets);
  secrets.insert(id, QVariantMap{{"password", password}, {"names", names}});
  s.setValue(kSecrets, secrets);
  return id;
}

QString findByName(SandboxServer& s, const QString& name) {
  // An empty name must not match, even if an account's list of names contains an empty string.
  if (name.isEmpty()) return {};
  // The user id counts as a name too. Comparison is exact, including upper and lower case, and the
  // first match in the order of the ids wins.
  const QVariantMap secrets = mapValue(s, kSecrets);
  for (auto it = secrets.begin(); it != secrets.end(); ++it)
    if (it.key() == name || it.value().toMap().value("names").toStringList().contains(name)) return it.key();
  return {};
}

// --- methods ------------------------------------------------------------------------------------

QVariantMap genLoginToken(const SandboxCall& call, SandboxServer& s) {
  QMutexLocker lock(&accountsMutex());
  SandboxAccounts::seed(s);
  const auto member = SandboxAccounts::memberForLogin(s, call.param("username"), call.param("password"));
  // A failed log-in still answers retcode 0; the caller recognises it by user_id 0 and the missing
  // token.
  if (!member) return {{"retcode", 0}, {"user_id", 0}, {"message", QStringLiteral("帐号或密码错误")}};
  const QString id = member->value("user_id").toString();
  return {{"retcode", 0},
          {"token", SandboxAccounts::issueToken(s, id)},
          {"user_id", id},
          {"message", QStringLiteral("登录成功")}};
}

// Eleven digits, the first of them 1.
const QRegularExpression kMobile(QStringLiteral("^1[0-9]{10}$"));

QVariantMap sendMobileVerifyCode(const SandboxCall& call, SandboxServer& s) {
  QMutexLocker lock(&accountsMutex());
  SandboxAccounts::seed(s);
  const QString mobile = call.param("mobile_number");
  if (!kMobile.match(mobile).hasMatch()) return failure(30001, QStringLiteral("手机号格式不正确"));
  if (!findByName(s, mobile).isEmpty()) return failure(30002, QStringLiteral("该手机号已注册，请直接登录"));
  const QString code = randomText(6, "0123456789");
  QVariantMap codes = mapValue(s, kCodes);
  // Sending again replaces the earlier code and sets "checked" back to false, so a number that had
  // passed the check must pass it again with the new code.
  codes.insert(mobile, QVariantMap{{"code", code}, {"checked", false}});
  s.setValue(kCodes, codes);
  // No message is sent to the phone; the code can be read here or from
  // /_sandbox/verification-code.
  std::fprintf(stderr, "sandbox-server: verification code for %s: %s\n", qPrintable(mobile), qPrintable(code));
  std::fflush(stderr);
  return {{"retcode", 0}, {"retvalue", 1}, {"message", QStringLiteral("验证码已发送")}};
}

QVariantMap isValidPassport(const SandboxCall& call, SandboxServer& s) {
  QMutexLocker lock(&accountsMutex());
  const QString mobile = call.param("passport");
  QVariantMap codes = mapValue(s, kCodes);
  QVariantMap entry = codes.value(mobile).toMap();
  // The test for an empty entry is needed: for a number without a code, the stored code reads as
  // an empty string and would equal an empty verify_code.
  if (call.param("passport_type") != QLatin1String("mobile") || entry.isEmpty() ||
      entry.value("code").toString() != call.param("verify_code"))
    return failure(30003, QStringLiteral("验证码不正确"));
  // The code is only marked, not used up, so the check can be repeated; registerAccount() looks
  // for this mark and removes the entry.
  entry.insert("checked", true);
  codes.insert(mobile, entry);
  s.setValue(kCodes, codes);
  return {{"retcode", 0}, {"retvalue", 1}, {"message", QStringLiteral("验证码正确")}};
}

// The last part of the domain has two to four letters, so ".info" passes and ".invalid" does not.
// The second family's address would be refused here, but seed() stores it without this check.
const QRegularExpression kEmail(QStringLiteral("^[A-Z0-9a-z._%+-]+@[A-Z0-9a-z.-]+\\.[A-Za-z]{2,4}$"));

QVariantMap registerAccount(const SandboxCall& call, SandboxServer& s) {
  QMutexLocker lock(&accountsMutex());
  SandboxAccounts::seed(s);
  const QString kind = call.param("master_info");
  const QString password = call.param("password");
  // This comes before the code is used up, so after a refused password the checked number can be
  // tried again. Lengths 6 and 12 are both accepted.
  if (password.size() < 6 || password.size() > 12 || password.contains(QLatin1Char(' ')))
    return {{"retcode", 30004}, {"retvalue", 0}, {"message", QStringLiteral("密码需为6-12位")}};
  QString id;
  if (kind == QLatin1String("mobile")) {
    const QString mobile = call.param("mobile");
    if (!findByName(s, mobile).isEmpty())
      return {{"retcode", 30002}, {"retvalue", 0}, {"message", QStringLiteral("该手机号已注册，请直接登录")}};
    QVariantMap codes = mapValue(s, kCodes);
    // A number for which no code was sent reads as an empty entry, so "checked" is false and it is
    // refused as well.
    if (!codes.value(mobile).toMap().value("checked").toBool())
      return {{"retcode", 30003}, {"retvalue", 0}, {"message", QStringLiteral("请先验证手机号")}};
    // Removing the entry makes the check good for one registration only.
    codes.remove(mobile);
    s.setValue(kCodes, codes);
    // The nickname is made from the last four digits: a number ending in 5678 becomes "用户5678".
    // The number is also the only name for log-in besides the user id.
    id = createAccount(s, mobile, QStringLiteral("用户") + mobile.right(4), QString(), password, {mobile});
  } else if (kind == QLatin1String("email")) {
    const QString email = call.param("email");
    if (!kEmail.match(email).hasMatch())
      return {{"retcode", 30001}, {"retvalue", 0}, {"message", QStringLiteral("邮箱格式不正确")}};
    if (!findByName(s, email).isEmpty())
      return {{"retcode", 30002}, {"retvalue", 0}, {"message", QStringLiteral("该邮箱已注册，请直接登录")}};
    // The part before "@" is cut to the ten characters that setNickname() allows: "doudou.parent"
    // becomes "doudou.par".
    id = createAccount(s, email, email.section(QLatin1Char('@'), 0, 0).left(10), email, password, {email});
  } else {
    return {{"retcode", SandboxServer::kBadRequest}, {"retvalue", 0}, {"message", QStringLiteral("注册方式不正确")}};
  }
  // The new account is logged in at once: the token comes with the answer, so no genLoginToken
  // call has to follow.
  return {{"retcode", 0},
          {"retvalue", 1},
          {"user_id", id},
          {"login_token", SandboxAccounts::issueToken(s, id)},
          {"message", QStringLiteral("注册成功")}};
}

QVariantMap setNickname(const SandboxCall& call, SandboxServer& s) {
  QMutexLocker lock(&accountsMutex());
  // The caller is known only by the token, looked up in the server's account table; the payload
  // does not choose whose name is changed.
  const auto member = s.accountForToken(call.token());
  if (!member) return failure(SandboxServer::kNotLoggedIn, QStringLiteral("请先登录"));
  // Spaces at both ends are dropped before measuring, so ten characters with a space on each side
  // still pass. The size counts UTF-16 units, so a character outside the basic plane counts as
  // two.
  const QString nickname = call.param("new_nickname").trimmed();
  if (nickname.isEmpty() || nickname.size() > 10) return failure(30005, QStringLiteral("昵称需为1-10个字符"));
  SandboxAccounts::updateMember(s, member->value("user_id").toString(), {{"nickname", nickname}});
  return {{"retcode", 0}, {"message", QStringLiteral("修改成功")}};
}

// The social platforms of the stand-in provider and who signs in there.
struct Persona {
  // This is also the name in the /sns/ addresses, whose routes accept only the letters a to z, and
  // the value that snsLogin() compares with "snstype". A new platform needs a case there too.
  const char* platform;
  // The text is UTF-8 and has to be read with fromUtf8(). It becomes the nickname of a new account
  // when the call brings none.
  const char* name;
  const char* title;
};
const Persona kPersonas[] = {{"qq", "QQ小熊妈妈", "QQ"},
                             {"tencent", "腾讯微博小鹿爸爸", "腾讯微博"},
                             {"sina", "新浪微博兔兔妈妈", "新浪微博"},
                             {"wechat", "微信小鸭爸爸", "微信"}};

// The pointer leads into the constant table, so nobody frees it; an unknown platform gives null,
// which callers must test.
const Persona* personaOf(const QString& platform) {
  for (const Persona& p : kPersonas)
    if (platform == QLatin1String(p.platform)) return &p;
  return nullptr;
}

QVariantMap snsLogin(const SandboxCall& call, SandboxServer& s) {
  QMutexLocker lock(&accountsMutex());
  SandboxAccounts::seed(s);
  const QString type = call.param("snstype");
  // The access token stays stored, so it can log in repeatedly. An unknown token gives an empty
  // map, which is refused below.
  const QVariantMap grant = mapValue(s, kSnsTokens).value(call.param("access_token")).toMap();
  const QString platform = grant.value("platform").toString();
  // "qq" serves QQ and Tencent Weibo alike; "weixin" is WeChat.
  const bool typeFits = (type == QLatin1String("qq") && (platform == "qq" || platform == "tencent")) ||
                        (type == QLatin1String("sina") && platform == "sina") ||
                        (type == QLatin1String("weixin") && platform == "wechat");
  if (grant.isEmpty() || !typeFits || grant.value("openid").toString() != call.param("openid"))
    return {{"retcode", 0}, {"user_id", 0}, {"message", QStringLiteral("第三方授权无效，请重新登录")}};
  // The platform and openid together form the account's log-in name, such as "qq:qq-openid-0001".
  // A later log-in finds the same account by it instead of creating another.
  const QString name = platform + QLatin1Char(':') + call.param("openid");
  QString id = findByName(s, name);
  if (id.isEmpty()) {
    const Persona* persona = personaOf(platform);
    QString nickname = call.param("nickname");
    if (nickname.isEmpty()) nickname = QString::fromUtf8(persona ? persona->name : "新用户");
    // An invalid QVariant converts to false, so a setting that was never made has to be recognised
    // separately to count as true.
    const bool withChild = !s.value("sns.withChild").isValid() || s.value("sns.withChild").toBool();
    // The account needs some password for its secrets entry, but this random one appears in no
    // answer, so the account is reached through the platform.
    id = createAccount(s, name, nickname.left(10), QString(), randomText(12, "abcdefghijkmnpqrstuvwxyz23456789"),
                       {name}, withChild ? childOf(QStringLiteral("小宝")) : QVariantMap());
  }
  return {{"retcode", 0},
          {"token", SandboxAccounts::issueToken(s, id)},
          {"user_id", id},
          {"message", QStringLiteral("登录成功")}};
}

// --- routes -------------------------------------------------------------------------------------

QString queryValue(const httplib::Request& req, const char* key) {
  // A missing parameter and an empty one both come out as an empty string, and the routes treat
  // them alike.
  return req.has_param(key) ? QString::fromStdString(req.get_param_value(key)) : QString();
}

void json(httplib::Response& res, const QVariantMap& map) {
  res.set_content(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact).toStdString(),
                  "application/json; charset=utf-8");
}

void consentPage(httplib::Response& res, const Persona& p, const QString& approve, const QString& deny,
                 const QString& picture) {
  // All five texts go into one arg() call on purpose. The addresses contain percent codes such as
  // "%3A", and with chained calls the "%3" in them would be taken for a place marker. Escaping
  // turns the "&" between query items into an entity, as an href attribute needs.
  const QString html =
      QStringLiteral(
          "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1授权</title>"
          "<meta name=\"viewport\" content=\"width=device-width\"><style>"
          "body{font-family:sans-serif;background:#EAF9FB;color:#4A5A6A;margin:0;text-align:center}"
          ".card{background:#fff;border-radius:18px;margin:40px auto;padding:28px;max-width:420px}"
          "img{width:96px;height:96px;border-radius:48px}h1{color:#34B5BC;font-size:26px}"
          "a{display:block;margin:14px auto;padding:14px;border-radius:26px;font-size:20px;text-decoration:none;max-width:300px}"
          "#agree{background:#18C9D6;color:#fff}#deny{border:1px solid #18C9D6;color:#18C9D6}</style></head><body>"
          "<div class=\"card\"><h1>%1账号登录</h1><img src=\"%4\" alt=\"\"><p>%2</p>"
          "<p>“文乐故事”将获得你的昵称和头像</p>"
          "<a id=\"agree\" href=\"%3\">同意授权</a><a id=\"deny\" href=\"%5\">取消</a></div></body></html>")
          .arg(QString::fromUtf8(p.title), QString::fromUtf8(p.name), approve.toHtmlEscaped(), picture,
               deny.toHtmlEscaped());
  res.set_content(html.toStdString(), "text/html; charset=utf-8");
}

QString withQuery(const QString& address, const QList<std::pair<QString, QString>>& items) {
  QUrl url(address);
  QUrlQuery q(url);
  // addQueryItem() expects values already encoded. A value "a&b" goes in as "a%26b" and stays one
  // value instead of splitting the query. Items that the address already had are kept.
  for (const auto& [k, v] : items) q.addQueryItem(k, QString::fromLatin1(QUrl::toPercentEncoding(v)));
  url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
  return url.toString(QUrl::FullyEncoded);
}

QVariantMap grantToken(SandboxServer& s, const QString& code) {
  QMutexLocker lock(&accountsMutex());
  QVariantMap grants = mapValue(s, kSnsGrants);
  // take() removes the code as it reads it, so a code can be exchanged once. The lock covers
  // reading and writing back, so two requests cannot both get a token for the same code.
  const QVariantMap grant = grants.take(code).toMap();
  s.setValue(kSnsGrants, grants);
  if (grant.isEmpty()) return {};
  const QString token = randomText(32, "0123456789ABCDEF");
  QVariantMap tokens = mapValue(s, kSnsTokens);
  // The grant moves unchanged under the token, where snsLogin() and the userinfo route look it up.
  tokens.insert(token, grant);
  s.setValue(kSnsTokens, tokens);
  return {{"access_token", token}, {"openid", grant.value("openid")}, {"platform", grant.value("platform")}};
}

void addAccountRoutes(httplib::Server& http, SandboxServer& server) {
  SandboxServer* s = &server;
  http.Post("/upload/avatar", [s](const httplib::Request& req, httplib::Response& res) {
    // The wait happens before the mutex is taken; otherwise a held upload would block the other
    // account calls until its release. A misbehaviour without a status only delays, and the upload
    // then goes on as usual.
    if (auto how = s->takeMisbehaviour(QStringLiteral("upload.avatar"))) {
      s->waitBeforeAnswering(*how);
      if (SandboxServer::answerWithStatus(*how, res)) return;
    }
    const QString uid = req.has_file("uid") ? QString::fromStdString(req.get_file_value("uid").content) : QString();
    const bool hasFile = req.has_file("Filedata");
    const auto file = hasFile ? req.get_file_value("Filedata") : httplib::MultipartFormData();
    const QByteArray png = QByteArray::fromStdString(file.content);
    QMutexLocker lock(&accountsMutex());
    // member() seeds the store first, so an upload for the demo family works even as the first
    // request. The picture is judged by its first four bytes only. A refusal is the body "1" with
    // no error status set, so the caller must read the body.
    if (uid.isEmpty() || !SandboxAccounts::member(*s, uid) || !png.startsWith("\x89PNG")) {
      res.set_content("1", "text/plain");
      return;
    }
    QVariantMap avatars = mapValue(*s, kAvatars);
    avatars.insert(uid, png);
    s->setValue(kAvatars, avatars);
    // The picture's path is the same after each upload, so the time in the query makes the address
    // new and a client that caches by address loads the new picture. The route matches the path
    // alone and ignores the query.
    const QString url = avatarUrl(*s, QStringLiteral("u") + uid) + QStringLiteral("?v=") +
                        QString::number(QDateTime::currentMSecsSinceEpoch());
    SandboxAccounts::updateMember(*s, uid, {{"header_small", url}, {"header_middle", url}});
    res.set_content("0", "text/plain");
  });
  http.Get(R"(/files/avatars/([A-Za-z0-9_-]+)\.png)", [s](const httplib::Request& req, httplib::Response& res) {
    const QString name = QString::fromStdString(req.matches[1]);
    QByteArray png;
    // For "u20001" the part after the "u", "20001", is the user id. With no picture uploaded the
    // result is empty and one is painted instead, so a name that fits the pattern is not answered
    // with "not found".
    if (name.startsWith(QLatin1Char('u'))) png = SandboxAccounts::avatar(*s, name.mid(1));
    if (png.isEmpty()) png = CoverPainter::png(QStringLiteral("author"), name);
    res.set_content(png.toStdString(), "image/png");
  });
  // The provider: consent page, approval, token and profile.
  http.Get(R"(/sns/([a-z]+)/authorize)", [s](const httplib::Request& req, httplib::Response& res) {
    const Persona* p = personaOf(QString::fromStdString(req.matches[1]));
    const QString redirect = queryValue(req, "redirect_uri");
    if (!p || redirect.isEmpty()) {
      res.status = 400;
      return;
    }
    const QString state = queryValue(req, "state");
    // The redirect address and the state travel on in the approval link, since nothing is stored
    // at this point; a code comes into being only when that link is opened.
    const QString approve = withQuery(s->baseUrl() + QStringLiteral("/sns/%1/approve").arg(QString::fromUtf8(p->platform)),
                                      {{"redirect_uri", redirect}, {"state", state}});
    // Refusal leads straight back to the app's address with the same state, without another
    // request to this server.
    const QString deny = withQuery(redirect, {{"error", "access_denied"}, {"state", state}});
    consentPage(res, *p, approve, deny, avatarUrl(*s, QStringLiteral("sns-") + QString::fromUtf8(p->platform)));
  });
  http.Get(R"(/sns/([a-z]+)/approve)", [s](const httplib::Request& req, httplib::Response& res) {
    const Persona* p = personaOf(QString::fromStdString(req.matches[1]));
    const QString redirect = queryValue(req, "redirect_uri");
    if (!p || redirect.isEmpty()) {
      res.status = 400;
      return;
    }
    const QString code = randomText(16, "0123456789abcdef");
    {
      // The lock is limited to this block, as only the store needs it.
      QMutexLocker lock(&accountsMutex());
      QVariantMap grants = mapValue(*s, kSnsGrants);
      // The openid is fixed for each platform, for example "sina-openid-0001", so repeated
      // approvals stand for the same person and lead to the same account.
      grants.insert(code, QVariantMap{{"platform", QString::fromUtf8(p->platform)},
                                      {"openid", QStringLiteral("%1-openid-0001").arg(QString::fromUtf8(p->platform))}});
      s->setValue(kSnsGrants, grants);
    }
    res.set_redirect(withQuery(redirect, {{"code", code}, {"state", queryValue(req, "state")}}).toStdString());
  });
  // Where a consent page comes back to; the app's page takes it over before
  // it loads, so this is seen only outside the app.
  http.Get(R"(/sns/([a-z]+)/callback)", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>授权已完成，请回到应用。</body></html>",
                    "text/html; charset=utf-8");
  });
  http.Get(R"(/sns/([a-z]+)/token)", [s](const httplib::Request& req, httplib::Response& res) {
    const QVariantMap t = grantToken(*s, queryValue(req, "code"));
    if (t.isEmpty()) {
      res.status = 400;
      json(res, {{"error", "invalid_grant"}});
      return;
    }
    // The openid is given a second time as "uid", so a client can read it under either name.
    json(res, {{"access_token", t.value("access_token")}, {"openid", t.value("openid")},
               {"uid", t.value("openid")}, {"expires_in", 7776000}});
  });
  // WeChat's own exchange: errors come as an object with "errcode".
  http.Get("/sns/oauth2/access_token", [s](const httplib::Request& req, httplib::Response& res) {
    // The grant type and the length of the secret are tested before grantToken() runs, so a
    // request that fails them does not use up the code. The platform is known only after the
    // exchange, so a code of another platform is used up and then refused.
    const QVariantMap t = queryValue(req, "grant_type") == QLatin1String("authorization_code") &&
                                  queryValue(req, "secret").size() == 32
                              ? grantToken(*s, queryValue(req, "code"))
                              : QVariantMap();
    if (t.isEmpty() || t.value("platform") != QLatin1String("wechat")) {
      json(res, {{"errcode", 40029}, {"errmsg", "invalid code"}});
      return;
    }
    json(res, {{"access_token", t.value("access_token")}, {"expires_in", 7200},
               {"refresh_token", QStringLiteral("R") + t.value("access_token").toString()},
               {"openid", t.value("openid")}, {"scope", "snsapi_userinfo"}});
  });
  http.Get(R"(/sns/([a-z]+)/userinfo)", [s](const httplib::Request& req, httplib::Response& res) {
    const QString token = queryValue(req, "access_token");
    QVariantMap grant;
    {
      QMutexLocker lock(&accountsMutex());
      grant = mapValue(*s, kSnsTokens).value(token).toMap();
    }
    const Persona* p = personaOf(grant.value("platform").toString());
    // The token must belong to the platform in the path: a "sina" token sent to /sns/qq/userinfo
    // gets 401. An unknown token has an empty platform, for which personaOf() gives null.
    if (!p || grant.value("platform").toString() != QString::fromStdString(req.matches[1])) {
      res.status = 401;
      json(res, {{"error", "invalid_token"}});
      return;
    }
    json(res, {{"screen_name", QString::fromUtf8(p->name)},
               {"profile_image_url", avatarUrl(*s, QStringLiteral("sns-") + QString::fromUtf8(p->platform))},
               {"openid", grant.value("openid")},
               {"uid", grant.value("openid")},
               {"access_token", token}});
  });
  // For tests and people driving the app: the code last sent to a number.
  http.Get("/_sandbox/verification-code", [s](const httplib::Request& req, httplib::Response& res) {
    // The body is empty if no code was sent to the number, or once registration has used it up.
    res.set_content(SandboxAccounts::verificationCode(*s, queryValue(req, "mobile")).toStdString(), "text/plain");
  });
}

// The maker's password-recovery page, "/mobile.php?mod=findpassword".
void passwordRecoveryPage(const httplib::Request&, httplib::Response& res, SandboxServer&) {
  // The page is fixed text: the field and button belong to no form and there is no script, so
  // pressing the button sends nothing. The "80%" in the style can stay as it is because no arg()
  // follows.
  const QString html = QStringLiteral(
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>找回密码</title>"
      "<meta name=\"viewport\" content=\"width=device-width\"><style>"
      "body{font-family:sans-serif;background:#EAF9FB;color:#4A5A6A;margin:0;text-align:center}"
      ".card{background:#fff;border-radius:18px;margin:40px auto;padding:28px;max-width:520px}"
      "h1{color:#34B5BC;font-size:26px}input{font-size:20px;padding:10px;border:1px solid #BBB;border-radius:8px;width:80%}"
      "button{margin-top:18px;font-size:20px;padding:12px 40px;border:0;border-radius:26px;background:#18C9D6;color:#fff}"
      "</style></head><body><div class=\"card\"><h1>找回密码</h1>"
      "<p>请输入注册时使用的手机号或邮箱，我们会把重设密码的方法发给你。</p>"
      "<input placeholder=\"手机号/邮箱\"><br><button>发送</button></div></body></html>");
  res.set_content(html.toStdString(), "text/html; charset=utf-8");
}

}  // namespace

namespace SandboxAccounts {

void seed(SandboxServer& s) {
  QMutexLocker lock(&accountsMutex());
  // Seeding happens once per server. Without this test a later call would put the original records
  // back over changed nicknames and pictures.
  if (s.value(kSeeded).toBool()) return;
  s.setValue(kSeeded, true);
  // The demo family and a second family, so that a device can change hands.
  QVariantMap demo = SandboxDemo::member();
  // "parent" does not start with "u", so the picture route paints this picture rather than looking
  // for an upload.
  demo.insert("header_small", avatarUrl(s, QStringLiteral("parent")));
  demo.insert("header_middle", avatarUrl(s, QStringLiteral("parent")));
  const QVariantMap second = secondFamily();
  const struct {
    QVariantMap member;
    QString mobile;
  } families[] = {{demo, kDemoMobile}, {second, kSecondFamilyMobile}};
  QVariantMap members = mapValue(s, kMembers);
  QVariantMap secrets = mapValue(s, kSecrets);
  for (const auto& f : families) {
    const QString id = f.member.value("user_id").toString();
    members.insert(id, f.member);
    // Both families share one password and can log in with phone number, e-mail, user name or id.
    secrets.insert(id, QVariantMap{{"password", kDemoPassword},
                                   {"names", QStringList{f.mobile, f.member.value("email").toString(),
                                                         f.member.value("username").toString()}}});
  }
  s.setValue(kMembers, members);
  s.setValue(kSecrets, secrets);
  QVariantMap tokens = mapValue(s, kTokens);
  // The demo token is entered in both tables: here so that refreshTokens() finds it after a
  // change, and through addAccount() so that accountForToken() knows it. The second family has no
  // token until it logs in.
  tokens.insert(SandboxDemo::kToken, demo.value("user_id").toString());
  s.setValue(kTokens, tokens);
  s.addAccount(SandboxDemo::kToken, demo);
}

QVariantMap secondFamily() {
  // The demo family's record with the second family's names, child and level.
  QVariantMap m = SandboxDemo::member();
  // The copied picture addresses belong to the first family, and no others are put in their place.
  m.remove("header_small");
  m.remove("header_middle");
  // The birthday fields are all formatted from this date, so they agree: "2021-04-12", "2021",
  // "04" and "12".
  const QDate born(2021, 4, 12);
  const QVariantMap child{{"kid_id", "502"},
                          {"kid_nickname", QStringLiteral("豆豆")},
                          {"age_label", QStringLiteral("5岁8个月")},
                          {"kid_gender", "1"},
                          {"kid_birthday", born.toString("yyyy-MM-dd")},
                          {"kid_birthday_year", born.toString("yyyy")},
                          {"kid_birthday_month", born.toString("MM")},
                          {"kid_birthday_day", born.toString("dd")}};
  const QVariantMap own{{"user_id", "10002"},   {"username", "doudou_parent"},
                        {"email", "doudou@sandbox.invalid"}, {"nickname", QStringLiteral("豆豆爸爸")},
                        {"baby", child},        {"uc", QVariantMap{{"down_limit", "vip0"}}},
                        {"extcredit", QVariantMap{{"credits", 30}}}, {"new_notification_num", 0}};
  // insert() replaces whole values: "uc" and "extcredit" are exchanged completely, not merged.
  // Keys that are not listed keep the demo family's values.
  for (auto it = own.begin(); it != own.end(); ++it) m.insert(it.key(), it.value());
  return m;
}

std::optional<QVariantMap> memberForLogin(SandboxServer& s, const QString& name, const QString& password) {
  QMutexLocker lock(&accountsMutex());
  seed(s);
  const QString id = findByName(s, name);
  // An unknown name and a wrong password give the same empty result, so genLoginToken() answers
  // both with one message.
  if (id.isEmpty() || mapValue(s, kSecrets).value(id).toMap().value("password").toString() != password)
    return std::nullopt;
  return member(s, id);
}

QString issueToken(SandboxServer& s, const QString& userId) {
  QMutexLocker lock(&accountsMutex());
  const auto m = member(s, userId);
  // For an unknown user the token is empty and nothing is stored.
  if (!m) return {};
  const QString token = QStringLiteral("tk-") + randomText(24, "0123456789abcdefghijklmnopqrstuvwxyz");
  QVariantMap tokens = mapValue(s, kTokens);
  // Earlier tokens of the user stay in the map, so several devices can be logged in at the same
  // time, and each gets later changes through refreshTokens().
  tokens.insert(token, userId);
  s.setValue(kTokens, tokens);
  s.addAccount(token, *m);
  return token;
}

void updateMember(SandboxServer& s, const QString& userId, const QVariantMap& changes) {
  QMutexLocker lock(&accountsMutex());
  QVariantMap members = mapValue(s, kMembers);
  // An unknown user is passed over silently; callers that need to report it must check beforehand,
  // as the avatar upload does.
  if (!members.contains(userId)) return;
  QVariantMap m = members.value(userId).toMap();
  // Changes replace top-level fields as a whole, so a change to part of a nested map such as
  // "baby" must bring the complete map.
  for (auto it = changes.begin(); it != changes.end(); ++it) m.insert(it.key(), it.value());
  members.insert(userId, m);
  s.setValue(kMembers, members);
  // This comes last, with the finished record; without it accountForToken() would go on giving the
  // old nickname or picture.
  refreshTokens(s, userId, m);
}

std::optional<QVariantMap> member(SandboxServer& s, const QString& userId) {
  QMutexLocker lock(&accountsMutex());
  // Because of this call the demo accounts are found whichever function is used first; the
  // recursive mutex lets seed() lock again.
  seed(s);
  const QVariantMap members = mapValue(s, kMembers);
  if (!members.contains(userId)) return std::nullopt;
  return members.value(userId).toMap();
}

QString verificationCode(SandboxServer& s, const QString& mobile) {
  QMutexLocker lock(&accountsMutex());
  return mapValue(s, kCodes).value(mobile).toMap().value("code").toString();
}

QByteArray avatar(SandboxServer& s, const QString& userId) {
  QMutexLocker lock(&accountsMutex());
  // The result is empty if the user has uploaded nothing, which the picture route takes as the
  // sign to paint one.
  return mapValue(s, kAvatars).value(userId).toByteArray();
}

QString uploadAddress(SandboxServer& s, const QString& userId) {
  // The address is the same for all users, because the upload names its user in the "uid" form
  // field.
  Q_UNUSED(userId);
  return s.baseUrl() + QStringLiteral("/upload/avatar");
}

}  // namespace SandboxAccounts

// These names must equal the payload's "method", by which the server chooses the handler.
SANDBOX_METHOD("qiv.genLoginToken", genLoginToken);
SANDBOX_METHOD("qiv.sendMobileVerifyCode", sendMobileVerifyCode);
SANDBOX_METHOD("qiv.isValidPassport", isValidPassport);
SANDBOX_METHOD("qiv.register", registerAccount);
SANDBOX_METHOD("qiv.setNickname", setNickname);
SANDBOX_METHOD("qiv.snsLogin", snsLogin);
SANDBOX_ROUTES(addAccountRoutes);
SANDBOX_MOBILE_PAGE("findpassword", passwordRecoveryPage);
