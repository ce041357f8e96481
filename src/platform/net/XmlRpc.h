#pragma once
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

#include "platform/net/XmlRpcResponse.h"

// XML-RPC documents. Calls are written in one line with no white space
// between elements, after the declaration <?xml version="1.0"?>. Values map
// to Qt as: string <-> QString, i4/int <-> int, boolean <-> bool,
// double <-> double, base64 <-> QByteArray, dateTime.iso8601 <-> QDateTime,
// struct <-> QVariantMap, array <-> QVariantList. Reading never throws and
// never recurses deeper than kMaxDepth; a malformed document is no value.
class XmlRpc {
 public:
  static constexpr int kMaxDepth = 64;

  struct Call {
    QString method;
    QVariantList params;
  };

  static QByteArray encodeCall(const QString& method, const QVariantList& params);
  static QByteArray encodeResponse(const QVariant& value);
  static QByteArray encodeFault(qint64 code, const QString& text);

  // Reads an answer body: fault documents set the fault fields, a
  // methodResponse sets the value; anything else keeps only the body text.
  static XmlRpcResponse parseResponse(const QByteArray& body);
  static std::optional<Call> parseCall(const QByteArray& body);
};
