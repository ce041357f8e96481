#pragma once
#include <QByteArray>
#include <QString>

// Digests (Qt's) and ciphers (OpenSSL's libcrypto).
class Crypto {
 public:
  enum class Padding { None, Zero, PKCS7 };

  static QByteArray md5(const QByteArray& data);           // 16 raw bytes
  static QString md5Hex(const QByteArray& data);           // 32 lower-case hex digits
  static QString md5HexOfFile(const QString& path);        // empty when unreadable; read in chunks

  static QByteArray base64(const QByteArray& data) { return data.toBase64(); }
  // Empty on text that is not base64.
  static QByteArray fromBase64(const QByteArray& text, bool* ok = nullptr);

  // AES in CBC mode; the key length (16, 24 or 32 bytes) chooses AES-128/192/256.
  // Answers an empty array and sets *ok false on a bad key, IV or input.
  static QByteArray aesCbcEncrypt(const QByteArray& plain, const QByteArray& key,
                                  const QByteArray& iv, Padding padding, bool* ok = nullptr);
  static QByteArray aesCbcDecrypt(const QByteArray& cipher, const QByteArray& key,
                                  const QByteArray& iv, Padding padding, bool* ok = nullptr);
};
