#include "platform/services/SingleInstance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>
#include <optional>

#include "platform/Log.h"
#include "platform/Paths.h"

namespace {
std::optional<uid_t> peerUid(qintptr fd) {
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

// The socket's file name in its folder: one per data folder.
QString socketFileName() {
  const QByteArray h = QCryptographicHash::hash(Paths::dataFolder().toUtf8(), QCryptographicHash::Sha1).toHex();
  return QStringLiteral("wenlo-") + QString::fromLatin1(h.left(16));
}

// Whether a socket in folder has a path that a unix address holds (with its
// terminating zero).
bool fitsASocketAddress(const QString& folder) {
  const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + socketFileName());
  return path.size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

// The lock that says which process runs this data folder.
QString lockPath() { return Paths::dataFolder() + QStringLiteral("/instance.lock"); }
}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();  // removes the socket file
}

QString SingleInstance::socketFolder() {
  QStringList candidates;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (isOwnerOnlyFolder(runtime)) candidates << QDir::cleanPath(runtime);
  else if (!runtime.isEmpty()) qCInfo(lcPlatform) << "runtime folder" << runtime << "is not the user's own: not used";
  candidates << Paths::dataFolder();  // made owner-only by Paths
  for (const QString& folder : candidates)
    if (isOwnerOnlyFolder(folder) && fitsASocketAddress(folder)) return folder;
  // Long paths: a private folder of the user's in the temporary folder,
  // taken only when it is the user's own (another user may have made it first).
  const QString tmp = QDir::tempPath() + QStringLiteral("/wenlo-%1").arg(::getuid());
  ::mkdir(QFile::encodeName(tmp).constData(), 0700);
  if (isOwnerOnlyFolder(tmp) && fitsASocketAddress(tmp)) return tmp;
  return {};
}

QString SingleInstance::serverName() {
  const QString folder = socketFolder();
  return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + socketFileName();
}

bool SingleInstance::peerIsSameUser(const QLocalSocket& socket) {
  const std::optional<uid_t> uid = peerUid(socket.socketDescriptor());
  if (uid && *uid == ::getuid()) return true;
  qCWarning(lcPlatform) << "instance socket: the other end is not this user's";
  return false;
}

SingleInstance::Start SingleInstance::start() {
  if (lock_) return server_ ? Start::Listening : Start::NoHandOver;
  auto lock = std::make_unique<QLockFile>(lockPath());
  // Only a lock whose process has ended is stale, however old it is.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) {
    if (lock->error() == QLockFile::LockFailedError) return Start::AnotherRuns;
    // A data folder where no lock can be made: this start runs, alone or not.
    qCWarning(lcPlatform) << "no instance lock in" << Paths::dataFolder() << "(error" << int(lock->error())
                          << "): other starts are not handed over to this one";
    return Start::NoHandOver;
  }
  lock_ = std::move(lock);
  const QString name = serverName();
  if (name.isEmpty()) {
    qCWarning(lcPlatform) << "no private folder with room for the instance socket: other starts are not handed over"
                             " to this one";
    return Start::NoHandOver;
  }
  return listen(name) ? Start::Listening : Start::NoHandOver;
}

bool SingleInstance::listen(const QString& name) {
  // The lock is ours: a socket file there is what a crashed run left.
  QLocalServer::removeServer(name);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name)) {
    qCWarning(lcPlatform) << "cannot listen for other instances:" << server_->errorString()
                          << "- other starts are not handed over to this one";
    delete server_;
    server_ = nullptr;
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* s = server_->nextPendingConnection()) {
      connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      if (!peerIsSameUser(*s)) {
        s->abort();
        s->deleteLater();
        continue;
      }
      // Whatever the other end sends, no more than one message is buffered,
      // and a connection that does not finish it in time is dropped.
      s->setReadBufferSize(kMaxLengthDigits + 1 + kMaxMessageBytes + 1);
      QTimer::singleShot(kConnectionTimeoutMs, s, [s] {
        if (!s->property("wenloDone").toBool()) {
          qCWarning(lcPlatform) << "instance socket: dropped a connection: message not finished in time";
          s->abort();
        }
      });
      auto buffer = std::make_shared<QByteArray>();
      connect(s, &QLocalSocket::readyRead, this, [this, s, buffer] { readFrom(s, buffer); });
    }
  });
  return true;
}

void SingleInstance::readFrom(QLocalSocket* s, const std::shared_ptr<QByteArray>& buffer) {
  if (s->property("wenloDone").toBool()) {
    s->readAll();  // one message per connection: the rest is let go
    return;
  }
  auto drop = [s](const char* why) {
    qCWarning(lcPlatform) << "instance socket: dropped a connection:" << why;
    s->setProperty("wenloDone", true);
    s->abort();
  };
  // Never more than one message can take: its length line and its bytes,
  // and one byte beyond to tell that there is more.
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
  buffer->squeeze();
  s->setProperty("wenloDone", true);
  s->write("ok");
  s->flush();
  // Last: what the message sets off may end the instance.
  emit messageReceived(message);
}

SingleInstance::Sent SingleInstance::sendToRunning(const QByteArray& message, int timeoutMs) {
  if (message.size() > kMaxMessageBytes) return Sent::TooLarge;
  const QString name = serverName();
  if (name.isEmpty()) return Sent::NoPlace;
  const QDeadlineTimer deadline(timeoutMs);
  QLocalSocket socket;
  // An instance that has just taken the lock may not listen yet: ask again
  // until the time is up.
  for (;;) {
    socket.connectToServer(name);
    if (socket.waitForConnected(int(qMax<qint64>(deadline.remainingTime(), 0)))) break;
    socket.abort();
    if (deadline.hasExpired()) return Sent::NoAnswer;
    QThread::msleep(20);
  }
  // A log-in code or a payload goes to the same user's app only.
  if (!peerIsSameUser(socket)) {
    socket.abort();
    return Sent::NotSameUser;
  }
  socket.write(QByteArray::number(message.size()) + "\n" + message);
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(timeoutMs)) return Sent::NoAnswer;
  }
  // Wait for the running instance's answer so that the message is not lost
  // when this process exits at once; an instance that read it all and went
  // has it.
  if (!socket.waitForReadyRead(timeoutMs) && socket.state() == QLocalSocket::ConnectedState)
    qCInfo(lcPlatform) << "instance socket: the running instance did not answer in time";
  socket.disconnectFromServer();
  return Sent::Sent;
}

const char* SingleInstance::describe(Sent result) {
  switch (result) {
    case Sent::Sent: return "handed over to the running instance";
    case Sent::TooLarge: return "another instance runs, and the message for it is too large to hand over";
    case Sent::NoPlace:
      return "another instance runs, and there is no private folder with room for its socket to hand over to it";
    case Sent::NoAnswer: return "another instance runs but does not answer";
    case Sent::NotSameUser: return "what listens at the instance socket is not this user's: nothing handed over";
  }
  return "";
}
