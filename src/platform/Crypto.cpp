/*
 * Computes MD5 digests with Qt and runs AES-CBC through OpenSSL. Both AES methods settle the
 * padding that OpenSSL does not do itself, then share run(), which checks key and IV and does the
 * whole cipher pass. Failure shows as an empty result, so *ok is what tells it from a result that
 * is rightly empty.
 */
#include "platform/Crypto.h"

#include <openssl/evp.h>

#include <QCryptographicHash>
#include <QFile>
#include <memory>

QByteArray Crypto::md5(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Md5); }

QString Crypto::md5Hex(const QByteArray& data) { return QString::fromLatin1(md5(data).toHex()); }

QString Crypto::md5HexOfFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Md5);
  QByteArray buf(256 * 1024, Qt::Uninitialized);
  for (;;) {
    const qint64 n = f.read(buf.data(), buf.size());
    if (n < 0) return {};
    if (n == 0) break;
    hash.addData(QByteArrayView(buf.constData(), n));
  }
  return QString::fromLatin1(hash.result().toHex());
}

QByteArray Crypto::fromBase64(const QByteArray& text, bool* ok) {
  // Decoding stops at the first character outside the alphabet, a line break included, so white
  // space around the text is trimmed first.
  auto r = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
  if (ok) *ok = bool(r);
  return r ? *r : QByteArray();
}

namespace {
const EVP_CIPHER* cipherFor(int keyLen) {
  switch (keyLen) {
    case 16: return EVP_aes_128_cbc();
    case 24: return EVP_aes_192_cbc();
    case 32: return EVP_aes_256_cbc();
    default: return nullptr;
  }
}

QByteArray run(bool encrypt, const QByteArray& in, const QByteArray& key, const QByteArray& iv,
               bool opensslPadding, bool* ok) {
  // Set false up front, so that every early return below reports failure; only the last lines set
  // it true.
  if (ok) *ok = false;
  const EVP_CIPHER* c = cipherFor(key.size());
  if (!c || iv.size() != 16) return {};
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) return {};
  const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
  const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
  if (EVP_CipherInit_ex(ctx.get(), c, nullptr, k, v, encrypt ? 1 : 0) != 1) return {};
  EVP_CIPHER_CTX_set_padding(ctx.get(), opensslPadding ? 1 : 0);
  // Update and final together may write up to one 16-byte block more than the input, when padding
  // is added; 32 spare bytes cover that.
  QByteArray out(in.size() + 32, Qt::Uninitialized);
  int n1 = 0, n2 = 0;
  if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n1,
                       reinterpret_cast<const unsigned char*>(in.constData()), in.size()) != 1)
    return {};
  // Fails when decrypted PKCS7 padding is malformed, or when padding is off and the input is no
  // whole number of blocks.
  if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) != 1)
    return {};
  out.resize(n1 + n2);
  if (ok) *ok = true;
  return out;
}
}  // namespace

QByteArray Crypto::aesCbcEncrypt(const QByteArray& plain, const QByteArray& key, const QByteArray& iv,
                                 Padding padding, bool* ok) {
  QByteArray in = plain;
  if (padding == Padding::Zero) {
    // 20 bytes leave rem 4 and get 12 zeros, 32 in all; 16 bytes stay as they are; empty input
    // becomes one block of zeros.
    const int rem = in.size() % 16;
    if (rem != 0 || in.isEmpty()) in.append(QByteArray(16 - rem, '\0'));
  } else if (padding == Padding::None && in.size() % 16 != 0) {
    if (ok) *ok = false;
    return {};
  }
  return run(true, in, key, iv, padding == Padding::PKCS7, ok);
}

QByteArray Crypto::aesCbcDecrypt(const QByteArray& cipher, const QByteArray& key, const QByteArray& iv,
                                 Padding padding, bool* ok) {
  if (cipher.isEmpty() || (padding != Padding::PKCS7 && cipher.size() % 16 != 0)) {
    if (ok) *ok = false;
    return {};
  }
  QByteArray out = run(false, cipher, key, iv, padding == Padding::PKCS7, ok);
  // Zero padding carries no length, so zeros that ended the plain text itself go too: "ab" and one
  // zero byte come back as "ab".
  if (padding == Padding::Zero) {
    int end = out.size();
    while (end > 0 && out.at(end - 1) == '\0') --end;
    out.truncate(end);
  }
  return out;
}
