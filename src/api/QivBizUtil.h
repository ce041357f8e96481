#pragma once
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// What every API call carries besides its own parameters: the device id, the
// login token and the fixed protocol values (the common parameters), the time
// stamp and the signature; and the caller secret key that completes the
// signature and deciphers enciphered answers. Class-level operations only.
class QivBizUtil {
 public:
  // The stored "qiv_device_id"; created once (upper-case UUID) when absent.
  static QString getApiDeviceId();
  static QString getApiUserId();  // "i_userid" or ""
  static QString getApiToken();   // "app_token" or ""

  // ver, caller, prd_ver, format, device_id, token; read afresh every time.
  static QVariantMap getApiCommonParamsDict();
  // A copy of params plus "timestamp" (seconds, "%d") and then "sign",
  // computed over the copy that already holds the time stamp.
  static QVariantMap getSignatureParams(const QVariantMap& params);
  // MD5 (lower-case hex) of key=value pairs in collation order of the keys,
  // joined without separator and followed by the caller secret key.
  static QString getSignature(const QVariantMap& params);
  // Starts a worker on what the first signature would otherwise do on the
  // caller's thread: deriving the caller key and loading the collation data
  // the parameter names are sorted with.
  static void prepareSigningSoon();
  // The text form of a parameter value as it enters the signature.
  static QString valueText(const QVariant& value);

  // The seed: the stored default when the seed resource can be read. The
  // resource is read once per path; the answer is kept for later calls.
  static std::optional<QString> getSeedString();
  // The caller secret key derived from the given seed, or from
  // getSeedString() when none is given. The last derivation is kept in memory
  // (never written anywhere) and serves the calls with the same seed.
  static QString getCallerSecretKey(const std::optional<QString>& seed = std::nullopt);
  // The derivation itself; an absent seed derives from an empty digest.
  static QString callerSecretKeyFromSeed(const std::optional<QString>& seed);

  static qint64 _security_a(const QString& text);
  static QString _security_b(int alphabet, int position);

  // Reads the seed from another resource or file (tests); empty = the
  // deployment's seed resource.
  static void setSeedResourcePath(const QString& path);
};
