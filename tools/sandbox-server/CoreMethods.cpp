// The methods of the protocol core: the member information, the click
// statistics, and small start-up answers that the catalogue replaces.
#include "CoreMethods.h"

#include <QDateTime>
#include <QVariantList>

#include "SandboxRegistry.h"
#include "SandboxServer.h"
#include "accounts/SandboxAccounts.h"

// Builds a new map on each call, so a caller can trim or extend its copy without touching the next
// one. The child's birthday stands whole and in parts, and these must agree: "2022-09-01" goes
// with "2022", "09" and "01". Ids and dates are strings, while credits and new_notification_num
// are numbers.
QVariantMap SandboxDemo::member() {
  return {
      {"user_id", "10001"},
      {"username", "wenle_parent"},
      {"email", "parent@sandbox.invalid"},
      {"nickname", QStringLiteral("小文妈妈")},
      {"header_small", "/files/avatars/parent_small.png"},
      {"header_middle", "/files/avatars/parent_middle.png"},
      {"baby",
       QVariantMap{{"kid_id", "501"},
                   {"kid_nickname", QStringLiteral("小文")},
                   {"age_label", QStringLiteral("4岁3个月")},
                   {"kid_gender", "2"},
                   {"kid_birthday", "2022-09-01"},
                   {"kid_birthday_year", "2022"},
                   {"kid_birthday_month", "09"},
                   {"kid_birthday_day", "01"},
                   {"small_img", "/files/avatars/kid_small.png"},
                   {"middle_img", "/files/avatars/kid_middle.png"}}},
      {"uc", QVariantMap{{"down_limit", "vip1"}}},
      {"extcredit", QVariantMap{{"credits", 120}}},
      {"new_notification_num", 2},
  };
}

namespace {

// "need" lists the optional parts: baby, new_notification_num, extcredit, uc.
QVariantMap getMemberBasicInfo(const SandboxCall& call, SandboxServer& server) {
  // Seeding comes before the lookup, so that an account it adds can already be found by this very
  // call.
  SandboxAccounts::seed(server);
  auto member = server.accountForToken(call.token());
  // The demo token works without a stored account. An account stored under the same token wins,
  // because this is tried only after an empty lookup.
  if (!member && call.token() == SandboxDemo::kToken) member = SandboxDemo::member();
  if (!member)
    return {{"retcode", SandboxServer::kNotLoggedIn}, {"message", QStringLiteral("请先登录")}};
  // Names are split at commas and not trimmed: "baby,uc" asks for two parts, but in "baby, uc" the
  // second entry keeps its space and matches nothing. An empty "need" drops all four optional
  // parts.
  const QStringList need = call.param("need").split(',', Qt::SkipEmptyParts);
  // The answer is made by taking away from a copy: fields outside the four optional parts go out
  // whether asked for or not. With "baby,uc", only new_notification_num and extcredit are removed.
  QVariantMap answer = *member;
  for (const char* part : {"baby", "new_notification_num", "extcredit", "uc"})
    if (!need.contains(QLatin1String(part))) answer.remove(QLatin1String(part));
  // Where the parent's picture goes (a multipart POST of "uid" and "Filedata").
  if (need.contains(QLatin1String("upload_avatar_url")))
    answer.insert("upload_avatar_url",
                  SandboxAccounts::uploadAddress(server, answer.value(QStringLiteral("user_id")).toString()));
  // Set last, so it replaces a "retcode" that the stored member may carry.
  answer.insert("retcode", 0);
  return answer;
}

QVariantMap eventLog(const SandboxCall& call, SandboxServer& server) {
  const QString event = call.param("event");
  // Only "event" is required; nothing is stored without it.
  if (event.isEmpty()) return {{"retcode", SandboxServer::kBadRequest}, {"message", "event missing"}};
  // An absent parameter reads as an empty string, so each stored event has the same seven keys.
  server.appendEvent({{"event", event},
                      {"tag", call.param("tag")},
                      {"refer", call.param("refer")},
                      {"obj_type", call.param("obj_type")},
                      {"obj_id", call.param("obj_id")},
                      {"device_id", call.param("device_id")},
                      {"token", call.token()}});
  return {{"retcode", 0}};
}

// Both picture paths derive from the code: "101" gives "/files/cats/101.png" and
// "/files/cats/101_banner.png".
QVariantMap category(const QString& code, const QString& name, const QString& ages) {
  return {{"cat_code", code},
          {"cat_name", name},
          {"cat_parent", "0"},
          {"cat_icon_url", QStringLiteral("/files/cats/%1.png").arg(code)},
          {"cat_banner_url", QStringLiteral("/files/cats/%1_banner.png").arg(code)},
          {"cat_group_age_scope", ages}};
}

QVariantMap getCatList(const SandboxCall&, SandboxServer&) {
  return {{"cats", QVariantList{category("101", QStringLiteral("睡前故事"), "0-6"),
                                category("102", QStringLiteral("儿歌"), "0-3"),
                                category("103", QStringLiteral("绘本朗读"), "3-6")}}};
}

// Sets no "retcode", so dispatch() adds 0, as it does for getCatList.
QVariantMap preload(const SandboxCall&, SandboxServer&) {
  return {{"push_msg", QVariantList{}},
          {"product_info", QVariantMap{{"prd_version", "1.0.0"},
                                       {"prd_download_url", ""},
                                       {"new_feature", ""}}},
          {"product_upgrade", ""},
          {"setting", QVariantMap{{"interval_time_msgupdate", 600000},
                                  {"moreSwitch", QVariantMap{{"isOpen", 1}}}}},
          {"ad", QVariantMap{{"home", QVariantList{}}}}};
}

}  // namespace

SANDBOX_METHOD("qiv.getMemberBasicInfo", getMemberBasicInfo);
SANDBOX_METHOD("qiv.eventLog", eventLog);
// As fallbacks, these two give way to a Normal handler of the same name whichever registers first.
SANDBOX_FALLBACK_METHOD("wenlo.getCatList", getCatList);
SANDBOX_FALLBACK_METHOD("wenlo.preload", preload);
