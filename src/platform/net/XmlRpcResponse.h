#pragma once
#include <QString>
#include <QVariant>
#include <optional>

#include "platform/net/XmlRpcRequest.h"

// An answer of an XML-RPC call: the raw body read as UTF-8, and, when the
// body is an XML-RPC document, its decoded value or its fault.
class XmlRpcResponse {
 public:
  XmlRpcResponse() = default;
  explicit XmlRpcResponse(const QByteArray& body);  // parses the body

  // The body as it came, and read as UTF-8 text.
  const QByteArray& bodyBytes() const { return body_; }
  QString body() const { return QString::fromUtf8(body_); }
  bool isFault() const { return fault_; }
  qint64 faultCode() const { return faultCode_; }
  const QString& faultString() const { return faultString_; }
  // The decoded value of a methodResponse document; invalid for any other body.
  const QVariant& object() const { return object_; }
  // The call this answers, as it was sent (the connection layer sets it; an
  // answer read from a body alone has none).
  const std::optional<XmlRpcRequest>& call() const { return call_; }
  void setCall(const XmlRpcRequest& call) { call_ = call; }

 private:
  friend class XmlRpc;
  QByteArray body_;
  bool fault_ = false;
  qint64 faultCode_ = 0;
  QString faultString_;
  QVariant object_;
  std::optional<XmlRpcRequest> call_;
};
