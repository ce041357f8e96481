/*
 * Checks how a request is signed, from the secret key up to the finished payload. A seed string
 * gives the caller key, the parameters are put in collation order and hashed together with that
 * key, and a helper's buildParams wraps the merged, signed map as Base64 over JSON. No request is
 * sent here: the payloads are decoded again and compared. The clock, the user defaults, the seed
 * path and the shared AppDelegate are process-wide, so they have to be set before a payload is
 * built.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QThread>
#include <QUuid>

#include "TestHome.h"
#include "api/ApiBaseHelper.h"
#include "api/ApiQivGenLoginTokenHelper.h"
#include "api/ApiQivIsValidPassportHelper.h"
#include "api/ApiQivRegisterHelper.h"
#include "api/ApiQivSendMobileVerifyCodeHelper.h"
#include "api/ApiQivSnsLoginHelper.h"
#include "api/ApiWenloGetCatListHelper.h"
#include "api/QivBizUtil.h"
#include "api/SecurityUtil.h"
#include "app/AppDelegate.h"
#include "platform/Clock.h"
#include "platform/Collator.h"
#include "platform/UserDefaults.h"

// Known answers computed independently of this code base from the
// deployment's constants.
TEST(CallerKey, KnownAnswers) {
  EXPECT_EQ(QivBizUtil::getCallerSecretKey(), "40uvr6q00d9skn63m3bljr3swxulxysb");
  EXPECT_EQ(QivBizUtil::callerSecretKeyFromSeed(std::nullopt), "1cbkg4nz8ihtco1eimw9gcgtee2kdxz4");
  EXPECT_EQ(QivBizUtil::_security_a("0"), 1978680000);    // 48 -> "110000" -> 220000 * 8994
  // The digits 1100110 become 2200220, and 2200220 * 8994 = 19788778680. That no longer fits in 32
  // bits, so the result has to stay a 64-bit number.
  EXPECT_EQ(QivBizUtil::_security_a("f"), 19788778680LL);  // 102 -> "1100110"
  EXPECT_EQ(QivBizUtil::_security_a(""), 0);
  EXPECT_EQ(QivBizUtil::_security_b(1, 0), "d");
  EXPECT_EQ(QivBizUtil::_security_b(2, 35), "4");
  // Position 35 still gives a character, 36 is past the end and gives an empty string.
  EXPECT_EQ(QivBizUtil::_security_b(2, 36), "");
}

TEST(CallerKey, UnreadableSeedResourceDerivesFromNoSeed) {
  QivBizUtil::setSeedResourcePath(":/no-such-seed.dat");
  EXPECT_FALSE(QivBizUtil::getSeedString().has_value());
  // This is the key that std::nullopt gives above: an unreadable seed raises no error, it silently
  // leads to a different key and so to different signatures.
  EXPECT_EQ(QivBizUtil::getCallerSecretKey(), "1cbkg4nz8ihtco1eimw9gcgtee2kdxz4");
  // The path outlives this test, so it is put back; otherwise later tests would sign with the key
  // of the missing seed.
  QivBizUtil::setSeedResourcePath(QString());
  EXPECT_EQ(QivBizUtil::getSeedString(), QStringLiteral("q3w8e1r6t0y5u2i9o4p7a1s6d3f"));
}

TEST(Collation, DiffersFromByteOrderOnUnderscoreDigitsAndCapitals) {
  QStringList keys{"ab", "Ab", "a_b", "aB", "a1"};
  Collator::sort(keys);
  EXPECT_EQ(keys, (QStringList{"a_b", "a1", "ab", "aB", "Ab"}));
  QStringList bytes{"ab", "Ab", "a_b", "aB", "a1"};
  // Sorted by character code the list would be Ab, a1, aB, a_b, ab, since capitals and digits come
  // before the underscore and small letters.
  bytes.sort();
  EXPECT_NE(keys, bytes);
  // By character code both results would be reversed: '1' (49) is below '_' (95), and 'Z' (90) is
  // below 'a' (97).
  EXPECT_LT(Collator::compare("prd_ver", "prd1"), 0);
  EXPECT_GT(Collator::compare("Zeta", "alpha"), 0);
}

class SignatureTest : public HomeTest {};

TEST_F(SignatureTest, SignsSortedPairsFollowedByTheCallerKey) {
  Clock::setNow(QDateTime::fromSecsSinceEpoch(1700000000));
  const QVariantMap params{{"caller", "2007"},
                           {"device_id", "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"},
                           {"format", "json"},
                           {"method", "wenlo.getCatList"},
                           {"prd_ver", "1.0.0"},
                           {"token", ""},
                           {"ver", "1.1"}};
  // The input map is left as it is; the result is a copy with timestamp, taken from the pinned
  // clock, and sign added. Without the pinned clock the digest would change from second to second.
  const QVariantMap signedParams = QivBizUtil::getSignatureParams(params);
  EXPECT_EQ(signedParams.value("timestamp").toString(), "1700000000");
  EXPECT_EQ(signedParams.value("sign").toString(), "abe8d7888a5c1587427ee6c578cff94f");
  EXPECT_EQ(signedParams.size(), params.size() + 2);

  // The collation order, not the byte order, decides: "a_b" before "a1"
  // before "aB" before "Ab"; numbers sign as their decimal text.
  const QVariantMap mixed{{"Ab", 3}, {"a1", "x"}, {"a_b", 1.5}, {"aB", ""}};
  // The pairs are joined as key=value with nothing between them, and the key follows directly. An
  // empty value still counts, as "aB=" shows; leaving it out would change the digest.
  const QString expected = SecurityUtil::md5(
      QStringLiteral("a_b=1.5a1=xaB=Ab=3") + QivBizUtil::getCallerSecretKey()).toLower();
  EXPECT_EQ(QivBizUtil::getSignature(mixed), expected);
}

TEST_F(SignatureTest, CommonParametersWinAndTheMergedMapIsSigned) {
  Clock::setNow(QDateTime::fromSecsSinceEpoch(1700000000));
  AppDelegate::resetShared();
  AppDelegate::shared()->selectedAPIURL = "http://127.0.0.1:1/api.php";
  UserDefaults::standard().setString("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", "qiv_device_id");
  ApiWenloGetCatListHelper call("request");
  // These three names are also set by the helper itself. A caller's value for them must lose,
  // whatever was added before buildParams.
  call.addParam("9.9", "ver");
  call.addParam("123", "timestamp");
  call.addParam("forged", "device_id");
  const QString payload = call.buildParams();
  const QVariantMap sent = ApiBaseHelper::parseJsonText(*SecurityUtil::decodeBase64String(payload)).toMap();
  EXPECT_EQ(sent.value("ver").toString(), "1.1");
  EXPECT_EQ(sent.value("timestamp").toString(), "1700000000");
  EXPECT_EQ(sent.value("device_id").toString(), "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
  EXPECT_EQ(sent.value("token").toString(), "");
  EXPECT_EQ(sent.value("method").toString(), "wenlo.getCatList");
  // The digest equals the one in the test above because the merged map holds the same eight
  // values. Had the signature been made before the merge, the caller's three values would have
  // changed it.
  EXPECT_EQ(sent.value("sign").toString(), "abe8d7888a5c1587427ee6c578cff94f");
  EXPECT_EQ(QStringList(sent.keys()),
            (QStringList{"caller", "device_id", "format", "method", "prd_ver", "sign", "timestamp", "token", "ver"}));
  // After buildParams the helper keeps the same merged and signed map that went into the payload.
  EXPECT_EQ(call.paramsDictionary(), sent);

  // A new token takes effect at the next call.
  UserDefaults::standard().setString("tok-1", "app_token");
  ApiWenloGetCatListHelper second("request");
  const QVariantMap sent2 =
      ApiBaseHelper::parseJsonText(*SecurityUtil::decodeBase64String(second.buildParams())).toMap();
  EXPECT_EQ(sent2.value("token").toString(), "tok-1");
  AppDelegate::resetShared();
}

// The calls that open a session (a log-in, a social log-in, a registration)
// carry nothing of the account signed in; every other call carries its token.
TEST_F(SignatureTest, CallsThatOpenASessionCarryNoTokenOfTheSignedInAccount) {
  AppDelegate::resetShared();
  AppDelegate::shared()->selectedAPIURL = "http://127.0.0.1:1/api.php";
  UserDefaults::standard().setString("tok-first-family", "app_token");
  // Builds the payload and reads the token back out of it, so the check covers what would really
  // be sent.
  const auto sentToken = [](ApiBaseHelper& call) {
    return ApiBaseHelper::parseJsonText(*SecurityUtil::decodeBase64String(call.buildParams()))
        .toMap()
        .value("token")
        .toString();
  };
  ApiQivRegisterHelper reg("request");
  ApiQivGenLoginTokenHelper login("request");
  ApiQivSnsLoginHelper sns("request");
  ApiQivSendMobileVerifyCodeHelper code("request");
  ApiQivIsValidPassportHelper check("request");
  ApiWenloGetCatListHelper other("request");
  // Binding a phone to the account signed in is that account's own call.
  ApiQivSendMobileVerifyCodeHelper bind("request");
  // The same helper class appears twice in the table: the token depends on this parameter, not on
  // the class alone.
  bind.addParam(QStringLiteral("bind-mobile"), QStringLiteral("codeType"));
  const struct {
    ApiBaseHelper* call;
    const char* token;
  } cases[] = {{&reg, ""},  {&login, ""}, {&sns, ""}, {&code, ""}, {&check, ""},
               {&other, "tok-first-family"}, {&bind, "tok-first-family"}};
  for (const auto& c : cases) EXPECT_EQ(sentToken(*c.call), c.token) << c.call->msgtype().toStdString();
  AppDelegate::resetShared();
}

TEST_F(SignatureTest, DeviceIdIsCreatedOnceEvenUnderRaces) {
  // The race exists only while no id is stored; with one present, the threads would merely read
  // it.
  EXPECT_FALSE(UserDefaults::standard().contains("qiv_device_id"));
  QList<QThread*> threads;
  QStringList ids;
  QMutex m;
  for (int i = 0; i < 8; ++i) {
    threads.append(QThread::create([&] {
      const QString id = QivBizUtil::getApiDeviceId();
      // The lock is taken after the id has been fetched, so that the eight fetches can overlap. It
      // guards only the shared list.
      QMutexLocker lock(&m);
      ids.append(id);
    }));
    threads.last()->start();
  }
  for (QThread* t : threads) {
    // The list may be read without the lock only after every thread has ended.
    t->wait();
    delete t;
  }
  ids.removeDuplicates();
  // One entry left after removing duplicates means that all eight threads got the same id.
  ASSERT_EQ(ids.size(), 1);
  const QString id = ids.first();
  // 32 hex digits and four hyphens make 36 characters, so the id carries no braces.
  EXPECT_EQ(id.size(), 36);
  EXPECT_EQ(id, id.toUpper());
  EXPECT_FALSE(QUuid::fromString(id).isNull());
  UserDefaults::standard().removeObjectForKey("app_token");  // log-out keeps the id
  EXPECT_EQ(QivBizUtil::getApiDeviceId(), id);
}
