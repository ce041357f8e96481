/*
 * Builds the common call parameters, signs a parameter set and derives the secret key that ends
 * the signed text. A signature runs from getSignatureParams through getSignature, which sorts the
 * names, writes the values with valueText and appends getCallerSecretKey. That key is made from
 * the seed by way of two MD5 digests and is cached with the seed it came from. Seed and key state
 * are process-wide, each behind its own mutex.
 */
#include "api/QivBizUtil.h"

#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <cmath>

#include "api/ApiDeployment.h"
#include "api/SecurityUtil.h"
#include "platform/Clock.h"
#include "platform/Collator.h"
#include "platform/Dispatch.h"
#include "store/QivConfigUtil.h"

namespace {
// Guards the seed path and the cached reading that belongs to it.
QMutex g_seedPathMutex;
QString g_seedPath;
// What the last reading of the seed resource gave, and for which path.
bool g_seedRead = false;
QString g_seedReadPath;
std::optional<QString> g_seed;
// The last derived caller key and its seed.
QMutex g_keyMutex;
// Needed besides g_keySeed: an absent seed is a legal seed and equals the initial value of
// g_keySeed.
bool g_keyDerived = false;
std::optional<QString> g_keySeed;
QString g_key;

// Reads a text of binary digits as a decimal number, the way the key
// derivation weighs characters: code 5 is "101", read as one hundred and one.
// Saturates like a 32-bit integer read of a text.
qint32 binaryDigitsAsDecimal(qint64 code) {
  if (code <= 0) return 0;
  QString digits = QString::number(code, 2);
  bool ok = false;
  const qint64 v = digits.toLongLong(&ok);
  // Codes from 1024 on have eleven or more binary digits and saturate; 1023, read as 1111111111,
  // still fits.
  if (!ok || v > std::numeric_limits<qint32>::max()) return std::numeric_limits<qint32>::max();
  return qint32(v);
}
}  // namespace

// The configuration creates the id once, under its lock.
QString QivBizUtil::getApiDeviceId() { return QivConfigUtil::getDeviceId(); }

QString QivBizUtil::getApiUserId() { return QivConfigUtil::getUserId(); }

QString QivBizUtil::getApiToken() { return QivConfigUtil::getToken(); }

QVariantMap QivBizUtil::getApiCommonParamsDict() {
  QVariantMap common;
  common.insert("ver", QStringLiteral("1.1"));
  common.insert("caller", QStringLiteral("2007"));
  common.insert("prd_ver", QivConfigUtil::getAppVersion());
  common.insert("format", QStringLiteral("json"));
  common.insert("device_id", getApiDeviceId());
  common.insert("token", getApiToken());
  return common;
}

QVariantMap QivBizUtil::getSignatureParams(const QVariantMap& params) {
  QVariantMap signedParams = params;
  const qint32 seconds = qint32(Clock::currentMSecsSinceEpoch() / 1000);
  signedParams.insert("timestamp", QString::number(seconds));
  // The signature is computed before "sign" is inserted, so it does not cover itself; params
  // should arrive without a "sign" entry.
  signedParams.insert("sign", getSignature(signedParams));
  return signedParams;
}

QString QivBizUtil::valueText(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::QString: return value.toString();
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar: return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = value.toDouble();
      // Whole doubles are written as integers, 3.0 as "3", within a range where a double holds
      // them exactly. Others get 17 significant digits, so 0.1 becomes "0.10000000000000001".
      if (std::abs(d) < 9.0e15 && d == std::trunc(d)) return QString::number(qint64(d));
      return QString::number(d, 'g', 17);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
      return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    default: return value.toString();
  }
}

QString QivBizUtil::getSignature(const QVariantMap& params) {
  QStringList keys = params.keys();
  Collator::sort(keys);
  // For a = 1 and b = true the text is "a=1b=1" followed by the key.
  QString text;
  for (const QString& key : keys) {
    text += key;
    text += QLatin1Char('=');
    text += valueText(params.value(key));
  }
  text += getCallerSecretKey();
  return SecurityUtil::md5(text).toLower();
}

