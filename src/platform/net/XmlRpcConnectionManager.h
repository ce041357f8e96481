#pragma once
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/net/XmlRpcRequest.h"

// The registry of open XML-RPC calls. A call is posted (HTTP POST,
// "Content-Type: text/xml") on the sending thread's event loop and reported
// to its delegate there. Each open call has a unique identifier until its
// answer, its failure or its closing.
class XmlRpcConnectionManager {
 public:
  static XmlRpcConnectionManager& sharedManager();

  // Starts the call; answers its identifier.
  QString spawnConnectionWithXMLRPCRequest(const XmlRpcRequest& request,
                                           XmlRpcConnectionDelegate* delegate);
  QStringList activeConnectionIdentifiers() const;
  int numberOfActiveConnections() const;
  // Closes the call: its delegate hears nothing more of it.
  void closeConnectionForIdentifier(const QString& identifier);
  void closeConnections();

 private:
  XmlRpcConnectionManager() = default;
  void finished(const QString& identifier);

  mutable QMutex mutex_;
  QHash<QString, quint64> open_;  // identifier -> HTTP exchange
};
