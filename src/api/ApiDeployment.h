#pragma once
#include <QList>
#include <QString>
#include <utility>

// The values this deployment of the app shares with its server: the endpoint,
// the constants of the caller key derivation, the cipher's initialisation
// vector and the scrambler key of share links. The app and the stand-in
// server (tools/sandbox-server) both read them from here, and from nowhere
// else, so that the two sides always derive the same key.
class ApiDeployment {
 public:
  // Production endpoint, fixed at build time (CMake cache variable
  // WENLO_API_ENDPOINT); the stand-in server's default address by default.
  static QString productionEndpoint();
  static quint16 defaultServerPort();  // the stand-in server's default port
  static QString apiPath();            // "/api.php"

  // The API endpoints a developer can switch between, by name, in the order
  // the debug tool lists them: "at2", "dev", "at1", "api", "api1" .. "api4".
  // "api" is the production endpoint; the others are the deployment's test
  // servers on the production host, each on a port of its own (production
  // port + 1 for "dev", + 2 "at1", + 3 "at2", + 11 .. + 14 "api1" .. "api4").
  // The address this run was started with (setRunEndpoint), when it is none
  // of these, stands in for "dev".
  static QList<std::pair<QString, QString>> debugEndpoints();
  static void setRunEndpoint(const QString& url);
  static QString runEndpoint();

  // Caller secret key derivation.
  static QString defaultSeed();        // the stored default seed
  static QString seedResourcePath();   // the seed resource shipped with the app
  static QString callerKeyPrefix();    // five lower-case letters
  static qint64 callerKeyFactor();     // four-digit multiplication factor
  static QString callerKeyAlphabet1(); // 36 characters: digits and letters
  static QString callerKeyAlphabet2();

  // Payload cipher and share-link scrambler.
  static QByteArray aesInitialisationVector();  // 16 characters
  static QString scramblerKeyText();            // 32 hexadecimal digits
};
