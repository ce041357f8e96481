// What the member information answer stores in the user defaults.
#include "ApiTestSupport.h"
#include "api/ApiQivGetMemberBasicInfoHelper.h"
#include "api/SecurityUtil.h"
#include "platform/UserDefaultsFile.h"
#include "platform/net/XmlRpc.h"
#include "platform/net/XmlRpcConnectionManager.h"
#include "CoreMethods.h"

namespace {
// Keys filled from the top level of the answer. header_small is left out because it follows a
// different rule when its field is missing.
const QStringList kAccountKeys{"i_userid", "i_username", "i_email", "i_headersmallurl", "i_headermiddleurl", "nickname"};
// Keys filled from the "baby" object. They are kept or cleared together, depending on whether that
// object is present.
const QStringList kChildKeys{"kid_id", "kid_nickname", "kid_age", "kid_gender", "kid_birthday",
                             "kid_birthday_year", "kid_birthday_month", "kid_birthday_day",
                             "kid_small_img", "kid_middle_img"};

// Decoding has a side effect: checkHttpResponse itself writes the member into the user defaults.
// It returns 0 for error answers too, so this serves both the storing and the refusing tests.
void decode(const QByteArray& body) {
  ApiQivGetMemberBasicInfoHelper h("response");
  h.setResponse(XmlRpc::parseResponse(body));
  EXPECT_EQ(h.checkHttpResponse(), 0);
}

QByteArray fullAnswer() {
  QVariantMap m = SandboxDemo::member();
  // The code is added because an answer without a retcode stores nothing. The result is plain JSON
  // in braces, so it needs no enciphering.
  m.insert("retcode", 0);
  return ApiBaseHelper::jsonText(m).toUtf8();
}

// The defaults file, as the next start reads it.
QString storedOnDisk(const QString& key) {
  // The file is read directly, past the values in memory, so pending changes must be flushed
  // first.
  UserDefaults::standard().synchronize();
  return UserDefaultsFile::read(UserDefaults::standard().filePath()).entries.value(key).value.toString();
}
}  // namespace

class MemberInfoTest : public HomeTest {
 protected:
  UserDefaults& d = UserDefaults::standard();
};

TEST_F(MemberInfoTest, StoresAccountChildLevelAndNoticesAndWritesThemOut) {
  // setString takes the value first and the key second. The token must be there before decoding,
  // since the daily download count is worked out at that point for a signed-in user; level vip1
  // gives 50.
  d.setString("tok", "app_token");
  decode(fullAnswer());
  EXPECT_EQ(d.stringForKey("i_userid"), "10001");
  EXPECT_EQ(d.stringForKey("nickname"), QStringLiteral("小文妈妈"));
  EXPECT_EQ(d.stringForKey("i_headersmallurl"), "/files/avatars/parent_small.png");
  // The same picture address is stored under two keys. They part ways when a later answer omits
  // it: i_headersmallurl is removed, header_small stays.
  EXPECT_EQ(d.stringForKey("header_small"), "/files/avatars/parent_small.png");
  EXPECT_EQ(d.stringForKey("kid_age"), QStringLiteral("4岁3个月"));
  EXPECT_EQ(d.stringForKey("kid_small_img"), "/files/avatars/kid_small.png");
  EXPECT_EQ(d.stringForKey("download_limit_level"), "vip1");
  EXPECT_EQ(d.stringForKey("download_limit_day_count"), "50");  // recomputed, signed in
  EXPECT_EQ(d.integerForKey("new_notification_num"), 2);
  EXPECT_EQ(storedOnDisk("kid_nickname"), QStringLiteral("小文"));
}

