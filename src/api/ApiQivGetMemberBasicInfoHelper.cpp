/*
 * Decodes the member's details and, when the server reports success, copies them into the user
 * defaults. The base class decodes first; the fields are then written in one pass and synchronised
 * once at the end. Some keys are cleared when the answer lacks them, while others keep their
 * earlier value.
 */
#include "api/ApiQivGetMemberBasicInfoHelper.h"

#include "platform/UserDefaults.h"
#include "store/QivConfigUtil.h"

namespace {
// The answer's value, or removal of the key when the answer lacks it.
void storeAlways(UserDefaults& defaults, const QVariantMap& from, const QString& field,
                 const QString& key) {
  defaults.setObject(from.value(field), key);
}

// An absent field leaves the stored value as it was.
void storeIfPresent(UserDefaults& defaults, const QVariantMap& from, const QString& field,
                    const QString& key) {
  if (from.contains(field)) defaults.setObject(from.value(field), key);
}
}  // namespace

ApiQivGetMemberBasicInfoHelper::ApiQivGetMemberBasicInfoHelper(const QString& type)
    : ApiBaseHelper(type, methodName()) {}

int ApiQivGetMemberBasicInfoHelper::checkHttpResponse() {
  if (ApiBaseHelper::checkHttpResponse() != 0) return 2;
  if (result().typeId() != QMetaType::QVariantMap) return 0;
  const QVariantMap answer = result().toMap();
  // Read from the answer itself rather than from retcode(), which may hold 0 without the server
  // having sent it, as in an object made as a request. A missing or null code therefore stores
  // nothing.
  const auto code = answer.contains(QStringLiteral("retcode"))
                        ? int32Value(answer.value(QStringLiteral("retcode")))
                        : std::nullopt;
  if (code && *code == 0) storeMemberFields(answer);
  return 0;
}

void ApiQivGetMemberBasicInfoHelper::storeMemberFields(const QVariantMap& answer) {
  UserDefaults& d = UserDefaults::standard();
  storeAlways(d, answer, "user_id", "i_userid");
  storeAlways(d, answer, "username", "i_username");
  storeAlways(d, answer, "email", "i_email");
  storeAlways(d, answer, "header_small", "i_headersmallurl");
  storeAlways(d, answer, "header_middle", "i_headermiddleurl");
  storeAlways(d, answer, "nickname", "nickname");
  // The same pictures go under two sets of keys: without "header_small" in the answer,
  // "i_headersmallurl" is removed but "header_small" keeps the previous address.
  storeIfPresent(d, answer, "header_small", "header_small");
  storeIfPresent(d, answer, "header_middle", "header_middle");

  const QVariant baby = answer.value(QStringLiteral("baby"));
  // Without a "baby" map the stored child stays untouched; with one, each child field it lacks is
  // removed.
  if (baby.typeId() == QMetaType::QVariantMap) {
    const QVariantMap b = baby.toMap();
    storeAlways(d, b, "kid_id", "kid_id");
    storeAlways(d, b, "kid_nickname", "kid_nickname");
    storeAlways(d, b, "age_label", "kid_age");
    storeAlways(d, b, "kid_gender", "kid_gender");
    storeAlways(d, b, "kid_birthday", "kid_birthday");
    storeAlways(d, b, "kid_birthday_year", "kid_birthday_year");
    storeAlways(d, b, "kid_birthday_month", "kid_birthday_month");
    storeAlways(d, b, "kid_birthday_day", "kid_birthday_day");
    storeAlways(d, b, "small_img", "kid_small_img");
    storeAlways(d, b, "middle_img", "kid_middle_img");
  }

  const QVariant uc = answer.value(QStringLiteral("uc"));
  if (uc.typeId() == QMetaType::QVariantMap && uc.toMap().contains(QStringLiteral("down_limit"))) {
    // Stored before the day count is updated, so that the update finds the new level in the
    // defaults.
    d.setObject(uc.toMap().value(QStringLiteral("down_limit")), QStringLiteral("download_limit_level"));
    QivConfigUtil::updateDownloadLimitDayCount();
  }

  storeIfPresent(d, answer, "new_notification_num", "new_notification_num");
  d.synchronize();
}