void QivBizUtil::prepareSigningSoon() {
  // A signature wanted while the worker derives the key waits at g_keyMutex and then finds it
  // ready.
  Dispatch::global([] {
    getCallerSecretKey();
    // The collation data is loaded once per process; the collator of each
    // thread is then made from it quickly.
    Collator::compare(QStringLiteral("a"), QStringLiteral("b"));
  });
}

void QivBizUtil::setSeedResourcePath(const QString& path) {
  QMutexLocker lock(&g_seedPathMutex);
  g_seedPath = path;
  // Forces a new reading even when the path stays the same.
  g_seedRead = false;
}

std::optional<QString> QivBizUtil::getSeedString() {
  QMutexLocker lock(&g_seedPathMutex);
  const QString path = g_seedPath.isEmpty() ? ApiDeployment::seedResourcePath() : g_seedPath;
  // A failed opening is remembered as well, until the path changes or setSeedResourcePath is
  // called.
  if (g_seedRead && g_seedReadPath == path) return g_seed;
  QFile resource(path);
  // Opening is only a test: the seed comes from ApiDeployment, not from the bytes of the resource.
  g_seed = resource.open(QIODevice::ReadOnly) ? std::optional<QString>(ApiDeployment::defaultSeed()) : std::nullopt;
  g_seedRead = true;
  g_seedReadPath = path;
  return g_seed;
}

QString QivBizUtil::getCallerSecretKey(const std::optional<QString>& seed) {
  // Fetched before g_keyMutex is taken, so the two locks are never held together.
  const std::optional<QString> used = seed ? seed : getSeedString();
  QMutexLocker lock(&g_keyMutex);
  if (!g_keyDerived || g_keySeed != used) {
    g_key = callerSecretKeyFromSeed(used);
    g_keySeed = used;
    g_keyDerived = true;
  }
  return g_key;
}

QString QivBizUtil::callerSecretKeyFromSeed(const std::optional<QString>& seed) {
  const QString d1 = seed ? SecurityUtil::md5(*seed).toLower() : QString();
  qint64 sum = 0;
  for (qsizetype i = 0; i < d1.size(); ++i) sum += _security_a(d1.mid(i, 1));
  const QString t = ApiDeployment::callerKeyPrefix() + QString::number(sum);
  const QString d2 = SecurityUtil::md5(t).toLower();
  QString key;
  key.reserve(d2.size());
  for (qsizetype i = 0; i < d2.size(); ++i) {
    // Example: '0' has code 48, read as 110000. At i = 0, r is 110000 % 36 = 20, which is even and
    // picks position 20 of alphabet 2; at i = 1 the shift gives 220000 and r = 4.
    const qint32 v = binaryDigitsAsDecimal(d2.at(i).unicode());
    const qint32 shifted = qint32(quint32(v) << (i % 7));
    // The remainder of a negative number is negative in C++; adding 36 brings r into 0 to 35.
    const int r = int(((shifted % 36) + 36) % 36);
    key += _security_b(r % 2 == 1 ? 1 : 2, r);
  }
  return key;
}

qint64 QivBizUtil::_security_a(const QString& text) {
  const qint64 code = text.isEmpty() ? 0 : text.at(0).unicode();
  // Doubling as unsigned wraps instead of overflowing: '0' gives 220000, a saturated code gives
  // -2.
  const qint32 doubled = qint32(quint32(binaryDigitsAsDecimal(code)) * 2u);
  return qint64(doubled) * ApiDeployment::callerKeyFactor();
}

QString QivBizUtil::_security_b(int alphabet, int position) {
  const QString letters =
      alphabet == 1 ? ApiDeployment::callerKeyAlphabet1() : ApiDeployment::callerKeyAlphabet2();
  // A position outside the alphabet gives an empty text, which would make the key shorter.
  if (position < 0 || position >= letters.size()) return {};
  return letters.mid(position, 1);
}
