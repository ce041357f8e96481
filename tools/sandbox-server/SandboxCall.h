#pragma once
#include <QByteArray>
#include <QString>
#include <QVariantMap>

// One API call as the stand-in server received it.
struct SandboxCall {
  QString xmlMethod;     // XML-RPC method name (may carry a routing suffix)
  QString method;        // the payload's "method"
  QVariantMap params;    // the decoded JSON parameters
  QByteArray rawBody;    // the HTTP body as received
  QByteArray userAgent;  // the "User-Agent" header
  QByteArray contentType;
  bool signatureValid = false;

  QString param(const QString& key) const { return params.value(key).toString(); }
  QString token() const { return param(QStringLiteral("token")); }
};

// One file request (GET /files/...) as the stand-in server received it.
struct SandboxFileRequest {
  QString path;   // "/files/audio/1002.mp3"
  QString range;  // its "Range" header, empty without one
};
