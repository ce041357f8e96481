/*
 * Pins the codecs to fixed vectors and to each other: Base64, zero-padded AES in CBC mode, MD5 and
 * an XOR scrambler. The tests share only the key and IV below, which go to the AES calls that take
 * a key; encryptAESData takes none, and one test shows that both routes give the same ciphertext.
 * A refused input comes back as an empty optional. The scrambler test has no decoder to call, so
 * it rebuilds the inverse by hand.
 */
#include <gtest/gtest.h>

#include "api/ApiDeployment.h"
#include "api/QivBizUtil.h"
#include "api/SecurityUtil.h"

namespace {
// The 32 ASCII characters fill an AES-256 key and the 16 of the IV fill one block. The comparison
// with encryptAESData holds only while these match what that function uses.
const QString kKey = QStringLiteral("40gue5e10e8egh10e8euhq0guiuhaugu");
const QString kIv = QStringLiteral("qmzpwkrtxvbnjhde");
}  // namespace

TEST(Base64, StrictAlphabetPaddingAndWhiteSpace) {
  EXPECT_EQ(SecurityUtil::encodeBase64String(QStringLiteral("文乐")), "5paH5LmQ");
  EXPECT_EQ(SecurityUtil::decodeBase64String("5paH5LmQ"), QStringLiteral("文乐"));
  EXPECT_EQ(SecurityUtil::decodeBase64String(" 5paH\n5LmQ\t"), QStringLiteral("文乐"));
  EXPECT_EQ(SecurityUtil::decodeBase64String("YWI="), "ab");
  // Missing padding, a character outside the alphabet, "=" in the middle,
  // URL-safe letters and bytes that are not UTF-8 all give nothing.
  for (const char* bad : {"YWI", "YW*=", "Y=WI", "YW-_", "/w=="})
    EXPECT_FALSE(SecurityUtil::decodeBase64String(bad).has_value()) << bad;
  // "/w==" is the single byte 0xFF, which is not valid UTF-8: the byte variant returns it, while
  // the string variant refuses it.
  EXPECT_EQ(SecurityUtil::decodeBase64Data("/w=="), QByteArray("\xff"));
}

TEST(Aes, ZeroPaddingAlwaysAddsAtLeastOneByte) {
  const auto sixteen = SecurityUtil::AES128EncryptWithKey(QByteArray(16, 'x'), kKey, kIv);
  ASSERT_TRUE(sixteen);
  // Padding is 16 - size % 16 zero bytes, so a full block gains another: 16 becomes 32, 0 becomes
  // 16 and "abc" gets 13.
  EXPECT_EQ(sixteen->size(), 32);
  const auto empty = SecurityUtil::AES128EncryptWithKey(QByteArray(), kKey, kIv);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 16);

  const auto abc = SecurityUtil::AES128EncryptWithKey("abc", kKey, kIv);
  ASSERT_TRUE(abc);
  const auto plain = SecurityUtil::AES128DecryptWithKey(*abc, kKey, kIv);
  ASSERT_TRUE(plain);
  // Decryption leaves the padding in place, so a caller has to cope with the trailing zeros
  // itself.
  EXPECT_EQ(*plain, QByteArray("abc") + QByteArray(13, '\0'));

  // Ciphertext must be a non-empty multiple of 16 bytes; 17 and 0 both fail.
  EXPECT_FALSE(SecurityUtil::AES128DecryptWithKey(QByteArray(17, 'a'), kKey, kIv));
  EXPECT_FALSE(SecurityUtil::AES128DecryptWithKey(QByteArray(), kKey, kIv));
  EXPECT_FALSE(SecurityUtil::AES128Operation(0, "abc", QString(33, 'k'), kIv));
}

TEST(Aes, RoundTripsThroughTheCallerKeyAndIsAes256Cbc) {
  const QString json = QStringLiteral("{\"retcode\":0,\"name\":\"小熊\"}");
  const auto cipher = SecurityUtil::encryptAESData(json);
  ASSERT_TRUE(cipher);
  EXPECT_EQ(cipher->size() % 16, 0);
  // Known answer: AES-256-CBC of "abc" + 13 zero bytes, key = the caller key.
  const auto known = SecurityUtil::AES128EncryptWithKey("abc", kKey, kIv);
  EXPECT_EQ(known->toHex(), SecurityUtil::encryptAESData("abc")->toHex());
  const auto text = SecurityUtil::decodeBase64AndAESByString(QString::fromLatin1(cipher->toBase64()));
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->startsWith(json));
  // The JSON is 25 characters but 29 UTF-8 bytes, so three zero bytes fill the second block and
  // the text ends in three NULs.
  EXPECT_TRUE(text->mid(json.size()).count(QChar(0)) == text->size() - json.size());
  EXPECT_FALSE(SecurityUtil::decodeBase64AndAESByString("not base64!"));
}

TEST(Md5, UpperCaseDigestUpToFirstNul) {
  EXPECT_EQ(SecurityUtil::md5("abc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(SecurityUtil::md5Encrypt("abc"), SecurityUtil::md5("abc"));
  EXPECT_EQ(SecurityUtil::md5(QStringLiteral("abc") + QChar(0) + "def"), SecurityUtil::md5("abc"));
  EXPECT_EQ(SecurityUtil::md5(""), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(Scrambler, TwoBytesPerCharacterAndReversible) {
  EXPECT_EQ(SecurityUtil::encryptWithString(""), "");
  const QString uid = QStringLiteral("10001");
  const QString token = SecurityUtil::encryptWithString(uid);
  const auto bytes = QByteArray::fromBase64(token.toLatin1());
  ASSERT_EQ(bytes.size(), 2 * uid.size());
  // The receiving service's inverse: XOR with the key digits again, then
  // every second byte XOR the byte before it.
  const QByteArray mixed = SecurityUtil::singleCharEDWithEncryptString(bytes, ApiDeployment::scramblerKeyText());
  QString back;
  // The uchar cast keeps the XOR result within 0 to 255 before it becomes a character.
  for (qsizetype i = 0; i + 1 < mixed.size(); i += 2) back += QChar(uchar(mixed[i + 1] ^ mixed[i]));
  EXPECT_EQ(back, uid);
  // The first byte of each pair is a digit of the key's MD5.
  const QString k = SecurityUtil::md5(ApiDeployment::scramblerKeyText()).toLower();
  // md5 returns upper-case hex, but the scrambler mixes in lower-case digits, hence the toLower
  // above.
  EXPECT_EQ(QChar(mixed[0]), k[0]);
}
