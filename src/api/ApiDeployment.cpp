/*
 * Supplies the constants that app and server must agree on, and works out the list of test
 * endpoints from the production address. The one value that changes at run time is the address
 * given at start, kept behind a mutex because threads may share it.
 */
#include "api/ApiDeployment.h"

#include <QMutex>
#include <QUrl>

#include "BuildConfig.h"

// QStringLiteral needs the build setting to expand to a quoted string literal.
QString ApiDeployment::productionEndpoint() { return QStringLiteral(WENLO_API_ENDPOINT); }
quint16 ApiDeployment::defaultServerPort() { return 8620; }
QString ApiDeployment::apiPath() { return QStringLiteral("/api.php"); }

namespace {
QMutex g_runMutex;
QString g_runEndpoint;
}  // namespace

void ApiDeployment::setRunEndpoint(const QString& url) {
  QMutexLocker lock(&g_runMutex);
  g_runEndpoint = url;
}

QString ApiDeployment::runEndpoint() {
  QMutexLocker lock(&g_runMutex);
  return g_runEndpoint;
}

// With a production port of 8620, "dev" is on 8621, "at2" on 8623 and "api4" on 8634. An address
// without a port counts from 80.
QList<std::pair<QString, QString>> ApiDeployment::debugEndpoints() {
  const QUrl production(productionEndpoint());
  const int port = production.port(80);
  auto at = [&](int offset) {
    QUrl u = production;
    u.setPort(port + offset);
    u.setPath(apiPath());
    return u.toString();
  };
  QList<std::pair<QString, QString>> list{
      {QStringLiteral("at2"), at(3)},   {QStringLiteral("dev"), at(1)},   {QStringLiteral("at1"), at(2)},
      {QStringLiteral("api"), productionEndpoint()},
      {QStringLiteral("api1"), at(11)}, {QStringLiteral("api2"), at(12)}, {QStringLiteral("api3"), at(13)},
      {QStringLiteral("api4"), at(14)}};
  const QString run = runEndpoint();
  if (!run.isEmpty()) {
    bool known = false;
    for (const auto& e : list) known = known || e.second == run;
    // Index 1 is the "dev" entry, so the order of the list above must not change without this
    // line. The comparison is by exact text, so another spelling of a listed address also replaces
    // "dev".
    if (!known) list[1].second = run;
  }
  return list;
}

QString ApiDeployment::defaultSeed() { return QStringLiteral("q3w8e1r6t0y5u2i9o4p7a1s6d3f"); }
QString ApiDeployment::seedResourcePath() { return QStringLiteral(":/seed2003.dat"); }
QString ApiDeployment::callerKeyPrefix() { return QStringLiteral("cliii"); }
qint64 ApiDeployment::callerKeyFactor() { return 8994; }
QString ApiDeployment::callerKeyAlphabet1() {
  return QStringLiteral("dp3n5uvloxgw81q9cs7eb420ryztfkma6ijh");
}
QString ApiDeployment::callerKeyAlphabet2() {
  return QStringLiteral("axbshfcrv6zye2k1gmtd5nwpu307ijq98ol4");
}

QByteArray ApiDeployment::aesInitialisationVector() { return QByteArrayLiteral("qmzpwkrtxvbnjhde"); }
QString ApiDeployment::scramblerKeyText() {
  return QStringLiteral("0d4b8e2f6a1c9e3b7d5f0a2c4e6b8d1f");
}
