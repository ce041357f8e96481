#include "platform/Crypto.h"

#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <QFile>
#include <memory>

#include "platform/SystemLibrary.h"

namespace {

// The functions of libcrypto used here, named after them less "EVP_". The
// programs do not link the library: it is loaded with the first digest or
// cipher (signing is prepared on a worker at start).
#define WENLO_EVP_FUNCTIONS(F)                                                                                \
  F(Digest) F(md5) F(MD_CTX_new) F(MD_CTX_free) F(DigestInit_ex) F(DigestUpdate) F(DigestFinal_ex)            \
  F(aes_128_cbc) F(aes_192_cbc) F(aes_256_cbc) F(CIPHER_CTX_new) F(CIPHER_CTX_free) F(CipherInit_ex)          \
  F(CIPHER_CTX_set_padding) F(CipherUpdate) F(CipherFinal_ex)

struct EvpFunctions {
#define WENLO_EVP_SLOT(name) decltype(&EVP_##name) name = nullptr;
  WENLO_EVP_FUNCTIONS(WENLO_EVP_SLOT)
#undef WENLO_EVP_SLOT
};

#define WENLO_STRING(x) #x
#define WENLO_SONAME(major) "libcrypto.so." WENLO_STRING(major)
static_assert(OPENSSL_VERSION_MAJOR >= 3, "OPENSSL_SHLIB_VERSION is OpenSSL 3's");
constexpr char kSoName[] = WENLO_SONAME(OPENSSL_SHLIB_VERSION);

// Null when the library or one of its functions is missing: every digest and
// cipher then fails as it does on bad input.
const EvpFunctions* evp() {
  static SystemFunctions<EvpFunctions> functions(kSoName, "WENLO_CRYPTO_LIBRARY",
                                                 [](SystemLibrary& library, EvpFunctions& table) {
#define WENLO_EVP_RESOLVE(name) library.resolve(table.name, "EVP_" #name);
                                                   WENLO_EVP_FUNCTIONS(WENLO_EVP_RESOLVE)
#undef WENLO_EVP_RESOLVE
                                                 });
  return functions.load();
}

}  // namespace

QByteArray Crypto::md5(const QByteArray& data) {
  const EvpFunctions* f = evp();
  if (!f) return {};
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (f->Digest(data.constData(), size_t(data.size()), out, &len, f->md5(), nullptr) != 1) return {};
  return QByteArray(reinterpret_cast<const char*>(out), int(len));
}

QString Crypto::md5Hex(const QByteArray& data) { return QString::fromLatin1(md5(data).toHex()); }

QString Crypto::md5HexOfFile(const QString& path) {
  const EvpFunctions* e = evp();
  QFile f(path);
  if (!e || !f.open(QIODevice::ReadOnly)) return {};
  std::unique_ptr<EVP_MD_CTX, decltype(e->MD_CTX_free)> ctx(e->MD_CTX_new(), e->MD_CTX_free);
  if (!ctx || e->DigestInit_ex(ctx.get(), e->md5(), nullptr) != 1) return {};
  QByteArray buf(256 * 1024, Qt::Uninitialized);
  for (;;) {
    const qint64 n = f.read(buf.data(), buf.size());
    if (n < 0) return {};
    if (n == 0) break;
    e->DigestUpdate(ctx.get(), buf.constData(), size_t(n));
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  e->DigestFinal_ex(ctx.get(), out, &len);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), int(len)).toHex());
}

QByteArray Crypto::fromBase64(const QByteArray& text, bool* ok) {
  auto r = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
  if (ok) *ok = bool(r);
  return r ? *r : QByteArray();
}

namespace {
const EVP_CIPHER* cipherFor(const EvpFunctions& e, int keyLen) {
  switch (keyLen) {
    case 16: return e.aes_128_cbc();
    case 24: return e.aes_192_cbc();
    case 32: return e.aes_256_cbc();
    default: return nullptr;
  }
}

QByteArray run(bool encrypt, const QByteArray& in, const QByteArray& key, const QByteArray& iv,
               bool opensslPadding, bool* ok) {
  if (ok) *ok = false;
  const EvpFunctions* e = evp();
  if (!e) return {};
  const EVP_CIPHER* c = cipherFor(*e, key.size());
  if (!c || iv.size() != 16) return {};
  std::unique_ptr<EVP_CIPHER_CTX, decltype(e->CIPHER_CTX_free)> ctx(e->CIPHER_CTX_new(), e->CIPHER_CTX_free);
  if (!ctx) return {};
  const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
  const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
  if (e->CipherInit_ex(ctx.get(), c, nullptr, k, v, encrypt ? 1 : 0) != 1) return {};
  e->CIPHER_CTX_set_padding(ctx.get(), opensslPadding ? 1 : 0);
  QByteArray out(in.size() + 32, Qt::Uninitialized);
  int n1 = 0, n2 = 0;
  if (e->CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n1,
                      reinterpret_cast<const unsigned char*>(in.constData()), in.size()) != 1)
    return {};
  if (e->CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) != 1)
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
  if (padding == Padding::Zero) {
    int end = out.size();
    while (end > 0 && out.at(end - 1) == '\0') --end;
    out.truncate(end);
  }
  return out;
}
