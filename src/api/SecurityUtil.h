#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// Codecs of the API payloads: strict base64, AES-256-CBC with zero padding
// keyed by the caller secret key, MD5 texts and the XOR scrambler that turns
// a short text (the user id of a share link) into a base64 token.
// Every operation is class-level; failures come back as an empty optional.
class SecurityUtil {
 public:
  // --- base64 (RFC 4648, "=" padding required, white space skipped) -------
  static QString encodeBase64String(const QString& text);
  // The decoded bytes read as UTF-8; nothing on bad base64 or bad UTF-8.
  static std::optional<QString> decodeBase64String(const QString& base64);
  // The decoded bytes; nothing on any character outside the alphabet or a
  // missing padding.
  static std::optional<QByteArray> decodeBase64Data(const QByteArray& base64);

  // --- AES with the caller secret key and the deployment's IV -------------
  static std::optional<QByteArray> encryptAESData(const QString& text);
  // The plaintext read as UTF-8 with nothing removed (the sender's zero
  // padding stays); nothing on a cipher failure or bad UTF-8.
  static std::optional<QString> decryptAESData(const QByteArray& cipher);
  static std::optional<QString> decodeBase64AndAESByString(const QString& base64);
  // An answer body as it came: base64 of the cipher, deciphered to the bytes
  // before the first NUL (the sender's zero padding); nothing on bad base64
  // or a cipher failure. The bytes are not checked as UTF-8 here: the JSON
  // reader that takes them does that.
  static std::optional<QByteArray> decodeBase64AndAESBytes(const QByteArray& base64);

  // --- core AES operation: op 0 encrypt, 1 decrypt ------------------------
  // Key and IV texts go as UTF-8 into zero-filled 32 and 16 byte buffers.
  // Encryption always appends 1 to 16 zero bytes; decryption removes none.
  static std::optional<QByteArray> AES128Operation(int operation, const QByteArray& data,
                                                   const QString& key, const QString& iv);
  static std::optional<QByteArray> AES128EncryptWithKey(const QByteArray& data, const QString& key,
                                                        const QString& iv);
  static std::optional<QByteArray> AES128DecryptWithKey(const QByteArray& data, const QString& key,
                                                        const QString& iv);

  // --- MD5: 32 upper-case hex digits of the UTF-8 bytes up to the first NUL
  static QString md5(const QString& text);
  static QString md5Encrypt(const QString& text);
  static QString encryptMD5String(const QString& text);

  // --- share-link scrambler ------------------------------------------------
  static QString encryptWithString(const QString& text);
  static QString encryptWithEncryptString(const QString& text, const QString& keyText,
                                          bool toBase64);
  // XOR with the key text's lower-case MD5 digits; its own inverse.
  static QByteArray singleCharEDWithEncryptString(const QByteArray& data, const QString& keyText);
};
