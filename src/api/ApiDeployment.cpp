#include "api/ApiDeployment.h"

#include "BuildConfig.h"

QString ApiDeployment::productionEndpoint() { return QStringLiteral(WENLO_API_ENDPOINT); }
quint16 ApiDeployment::defaultServerPort() { return 8620; }
QString ApiDeployment::apiPath() { return QStringLiteral("/api.php"); }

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
