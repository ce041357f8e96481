/*
 * Holds the push settings, the device token and the last payload. Only the token is persisted, as
 * hex in the user defaults; the rest lives in globals until the process ends. Payloads enter
 * through the launch options or handleRemoteNotification. payloadFromFile only parses, so its
 * caller must pass the result on for it to become the last payload.
 */
#include "platform/services/PushClient.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringList>

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

namespace {
const char* kTokenKey = "wenlo_push_device_token";
QString g_pushAppKey, g_pushChannel, g_pushServiceUrl;
bool g_autoAlert = true;
bool g_log = false;
std::function<void(const QByteArray&)> g_onToken;
QVariantMap g_lastPayload;
}  // namespace

void PushClient::startWithAppkey(const QString& appKey, const QVariantMap& launchOptions) {
  g_pushAppKey = appKey;
  // Options without a remoteNotification entry put an empty map over any earlier payload, while
  // empty options leave it alone.
  if (!launchOptions.isEmpty()) g_lastPayload = launchOptions.value("remoteNotification").toMap();
}
void PushClient::setChannel(const QString& channel) { g_pushChannel = channel; }
void PushClient::setAutoAlert(bool on) { g_autoAlert = on; }
bool PushClient::autoAlert() { return g_autoAlert; }
void PushClient::setLogEnabled(bool on) { g_log = on; }
void PushClient::setServiceUrl(const QString& url) { g_pushServiceUrl = url; }

void PushClient::setAlias(const QString& alias, const QString& type,
                          std::function<void(const QString&)> done) {
  QString error;
  // The alias is checked first, so when the service address is missing too, the error is still
  // "empty alias".
  if (alias.isEmpty()) error = QStringLiteral("empty alias");
  else if (g_pushServiceUrl.isEmpty()) error = QStringLiteral("no push service configured");
  if (g_log) qCInfo(lcPlatform) << "push alias" << type << alias << (error.isEmpty() ? "set" : error);
  if (done) Dispatch::main([done, error] { done(error); });
}

QByteArray PushClient::deviceToken() {
  auto& d = UserDefaults::standard();
  QByteArray token = QByteArray::fromHex(d.stringForKey(kTokenKey).toLatin1());
  // A token is 32 bytes, stored as 64 hex digits. A missing value, or one that decodes to another
  // length, is replaced by random bytes and saved, so that later calls return the same token.
  if (token.size() != 32) {
    token.resize(32);
    for (int i = 0; i < 32; ++i) token[i] = char(QRandomGenerator::global()->bounded(256));
    d.setString(QString::fromLatin1(token.toHex()), kTokenKey);
  }
  return token;
}

void PushClient::setOnDeviceToken(std::function<void(const QByteArray&)> handler) {
  g_onToken = std::move(handler);
}

void PushClient::registerForRemoteNotifications(const QStringList& categories) {
  const QByteArray token = deviceToken();
  if (g_log) qCInfo(lcPlatform) << "push registration, categories" << categories;
  Dispatch::main([token] {
    // The handler is looked up when this runs, not when it was queued, so one set in between still
    // gets the token.
    if (g_onToken) g_onToken(token);
  });
}

void PushClient::handleRemoteNotification(const QVariantMap& payload) {
  g_lastPayload = payload;
  if (g_log) qCInfo(lcPlatform) << "push payload" << payload;
}

QVariantMap PushClient::lastPayload() { return g_lastPayload; }

QVariantMap PushClient::payloadFromFile(const QString& path, qint64 maxBytes, QString* error) {
  auto fail = [&](const QString& why) {
    qCWarning(lcPlatform) << "push payload" << path << why;
    if (error) *error = why;
    return QVariantMap();
  };
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot be read"));
  // One byte more than allowed tells a larger file (also one whose size the
  // system does not know beforehand).
  const QByteArray bytes = f.read(maxBytes + 1);
  // With maxBytes 10, a file of 10 bytes passes, while a longer one yields 11 and is refused.
  if (bytes.size() > maxBytes)
    return fail(QStringLiteral("is too large (more than %1 bytes)").arg(maxBytes));
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
  // Valid JSON whose root is an array is refused too, as is an empty file.
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return fail(QStringLiteral("is not a JSON object"));
  // A file holding {} also gives an empty map, so only *error tells it from a failure. Success
  // leaves *error untouched: pass in an empty text.
  return doc.object().toVariantMap();
}
