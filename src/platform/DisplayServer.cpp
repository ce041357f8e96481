/*
 * Probes display sockets by connecting and closing again at once, without sending a byte. Both
 * public checks parse their display text, then hand over to a connect helper for local sockets or,
 * for X only, one for TCP. Where the text gives nothing to try, the X check answers true and the
 * Wayland check false.
 */
#include "platform/DisplayServer.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace {

// Whether something accepts a connection at a local socket: a file, or a name
// in the abstract namespace. A socket that cannot be made says nothing.
bool localListens(const QByteArray& path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address is zeroed, so skipping its first byte leaves the null that marks an abstract name.
  const qsizetype lead = abstract ? 1 : 0;
  if (path.isEmpty() || lead + path.size() >= qsizetype(sizeof(address.sun_path))) return false;
  std::memcpy(address.sun_path + lead, path.constData(), size_t(path.size()));
  // A file's path counts its closing null, an abstract name only its own bytes:
  // "/tmp/.X11-unix/X0" has 17, so either form adds 18.
  const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + lead + path.size() + (abstract ? 0 : 1));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;
  const bool accepted = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  ::close(fd);
  return accepted;
}

bool tcpListens(const QByteArray& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &found) != 0) return false;
  bool accepted = false;
  // A name such as localhost may resolve to IPv6 and IPv4 addresses; one refusal does not settle
  // it.
  for (addrinfo* a = found; a && !accepted; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    accepted = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
    ::close(fd);
  }
  ::freeaddrinfo(found);
  return accepted;
}

bool isThisMachine(const QByteArray& host) {
  return host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]";
}

}  // namespace

bool DisplayServer::xAnswers(const QByteArray& display) {
  // The last colon, as an IPv6 host has its own: "[::1]:0" gives "[::1]" and "0".
  const qsizetype colon = display.lastIndexOf(':');
  if (colon < 0) return true;
  const QByteArray host = display.left(colon);
  QByteArray number = display.mid(colon + 1);
  if (const qsizetype dot = number.indexOf('.'); dot >= 0) number.truncate(dot);
  bool ok = false;
  const int n = number.toInt(&ok);
  // 6000 + 59535 is 65535, the highest TCP port.
  if (!ok || n < 0 || n > 59535) return true;
  if (host.isEmpty() || host == "unix") {
    const QByteArray socket = "/tmp/.X11-unix/X" + QByteArray::number(n);
    return localListens(socket, true) || localListens(socket, false);
  }
  if (isThisMachine(host)) return tcpListens(host == "[::1]" ? QByteArray("::1") : host, 6000 + n);
  return true;
}

bool DisplayServer::waylandAnswers(const QByteArray& display) {
  if (display.isEmpty()) return false;
  if (display.startsWith('/')) return localListens(display, false);
  const QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
  if (folder.isEmpty()) return false;
  return localListens(folder + '/' + display, false);
}
