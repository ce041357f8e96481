#include "platform/services/SingleInstance.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <memory>

#include "platform/Log.h"
#include "platform/Paths.h"

namespace {
SingleInstance::PeerUid g_peerUid;

std::optional<uid_t> kernelPeerUid(qintptr fd) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (fd < 0 || ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
    return std::nullopt;
  return cred.uid;
}

// A folder of this user's alone: a real folder (no link), owned by the user,
// closed to group and others.
bool isOwnerOnlyFolder(const QString& path) {
  struct stat st {};
  if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// Unix socket addresses hold at most 107 bytes.
constexpr int kMaxSocketPath = 100;
}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

void SingleInstance::setPeerUidForTesting(PeerUid peerUid) { g_peerUid = std::move(peerUid); }

QString SingleInstance::socketFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (isOwnerOnlyFolder(runtime)) return QDir::cleanPath(runtime);
  if (!runtime.isEmpty()) qCWarning(lcPlatform) << "runtime folder" << runtime << "is not the user's own: not used";
  const QString data = Paths::dataFolder();  // made owner-only by Paths
  if (isOwnerOnlyFolder(data) && data.size() + 24 <= kMaxSocketPath) return data;
  // A very long data folder path: a private folder of the user's in /tmp,
  // taken only when it is the user's own.
  const QString tmp = QStringLiteral("/tmp/wenlo-%1").arg(::getuid());
  ::mkdir(QFile::encodeName(tmp).constData(), 0700);
  if (isOwnerOnlyFolder(tmp)) return tmp;
  qCWarning(lcPlatform) << "no private folder for the instance socket";
  return {};
}

QString SingleInstance::serverName() {
  const QString folder = socketFolder();
  if (folder.isEmpty()) return {};
  const QByteArray h = QCryptographicHash::hash(Paths::dataFolder().toUtf8(), QCryptographicHash::Sha1).toHex();
  return folder + QStringLiteral("/wenlo-") + QString::fromLatin1(h.left(16));
}

bool SingleInstance::peerIsSameUser(const QLocalSocket& socket) {
  const qintptr fd = socket.socketDescriptor();
  const std::optional<uid_t> uid = g_peerUid ? g_peerUid(fd) : kernelPeerUid(fd);
  if (uid && *uid == ::getuid()) return true;
  qCWarning(lcPlatform) << "instance socket: the other end is not this user's";
  return false;
}

bool SingleInstance::sendToRunning(const QByteArray& message, int timeoutMs) {
  const QString name = serverName();
  if (name.isEmpty() || message.size() > kMaxMessageBytes) return false;
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(timeoutMs)) return false;
  // A log-in code or a payload goes to the same user's app only.
  if (!peerIsSameUser(socket)) {
    socket.abort();
    return false;
  }
  QByteArray frame = QByteArray::number(message.size()) + "\n" + message;
  socket.write(frame);
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  // Wait for the running instance's acknowledgement so that the message is
  // not lost when this process exits at once.
  socket.waitForReadyRead(timeoutMs);
  socket.disconnectFromServer();
  return true;
}

namespace {
// Whether a running instance answers at the socket. A plain connect is
// refused at once where there is none (no socket file, or a stale one of a
// crashed run); only a server too busy to take the connection now, or a
// path too long for a plain address, is given the Qt socket's wait.
bool runningInstanceAnswers(const QString& name) {
  const QByteArray path = QFile::encodeName(name);
  sockaddr_un address{};
  const int fd = path.size() < int(sizeof address.sun_path) ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0) : -1;
  if (fd >= 0) {
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = errno;
    ::close(fd);
    if (result == 0) return true;
    if (error == ENOENT || error == ECONNREFUSED) return false;
  }
  QLocalSocket probe;
  probe.connectToServer(name);
  if (!probe.waitForConnected(300)) return false;
  probe.disconnectFromServer();
  return true;
}
}  // namespace

bool SingleInstance::listen() {
  if (server_) return true;
  const QString name = serverName();
  if (name.isEmpty()) return false;
  // A running instance answers; a stale socket file of a crashed one doesn't.
  if (runningInstanceAnswers(name)) return false;
  QLocalServer::removeServer(name);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name)) {
    qCWarning(lcPlatform) << "cannot listen for other instances:" << server_->errorString();
    delete server_;
    server_ = nullptr;
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* s = server_->nextPendingConnection()) {
      connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      if (!peerIsSameUser(*s)) {
        s->abort();
        continue;
      }
      // Whatever the other end sends, no more than one message is buffered,
      // and a connection that does not finish it in time is dropped.
      s->setReadBufferSize(kMaxLengthDigits + 1 + kMaxMessageBytes + 1);
      QTimer::singleShot(kConnectionTimeoutMs, s, [s] {
        if (!s->property("wenloDone").toBool()) s->abort();
      });
      auto buffer = std::make_shared<QByteArray>();
      connect(s, &QLocalSocket::readyRead, this, [this, s, buffer] { readFrom(s, buffer); });
    }
  });
  return true;
}

void SingleInstance::readFrom(QLocalSocket* s, const std::shared_ptr<QByteArray>& buffer) {
  if (s->property("wenloDone").toBool()) {
    s->readAll();  // one message per connection
    return;
  }
  auto drop = [s](const char* why) {
    qCWarning(lcPlatform) << "instance socket: dropped a connection:" << why;
    s->setProperty("wenloDone", true);
    s->abort();
  };
  // Never more than one message can take: its length line and its bytes.
  const qint64 room = kMaxLengthDigits + 1 + kMaxMessageBytes - buffer->size();
  buffer->append(s->read(qMax<qint64>(room, 0) + 1));
  const qsizetype nl = buffer->indexOf('\n');
  if (nl < 0) {
    if (buffer->size() > kMaxLengthDigits) drop("no length line");
    return;
  }
  if (nl == 0 || nl > kMaxLengthDigits) return drop("bad length line");
  bool ok = false;
  const qint64 len = buffer->left(nl).toLongLong(&ok);
  if (!ok || len < 0 || len > kMaxMessageBytes) return drop("bad length");
  if (buffer->size() - nl - 1 > len) return drop("more than one message");
  if (buffer->size() - nl - 1 < len) return;
  const QByteArray message = buffer->mid(nl + 1, len);
  buffer->clear();
  s->setProperty("wenloDone", true);
  s->write("ok");
  s->flush();
  emit messageReceived(message);
}
