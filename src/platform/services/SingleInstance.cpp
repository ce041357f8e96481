#include "platform/services/SingleInstance.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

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

// The socket's address; none when the path does not fit in one.
std::optional<sockaddr_un> addressOf(const QString& name) {
  const QByteArray path = QFile::encodeName(name);
  sockaddr_un address{};
  if (path.isEmpty() || path.size() >= int(sizeof address.sun_path)) {
    qCWarning(lcPlatform) << "instance socket: path too long for a unix socket:" << name;
    return std::nullopt;
  }
  address.sun_family = AF_UNIX;
  memcpy(address.sun_path, path.constData(), size_t(path.size()));
  return address;
}

int connectTo(int fd, const sockaddr_un& address) {
  return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

// Closes the descriptor it holds when it goes.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Waits until fd is ready for events (or has an error or hang-up for the next
// call to report); answers false when the deadline passes first.
bool waitFor(int fd, short events, QDeadlineTimer deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int result = ::poll(&p, 1, deadline.remainingTime() < 0 ? -1 : int(deadline.remainingTime()));
    if (result > 0) return true;
    if (result == 0) return false;
    if (errno != EINTR) return false;
  }
}
}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

// Connections still open are children: they close with the instance.
SingleInstance::~SingleInstance() { stopListening(); }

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

bool SingleInstance::peerIsSameUser(int fd) {
  const std::optional<uid_t> uid = g_peerUid ? g_peerUid(fd) : kernelPeerUid(fd);
  if (uid && *uid == ::getuid()) return true;
  qCWarning(lcPlatform) << "instance socket: the other end is not this user's";
  return false;
}

bool SingleInstance::sendToRunning(const QByteArray& message, int timeoutMs) {
  const QString name = serverName();
  if (name.isEmpty() || message.size() > kMaxMessageBytes) return false;
  const std::optional<sockaddr_un> address = addressOf(name);
  if (!address) return false;
  const Descriptor socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
  if (socket.fd < 0) return false;

  // A unix socket connects at once, or is refused at once; a listener whose
  // queue is full is asked again until the time is up.
  QDeadlineTimer deadline(timeoutMs);
  while (connectTo(socket.fd, *address) != 0) {
    if (errno == EINPROGRESS) {
      int error = 0;
      socklen_t len = sizeof error;
      if (!waitFor(socket.fd, POLLOUT, deadline) ||
          ::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0)
        return false;
      break;
    }
    if ((errno != EAGAIN && errno != EINTR) || deadline.hasExpired()) return false;
    ::poll(nullptr, 0, deadline.isForever() ? 10 : int(qMin<qint64>(10, deadline.remainingTime())));
  }
  // A log-in code or a payload goes to the same user's app only.
  if (!peerIsSameUser(socket.fd)) return false;

  const QByteArray frame = QByteArray::number(message.size()) + "\n" + message;
  deadline.setRemainingTime(timeoutMs);
  for (qsizetype written = 0; written < frame.size();) {
    // MSG_NOSIGNAL: an instance that went away is an EPIPE, not a SIGPIPE.
    const ssize_t n = ::send(socket.fd, frame.constData() + written, size_t(frame.size() - written), MSG_NOSIGNAL);
    if (n > 0) {
      written += n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitFor(socket.fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  // Wait for the running instance's acknowledgement so that the message is
  // not lost when this process exits at once.
  if (waitFor(socket.fd, POLLIN, QDeadlineTimer(timeoutMs))) {
    char answer[16];
    while (::recv(socket.fd, answer, sizeof answer, 0) < 0 && errno == EINTR) {
    }
  }
  return true;
}

namespace {
// Whether a running instance answers at the socket. A connect is refused at
// once where there is none (no socket file, or a stale one of a crashed
// run); a listener too busy to take the connection now still listens.
bool runningInstanceAnswers(const sockaddr_un& address) {
  const Descriptor probe{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
  if (probe.fd < 0) return false;
  return connectTo(probe.fd, address) == 0 || errno == EAGAIN;
}

// A socket file of this user's alone: a socket, not a link, owned by the
// user, closed to group and others.
bool isOwnerOnlySocket(const QByteArray& path, struct stat& st) {
  return ::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 077) == 0;
}
}  // namespace

bool SingleInstance::listen() {
  if (listenFd_ >= 0) return true;
  const QString name = serverName();
  if (name.isEmpty()) return false;
  const std::optional<sockaddr_un> address = addressOf(name);
  if (!address) return false;
  // A running instance answers; a stale socket file of a crashed one doesn't.
  if (runningInstanceAnswers(*address)) return false;
  const QByteArray path = QFile::encodeName(name);
  ::unlink(path.constData());

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    qCWarning(lcPlatform) << "cannot listen for other instances:" << strerror(errno);
    return false;
  }
  // The socket file is the user's alone from the start (the umask), and
  // still when another thread changed the umask meanwhile (the chmod).
  const mode_t oldMask = ::umask(077);
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
  const int bindError = errno;
  ::umask(oldMask);
  struct stat st {};
  const char* failed = nullptr;
  if (bound != 0) failed = strerror(bindError);
  else if (::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0 || !isOwnerOnlySocket(path, st))
    failed = "the socket file is not the user's alone";
  else if (::listen(fd, SOMAXCONN) != 0)
    failed = strerror(errno);
  if (failed) {
    qCWarning(lcPlatform) << "cannot listen for other instances:" << failed;
    ::close(fd);
    if (bound == 0) ::unlink(path.constData());
    return false;
  }
  listenFd_ = fd;
  path_ = path;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  listener_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(listener_, &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
  return true;
}

void SingleInstance::acceptConnections() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      // Out of descriptors, say: the connection waits in the queue, and the
      // listener rests a moment rather than wake again at once.
      qCWarning(lcPlatform) << "instance socket: cannot accept:" << strerror(errno);
      listener_->setEnabled(false);
      QTimer::singleShot(1000, listener_, [n = listener_] { n->setEnabled(true); });
      return;
    }
    if (!peerIsSameUser(fd)) {
      ::close(fd);
      continue;
    }
    takeConnection(fd);
  }
}

void SingleInstance::stopListening() {
  if (listenFd_ < 0) return;
  delete listener_;
  listener_ = nullptr;
  ::close(listenFd_);
  listenFd_ = -1;
  // The file goes with the listener, unless another instance has put its
  // own in its place meanwhile.
  struct stat st {};
  if (::lstat(path_.constData(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_)
    ::unlink(path_.constData());
}
