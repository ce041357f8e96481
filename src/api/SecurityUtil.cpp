/*
 * Converts between text, base64, AES ciphertext and MD5 digests, and scrambles text with a
 * repeating key. Enciphered answers pass through decodeBase64Data, then AES128DecryptWithKey with
 * the caller secret key, and come out as bytes or as checked UTF-8 text. Decoding and cipher steps
 * report bad input as nullopt, which the wrappers pass on. QivBizUtil derives the caller key with
 * md5 from here, so md5 must not come to depend on that key.
 */
#include "api/SecurityUtil.h"

#include <QStringDecoder>

#include "api/ApiDeployment.h"
#include "api/QivBizUtil.h"
#include "platform/Crypto.h"

namespace {

std::optional<QString> utf8Text(const QByteArray& bytes) {
  // Stateless makes a sequence cut off at the end count as an error instead of being held for a
  // next call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoder works lazily: storing the result in a QString runs it, so hasError means something
  // only afterwards.
  QString text = decoder(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

QByteArray upToFirstNul(const QByteArray& bytes) {
  // Takes the bytes as a C string would be read: "ab", NUL, "cd" gives "ab".
  const qsizetype nul = bytes.indexOf('\0');
  return nul < 0 ? bytes : bytes.left(nul);
}

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Value of a base64 character; kSkip for white space, kBad for anything else
// ("=" included: the decoder reads the padding itself).
constexpr quint8 kBad = 0xff, kSkip = 0xfe;
struct Base64Table {
  quint8 v[256];
  constexpr Base64Table() : v() {
    for (int i = 0; i < 256; ++i) v[i] = kBad;
    // 'A' to 'Z' become 0 to 25, 'a' to 'z' 26 to 51 and the digits 52 to 61, so a value below 64
    // marks a character of the alphabet.
    for (int i = 0; i < 26; ++i) {
      v['A' + i] = quint8(i);
      v['a' + i] = quint8(26 + i);
    }
    for (int i = 0; i < 10; ++i) v['0' + i] = quint8(52 + i);
    v[int('+')] = 62;
    v[int('/')] = 63;
    for (char c : {' ', '\t', '\r', '\n', '\f', '\v'}) v[quint8(c)] = kSkip;
  }
};
constexpr Base64Table kBase64;

}  // namespace

// --- base64 -----------------------------------------------------------------

QString SecurityUtil::encodeBase64String(const QString& text) {
  return QString::fromLatin1(text.toUtf8().toBase64());
}

// One pass over the text: white space skipped, every other character must be
// of the alphabet, and "=" may only close the text, at most twice.
std::optional<QByteArray> SecurityUtil::decodeBase64Data(const QByteArray& base64) {
  // Room for three bytes per four characters plus an unfinished group: 5 characters reserve 6
  // bytes. The buffer is uninitialized, so the final truncate must cut it to what was written.
  QByteArray out(base64.size() / 4 * 3 + 3, Qt::Uninitialized);
  char* o = out.data();
  const auto* p = reinterpret_cast<const quint8*>(base64.constData());
  const auto* const end = p + base64.size();
  quint32 acc = 0;
  int n = 0;  // characters in acc
  for (; p < end; ++p) {
    const quint8 v = kBase64.v[*p];
    if (v < 64) {
      acc = (acc << 6) | v;
      // Four characters of 6 bits make three bytes: "TWFu" is 19, 22, 5, 46 and gives "Man".
      if (++n == 4) {
        *o++ = char(acc >> 16);
        *o++ = char(acc >> 8);
        *o++ = char(acc);
        acc = 0;
        n = 0;
      }
    } else if (v == kSkip) {
      continue;
    } else if (*p == '=') {
      // p stays on the "=", so that the padding loop counts it.
      break;
    } else {
      return std::nullopt;
    }
  }
  // The padding: as many "=" as the last group lacks, then only white space.
  int pad = 0;
  for (; p < end; ++p) {
    if (*p == '=') ++pad;
    else if (!isSpace(char(*p))) return std::nullopt;
  }
  // A complete last group takes no "=", two characters need two and three need one. A single
  // character is refused, as its 6 bits do not fill a byte. "TWE=" passes while "TWE" does not;
  // empty input gives empty data, not nullopt.
  if (n == 0 ? pad != 0 : (n == 1 || pad != 4 - n)) return std::nullopt;
  // Two characters hold 12 bits, of which the low 4 are dropped; three hold 18 and lose the low 2.
  // "TQ==" gives "M".
  if (n == 2) {
    *o++ = char(acc >> 4);
  } else if (n == 3) {
    *o++ = char(acc >> 10);
    *o++ = char(acc >> 2);
  }
  out.truncate(o - out.constData());
  return out;
}

std::optional<QString> SecurityUtil::decodeBase64String(const QString& base64) {
  // Characters outside ASCII turn into bytes that the table marks bad, so they give nullopt.
  const auto bytes = decodeBase64Data(base64.toUtf8());
  if (!bytes) return std::nullopt;
  return utf8Text(*bytes);
}

// --- AES --------------------------------------------------------------------

std::optional<QByteArray> SecurityUtil::AES128Operation(int operation, const QByteArray& data,
                                                        const QString& key, const QString& iv) {
  // The cipher gets a 32-byte key whatever the name says. A shorter key is filled up with zero
  // bytes, a longer one is refused.
  QByteArray keyBuffer(32, '\0');
  const QByteArray keyBytes = key.toUtf8();
  if (keyBytes.size() > 32) return std::nullopt;
  std::copy(keyBytes.begin(), keyBytes.end(), keyBuffer.begin());
  QByteArray ivBuffer(16, '\0');
  // Unlike the key, a vector that is too long is cut to 16 bytes without an error.
  const QByteArray ivBytes = iv.toUtf8().left(16);
  std::copy(ivBytes.begin(), ivBytes.end(), ivBuffer.begin());

  bool ok = false;
  QByteArray out;
  if (operation == 0) {
    QByteArray in = data;
    // Fills up with zeros and always adds at least one: 5 bytes become 16, and 16 become 32. The
    // cipher itself runs without padding and needs whole blocks.
    in.append(QByteArray(16 - in.size() % 16, '\0'));
    out = Crypto::aesCbcEncrypt(in, keyBuffer, ivBuffer, Crypto::Padding::None, &ok);
  } else if (operation == 1) {
    // CBC ciphertext comes in whole 16-byte blocks, and encryption here yields at least one, so an
    // empty input is refused too.
    if (data.isEmpty() || data.size() % 16 != 0) return std::nullopt;
    // The filling zeros are still at the end of the result; the length of the plain text is not
    // stored.
    out = Crypto::aesCbcDecrypt(data, keyBuffer, ivBuffer, Crypto::Padding::None, &ok);
  }
  // An operation other than 0 or 1 leaves ok false and ends here as well.
  if (!ok) return std::nullopt;
  return out;
}

std::optional<QByteArray> SecurityUtil::AES128EncryptWithKey(const QByteArray& data,
                                                             const QString& key, const QString& iv) {
  return AES128Operation(0, data, key, iv);
}

std::optional<QByteArray> SecurityUtil::AES128DecryptWithKey(const QByteArray& data,
                                                             const QString& key, const QString& iv) {
  return AES128Operation(1, data, key, iv);
}

std::optional<QByteArray> SecurityUtil::encryptAESData(const QString& text) {
  // The same key and vector serve decryptAESData, so both directions must change together.
  return AES128EncryptWithKey(text.toUtf8(), QivBizUtil::getCallerSecretKey(),
                              QString::fromLatin1(ApiDeployment::aesInitialisationVector()));
}

std::optional<QString> SecurityUtil::decryptAESData(const QByteArray& cipher) {
  const auto plain = AES128DecryptWithKey(cipher, QivBizUtil::getCallerSecretKey(),
                                          QString::fromLatin1(ApiDeployment::aesInitialisationVector()));
  if (!plain) return std::nullopt;
  return utf8Text(*plain);
}

std::optional<QByteArray> SecurityUtil::decodeBase64AndAESBytes(const QByteArray& base64) {
  const auto cipher = decodeBase64Data(base64);
  if (!cipher) return std::nullopt;
  auto plain = AES128DecryptWithKey(*cipher, QivBizUtil::getCallerSecretKey(),
                                    QString::fromLatin1(ApiDeployment::aesInitialisationVector()));
  if (!plain) return std::nullopt;
  // Cuts the filling zeros at the first NUL, so the content itself must hold none. The bytes are
  // not checked for being UTF-8.
  const qsizetype nul = plain->indexOf('\0');
  if (nul >= 0) plain->truncate(nul);
  return plain;
}

std::optional<QString> SecurityUtil::decodeBase64AndAESByString(const QString& base64) {
  const auto cipher = decodeBase64Data(base64.toUtf8());
  if (!cipher) return std::nullopt;
  return decryptAESData(*cipher);
}

// --- MD5 --------------------------------------------------------------------

QString SecurityUtil::md5(const QString& text) {
  // Gives upper-case hex; callers that need lower case, like the key derivation, convert it
  // themselves. Text after a NUL does not enter the digest.
  return Crypto::md5Hex(upToFirstNul(text.toUtf8())).toUpper();
}

QString SecurityUtil::md5Encrypt(const QString& text) { return md5(text); }

QString SecurityUtil::encryptMD5String(const QString& text) { return md5Encrypt(text); }

// --- scrambler --------------------------------------------------------------

QString SecurityUtil::encryptWithString(const QString& text) {
  return encryptWithEncryptString(text, ApiDeployment::scramblerKeyText(), true);
}

QString SecurityUtil::encryptWithEncryptString(const QString& text, const QString& keyText,
                                               bool toBase64) {
  // The digest serves as 32 lower-case hex characters, not as 16 raw bytes.
  const QByteArray k = encryptMD5String(keyText).toLower().toLatin1();
  QByteArray mixed;
  mixed.reserve(text.size() * 2);
  for (qsizetype j = 0; j < text.size(); ++j) {
    const char kc = k.at(j % 32);
    // Each UTF-16 unit becomes two bytes, the key character and the low byte of the unit XORed
    // with it: 'A' (0x41) with 'a' (0x61) gives 0x61, 0x20.
    mixed.append(kc);
    mixed.append(char((text.at(j).unicode() ^ quint16(quint8(kc))) & 0xFF));
  }
  // The second pass counts mixed bytes, not characters, so it goes through the key twice as fast
  // as the loop above.
  const QByteArray out = singleCharEDWithEncryptString(mixed, keyText);
  if (toBase64) return QString::fromLatin1(out.toBase64());
  return QString::fromUtf8(out);
}

QByteArray SecurityUtil::singleCharEDWithEncryptString(const QByteArray& data, const QString& keyText) {
  const QByteArray k = encryptMD5String(keyText).toLower().toLatin1();
  QByteArray out = data;
  // XOR undoes itself: a second call with the same keyText restores the data. The length stays the
  // same.
  for (qsizetype m = 0; m < out.size(); ++m) out[m] = char(out.at(m) ^ k.at(m % 32));
  return out;
}
