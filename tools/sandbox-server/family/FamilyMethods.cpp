// The family's profile on the stand-in server: the child's profile and
// picture, and the phone number bound to the account.
//
// Methods: qiv.setKidInfo, qiv.uploadKidAvatar, qiv.isBindMobile,
// qiv.resetMobile, and qiv.sendMobileVerifyCode for "bind-mobile" codes
// (until the accounts' own handler takes the method over; both keep the codes
// under "accounts.codes", mobile -> {code, checked}).
// Routes: POST /upload/kid-avatar?t=TOKEN (multipart "kid", "uid",
// "Filedata"; answers "0"; misbehaviour key "upload.kidAvatar"),
// GET /files/kid-avatars/<kid>.png (the file misbehaviours: hold, delay,
// status). Each change shows in
// qiv.getMemberBasicInfo of the same token.
#include <httplib.h>

#include <QDate>
#include <QImage>
#include <QUrl>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cstdio>

#include "CoreMethods.h"
#include "SandboxRegistry.h"
#include "SandboxServer.h"
#include "accounts/SandboxAccounts.h"

namespace {

// Changes the profile of a signed-in member: each handler resolves the token to a member map,
// checks the parameters, edits its own copy and writes it back through saveMember. An avatar takes
// two steps: uploadKidAvatar hands out an address carrying the token, then the POST route checks
// and stores the PNG under the kid's key, from which the GET route serves it. Binding a phone
// needs a stored code, which resetMobile compares and uses up. The mutex made here covers the
// read-change-write sequences of setKidInfo, the two code handlers and the upload route.
QMutex& familyMutex() {
  static QMutex m;
  return m;
}

const QString kFamilyCodes = QStringLiteral("accounts.codes");
// Holds the id that the next new kid gets; while it is unset, setKidInfo starts at 601.
const QString kNextKid = QStringLiteral("family.nextKidId");
// The upload route writes the PNG bytes under this key and the GET route reads them back, so both
// must build it from the same id: kid 601 gives "family.kidAvatar.601".
QString avatarKey(const QString& kid) { return QStringLiteral("family.kidAvatar.") + kid; }

// Hands back a copy, so a change lasts only once saveMember has written it. Stored accounts are
// asked before the fixed demo member, because saveMember adds an account under the demo token too
// and the fixed data must not hide it.
std::optional<QVariantMap> memberOf(SandboxServer& s, const QString& token) {
  SandboxAccounts::seed(s);
  if (auto m = s.accountForToken(token)) return m;
  if (token == SandboxDemo::kToken) return SandboxDemo::member();
  return std::nullopt;
}

// Keeps a changed field of the member for this token and for every other
// token of the same account.
void saveMember(SandboxServer& s, const QString& token, const QVariantMap& member, const QString& field) {
  // The whole map is stored under this token, while only the named field is passed on by user_id.
  s.addAccount(token, member);
  SandboxAccounts::updateMember(s, member.value("user_id").toString(), {{field, member.value(field)}});
}

QVariantMap notLoggedIn() {
  return {{"retcode", SandboxServer::kNotLoggedIn}, {"retvalue", 0}, {"message", QStringLiteral("请先登录")}};
}

QVariantMap setKidInfo(const SandboxCall& call, SandboxServer& s) {
  // Held from the lookup to the save: otherwise two calls could take the same new kid id, or an
  // avatar upload at the same time could lose its change to "baby".
  QMutexLocker lock(&familyMutex());
  auto member = memberOf(s, call.token());
  if (!member) return notLoggedIn();
  const QString name = call.param("kid_nickname");
  const QString gender = call.param("kid_gender");
  const QDate birthday = QDate::fromString(call.param("kid_birthday"), QStringLiteral("yyyy-MM-dd"));
  // size() counts UTF-16 units: ten Chinese characters pass, but an emoji usually takes two or
  // more of the ten.
  if (name.isEmpty() || name.size() > 10)
    return {{"retcode", 30010}, {"retvalue", 0}, {"message", QStringLiteral("宝贝昵称不正确")}};
  if (gender != QLatin1String("1") && gender != QLatin1String("2"))
    return {{"retcode", 30011}, {"retvalue", 0}, {"message", QStringLiteral("请选择宝贝性别")}};
  // One test covers missing text, another date format and days that do not exist, such as 30
  // February: fromString gives an invalid date for each.
  if (!birthday.isValid())
    return {{"retcode", 30012}, {"retvalue", 0}, {"message", QStringLiteral("宝贝生日不正确")}};
  QVariantMap baby = member->value("baby").toMap();
  QString kid = call.param("kid_id");
  // toLongLong gives 0 for empty or non-numeric text, so such an id falls back to the member's
  // present kid, and to a new number when there is none.
  if (kid.toLongLong() <= 0) kid = baby.value("kid_id").toString();
  if (kid.toLongLong() <= 0) {
    // The first new kid gets 601 and 602 is stored for the next one.
    const qint64 next = s.value(kNextKid).isValid() ? s.value(kNextKid).toLongLong() : 601;
    s.setValue(kNextKid, next + 1);
    kid = QString::number(next);
  }
  // The edit starts from the existing map, so fields not named here, such as the picture addresses
  // set by the upload route, survive a profile change.
  baby.insert("kid_id", kid);
  baby.insert("kid_nickname", name);
  baby.insert("kid_gender", gender);
  baby.insert("kid_birthday", birthday.toString(QStringLiteral("yyyy-MM-dd")));
  // The parts come from the parsed date and keep their leading zeros: March is "03".
  baby.insert("kid_birthday_year", birthday.toString(QStringLiteral("yyyy")));
  baby.insert("kid_birthday_month", birthday.toString(QStringLiteral("MM")));
  baby.insert("kid_birthday_day", birthday.toString(QStringLiteral("dd")));
  member->insert("baby", baby);
  saveMember(s, call.token(), *member, "baby");
  return {{"retcode", 0}, {"retvalue", 1}, {"message", QStringLiteral("修改成功")}};
}

QVariantMap uploadKidAvatar(const SandboxCall& call, SandboxServer& s) {
  auto member = memberOf(s, call.token());
  if (!member) return notLoggedIn();
  const QString kid = member->value("baby").toMap().value("kid_id").toString();
  // The empty test comes first, so a member without a kid is refused even if the call's kid_id is
  // empty as well.
  if (kid.isEmpty() || call.param("kid_id") != kid)
    return {{"retcode", 30013}, {"message", QStringLiteral("宝贝不存在")}};
  // The token travels as a query value, so a "&" or "+" in it must be percent-encoded for the
  // route to read the same token back from "t".
  return {{"retcode", 0},
          {"upload_kid_avatar_url",
           s.baseUrl() + QStringLiteral("/upload/kid-avatar?t=") + QString::fromLatin1(QUrl::toPercentEncoding(call.token()))}};
}

QVariantMap isBindMobile(const SandboxCall& call, SandboxServer& s) {
  auto member = memberOf(s, call.token());
  if (!member) return notLoggedIn();
  const QString mobile = member->value("bindMobile").toString();
  // Both outcomes have retcode 0; the caller tells them apart by message_code.
  if (mobile.isEmpty()) return {{"retcode", 0}, {"message_code", "not_bind"}};
  return {{"retcode", 0}, {"message_code", "success"}, {"bindMobile", mobile}};
}

// Eleven digits beginning with 13 to 19; a country prefix or spaces make the match fail.
const QRegularExpression kFamilyMobile(QStringLiteral("^1[3-9]\\d{9}$"));

QVariantMap familySendMobileVerifyCode(const SandboxCall& call, SandboxServer& s) {
  QMutexLocker lock(&familyMutex());
  const QString mobile = call.param("mobile_number");
  if (!kFamilyMobile.match(mobile).hasMatch())
    return {{"retcode", 30001}, {"retvalue", 0}, {"message", QStringLiteral("手机号格式不正确")}};
  QString code;
  // Built as text, digit by digit, so leading zeros stay and the code has six characters.
  for (int i = 0; i < 6; ++i) code += QChar('0' + QRandomGenerator::global()->bounded(10));
  QVariantMap codes = s.value(kFamilyCodes).toMap();
  // Replaces an earlier entry for the same number, so only the latest code counts.
  codes.insert(mobile, QVariantMap{{"code", code}, {"checked", false}});
  s.setValue(kFamilyCodes, codes);
  // Nothing here sends a text message; whoever runs the server reads the code from stderr.
  std::fprintf(stderr, "sandbox-server: verification code for %s: %s\n", qPrintable(mobile), qPrintable(code));
  std::fflush(stderr);
  return {{"retcode", 0}, {"retvalue", 1}, {"message", QStringLiteral("验证码已发送")}};
}

QVariantMap resetMobile(const SandboxCall& call, SandboxServer& s) {
  QMutexLocker lock(&familyMutex());
  auto member = memberOf(s, call.token());
  if (!member) return notLoggedIn();
  const QString mobile = call.param("mobile");
  const QVariantMap entry = s.value(kFamilyCodes).toMap().value(mobile).toMap();
  // An unknown number gives an empty entry, whose code would read as empty text and equal an empty
  // verify_code; the isEmpty test refuses that case.
  if (entry.isEmpty() || entry.value("code").toString() != call.param("verify_code"))
    return {{"retcode", 30003}, {"message", QStringLiteral("验证码不正确")}};
  // A code works once: repeating the call gets 30003. After a wrong code the entry stays.
  QVariantMap codes = s.value(kFamilyCodes).toMap();
  codes.remove(mobile);
  s.setValue(kFamilyCodes, codes);
  member->insert("bindMobile", mobile);
  saveMember(s, call.token(), *member, "bindMobile");
  return {{"retcode", 0}, {"message", QStringLiteral("绑定成功")}};
}

void addFamilyRoutes(httplib::Server& http, SandboxServer& server) {
  SandboxServer* s = &server;
  http.Post("/upload/kid-avatar", [s](const httplib::Request& req, httplib::Response& res) {
    // Comes before the lock, so an artificial delay does not hold up the other family calls.
    if (auto how = s->takeMisbehaviour(QStringLiteral("upload.kidAvatar"))) {
      s->waitBeforeAnswering(*how);
      if (SandboxServer::answerWithStatus(*how, res)) return;
      if (how->brokenBody) {
        res.set_content("0 ", "text/plain");
        return;
      }
    }
    const QString token = QString::fromStdString(req.get_param_value("t"));
    QMutexLocker lock(&familyMutex());
    auto member = memberOf(*s, token);
    // A refusal leaves the HTTP status alone and puts its reason in the body; only the exact body
    // "0" means success.
    auto refuse = [&res](const char* why) { res.set_content(why, "text/plain"); };
    if (!member) return refuse("-1 not logged in");
    if (req.get_header_value("User-Agent").empty()) return refuse("-2 no user agent");
    if (!req.is_multipart_form_data()) return refuse("-3 not multipart");
    const QVariantMap baby = member->value("baby").toMap();
    const QString kid = baby.value("kid_id").toString();
    if (!req.has_file("kid") || QString::fromStdString(req.get_file_value("kid").content) != kid)
      return refuse("-4 wrong kid");
    if (!req.has_file("uid") || QString::fromStdString(req.get_file_value("uid").content) != member->value("user_id").toString())
      return refuse("-5 wrong uid");
    if (!req.has_file("Filedata")) return refuse("-6 no file");
    const httplib::MultipartFormData file = req.get_file_value("Filedata");
    const QByteArray png = QByteArray::fromStdString(file.content);
    // Name and type are just claims of the form, so the bytes are decoded as PNG too; a JPEG sent
    // under this name is refused.
    if (file.filename != "userBabyIcon.png" || file.content_type != "image/png" ||
        QImage::fromData(png, "PNG").isNull())
      return refuse("-7 not a png");
    s->setValue(avatarKey(kid), png);
    // The path stays the same for a kid, so the random v gives a new upload a different address
    // (barring a rare repeat) and a client that caches by address fetches it again.
    const QString url = s->baseUrl() + QStringLiteral("/files/kid-avatars/%1.png?v=%2")
                                           .arg(kid)
                                           .arg(QRandomGenerator::global()->bounded(100000));
    QVariantMap changed = baby;
    changed.insert("small_img", url);
    changed.insert("middle_img", url);
    member->insert("baby", changed);
    saveMember(*s, token, *member, "baby");
    res.set_content("0", "text/plain");
  });
  http.Get(R"(/files/kid-avatars/(\d+)\.png)", [s](const httplib::Request& req, httplib::Response& res) {
    if (auto how = s->takeFileMisbehaviour(QString::fromStdString(req.path))) {
      s->waitBeforeAnswering(*how);
      if (how->httpStatus) {
        res.status = how->httpStatus;
        return;
      }
    }
    const QByteArray png = s->value(avatarKey(QString::fromStdString(req.matches[1]))).toByteArray();
    // Empty bytes mean that no picture was stored for this kid.
    if (png.isEmpty()) {
      res.status = 404;
      return;
    }
    res.set_content(png.toStdString(), "image/png");
  });
}

}  // namespace

SANDBOX_METHOD("qiv.setKidInfo", setKidInfo);
SANDBOX_METHOD("qiv.uploadKidAvatar", uploadKidAvatar);
SANDBOX_METHOD("qiv.isBindMobile", isBindMobile);
SANDBOX_METHOD("qiv.resetMobile", resetMobile);
SANDBOX_FALLBACK_METHOD("qiv.sendMobileVerifyCode", familySendMobileVerifyCode);
SANDBOX_ROUTES(addFamilyRoutes);
