#include "platform/services/SingleInstance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include "platform/Log.h"
#include "platform/Paths.h"

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

QString SingleInstance::serverName() {
  const QByteArray h =
      QCryptographicHash::hash(Paths::dataFolder().toUtf8(), QCryptographicHash::Sha1).toHex();
  return QStringLiteral("wenlo-") + QString::fromLatin1(h.left(16));
}

bool SingleInstance::sendToRunning(const QByteArray& message, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(serverName());
  if (!socket.waitForConnected(timeoutMs)) return false;
  QByteArray frame = QByteArray::number(message.size()) + "\n" + message;
  socket.write(frame);
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  // Wait for the running instance's acknowledgement so that the message is
  // not lost when this process exits at once.
  socket.waitForReadyRead(timeoutMs);
  socket.disconnectFromServer();
  return true;
}

bool SingleInstance::listen() {
  if (server_) return true;
  // A running instance answers; a stale socket file of a crashed one doesn't.
  {
    QLocalSocket probe;
    probe.connectToServer(serverName());
    if (probe.waitForConnected(300)) {
      probe.disconnectFromServer();
      return false;
    }
  }
  QLocalServer::removeServer(serverName());
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(serverName())) {
    qCWarning(lcPlatform) << "cannot listen for other instances:" << server_->errorString();
    delete server_;
    server_ = nullptr;
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* s = server_->nextPendingConnection()) {
      auto buffer = std::make_shared<QByteArray>();
      connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      connect(s, &QLocalSocket::readyRead, this, [this, s, buffer] {
        buffer->append(s->readAll());
        const int nl = buffer->indexOf('\n');
        if (nl < 0) return;
        bool ok = false;
        const qint64 len = buffer->left(nl).toLongLong(&ok);
        if (!ok || len < 0 || len > 16 * 1024 * 1024) {
          s->abort();
          return;
        }
        if (buffer->size() - nl - 1 < len) return;
        const QByteArray message = buffer->mid(nl + 1, len);
        s->write("ok");
        s->flush();
        emit messageReceived(message);
      });
    }
  });
  return true;
}
