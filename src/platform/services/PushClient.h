#pragma once
#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <functional>

// The push-notification client. Payloads reach the app as JSON files handed
// over by a second start of the program (`wenlo --push FILE.json`); the
// device token is a generated id kept in the user defaults.
class PushClient {
 public:
  static void startWithAppkey(const QString& appKey, const QVariantMap& launchOptions);
  static void setChannel(const QString& channel);
  static void setAutoAlert(bool on);
  static bool autoAlert();
  static void setLogEnabled(bool on);
  // Binds the device to an alias at the push service; the callback gets an
  // empty text on success, else the error.
  static void setAlias(const QString& alias, const QString& type,
                       std::function<void(const QString& error)> done);
  // The push service address (empty: no service, aliases fail politely).
  static void setServiceUrl(const QString& url);

  // Registration: the token arrives through onDeviceToken on the main thread.
  static void setOnDeviceToken(std::function<void(const QByteArray& token)> handler);
  static void registerForRemoteNotifications(const QStringList& categories);
  static QByteArray deviceToken();

  static void handleRemoteNotification(const QVariantMap& payload);
  static QVariantMap lastPayload();

  // Reads a payload file (a JSON object of at most maxBytes); empty on a
  // missing, damaged or larger file, with what was wrong in *error ("is too
  // large ...", "is not a JSON object", "cannot be read").
  static QVariantMap payloadFromFile(const QString& path, qint64 maxBytes, QString* error = nullptr);
};