TEST_F(MemberInfoTest, AlwaysFieldsRemoveKeysIfPresentFieldsKeepThem) {
  decode(fullAnswer());
  // "3" differs from the "vip1" just stored, so the later check can tell a value left alone from
  // one written again.
  d.setString("3", "download_limit_level");
  // This answer succeeds but omits the e-mail, the pictures and the child. "uc" is present with
  // only an unrelated entry, which must not disturb the stored level.
  decode(R"({"retcode":0,"user_id":"7","username":"u","nickname":"n","uc":{"other":1}})");
  EXPECT_EQ(d.stringForKey("i_userid"), "7");
  EXPECT_FALSE(d.contains("i_email"));
  EXPECT_FALSE(d.contains("i_headersmallurl"));
  EXPECT_EQ(d.stringForKey("header_small"), "/files/avatars/parent_small.png");  // kept
  EXPECT_EQ(d.stringForKey("kid_nickname"), QStringLiteral("小文"));             // no "baby": kept
  EXPECT_EQ(d.stringForKey("download_limit_level"), "3");                         // no "down_limit"
  EXPECT_EQ(d.integerForKey("new_notification_num"), 2);

  // An empty "baby" differs from a missing one: the object is there, so each child field counts as
  // absent and its key is removed.
  decode(R"({"retcode":0,"user_id":"7","baby":{}})");
  for (const QString& key : kChildKeys) EXPECT_FALSE(d.contains(key)) << key.toStdString();
}

TEST_F(MemberInfoTest, ErrorAnswersAndNonObjectsStoreNothing) {
  decode(fullAnswer());
  // Takes the stored values of all sixteen keys, so one comparison catches a change, a removal or
  // an addition.
  const auto before = [&] {
    QStringList values;
    for (const QString& key : kAccountKeys + kChildKeys) values << d.stringForKey(key);
    return values;
  };
  const QStringList kept = before();
  // The bodies run one after another against the same snapshot. Those with an empty "baby" would
  // clear the child keys, and user_id 9 would replace 10001, if the retcode were not checked
  // before storing.
  for (const QByteArray body : {QByteArray(R"({"retcode":20001})"), QByteArray(R"({"retcode":"-3","baby":{}})"),
                                QByteArray(R"({"user_id":"9","baby":{}})"),
                                SecurityUtil::encryptAESData("[1,2]")->toBase64(), QByteArray("garbage")}) {
    decode(body);
    EXPECT_EQ(before(), kept) << body.toStdString();
  }
  ApiQivGetMemberBasicInfoHelper none("response");
  EXPECT_EQ(none.checkHttpResponse(), 2);
}

class MemberInfoServerTest : public ApiServerTest {};

TEST_F(MemberInfoServerTest, SignedInMemberIsFetchedAndStored) {
  // The token has to be stored before the request is sent, as the sandbox server answers this call
  // only for a signed-in member.
  UserDefaults::standard().setString(SandboxDemo::kToken, "app_token");
  RecordingDelegate delegate;
  ApiQivGetMemberBasicInfoHelper call("request");
  call.addParam("baby,new_notification_num,extcredit,uc", "need");
  ASSERT_TRUE(call.sendRequestWithXMLDelegate(&delegate));
  ASSERT_TRUE(waitUntil([&] { return delegate.callbacks() > 0; }));
  // Must be an ASSERT, because answers[0] is read below and a callback may also report something
  // other than an answer.
  ASSERT_EQ(delegate.answers.size(), 1);
  // The request object only sends. The delegate receives the raw response, and a second object of
  // type "response" decodes it and does the storing.
  ApiQivGetMemberBasicInfoHelper answer("response");
  answer.setResponse(delegate.answers[0].response);
  ASSERT_EQ(answer.checkHttpResponse(), 0);
  EXPECT_EQ(answer.retcode(), 0);
  EXPECT_EQ(UserDefaults::standard().stringForKey("i_userid"), "10001");
  EXPECT_EQ(UserDefaults::standard().stringForKey("kid_id"), "501");

  // Signed out, the server refuses and the stored member stays.
  UserDefaults::standard().removeObjectForKey("app_token");
  RecordingDelegate second;
  ApiQivGetMemberBasicInfoHelper again("request");
  ASSERT_TRUE(again.sendRequestWithXMLDelegate(&second));
  ASSERT_TRUE(waitUntil([&] { return second.callbacks() > 0; }));
  ApiQivGetMemberBasicInfoHelper refused("response");
  refused.setResponse(second.answers.value(0).response);
  refused.checkHttpResponse();
  // The refusal arrives as an ordinary answer with a nonzero code, so nothing is stored and the
  // member from the first call remains.
  EXPECT_EQ(refused.retcode(), SandboxServer::kNotLoggedIn);
  EXPECT_EQ(UserDefaults::standard().stringForKey("i_userid"), "10001");
}
