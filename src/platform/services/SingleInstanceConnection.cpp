// The running instance's side of one connection: reads the one message a
// second start sends, answers it and hands it on.
#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <functional>

#include "platform/Log.h"
#include "platform/services/SingleInstance.h"

namespace {
// One accepted connection, a child of the instance. It holds what has come of
// its message so far, never more than one message can take; it goes when the
// other end closes, on an error, or when it is dropped.
class Connection : public QObject {
 public:
  using Deliver = std::function<void(const QByteArray&)>;

  Connection(int fd, QObject* parent, Deliver deliver)
      : QObject(parent), fd_(fd), notifier_(fd, QSocketNotifier::Read, this), deliver_(std::move(deliver)) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, this, [this] { readAvailable(); });
    // A connection that does not finish its message in time is dropped.
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { drop("message not finished in time"); });
    timer_.start(SingleInstance::kConnectionTimeoutMs);
  }
  ~Connection() override { shut(); }

 private:
  static constexpr qsizetype kMaxFrame = SingleInstance::kMaxLengthDigits + 1 + SingleInstance::kMaxMessageBytes;

  // One read a wake-up: a sender without end does not keep the event loop here.
  void readAvailable() {
    char chunk[64 * 1024];
    // Never more than one message can take: its length line and its bytes,
    // and one byte beyond to tell that there is more.
    const qsizetype want = done_ ? qsizetype(sizeof chunk) : qMin<qsizetype>(sizeof chunk, kMaxFrame - buffer_.size() + 1);
    const ssize_t n = ::read(fd_, chunk, size_t(want));
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) return close();  // the other end closed, or an error
    if (done_) return;           // one message per connection: the rest is let go
    buffer_.append(chunk, n);
    takeMessage();
  }

  void takeMessage() {
    const qsizetype nl = buffer_.indexOf('\n');
    if (nl < 0) {
      if (buffer_.size() > SingleInstance::kMaxLengthDigits) drop("no length line");
      return;
    }
    if (nl == 0 || nl > SingleInstance::kMaxLengthDigits) return drop("bad length line");
    bool ok = false;
    const qint64 len = buffer_.left(nl).toLongLong(&ok);
    if (!ok || len < 0 || len > SingleInstance::kMaxMessageBytes) return drop("bad length");
    if (buffer_.size() - nl - 1 > len) return drop("more than one message");
    if (buffer_.size() - nl - 1 < len) return;
    const QByteArray message = buffer_.mid(nl + 1, len);
    buffer_.clear();
    buffer_.squeeze();
    done_ = true;
    timer_.stop();
    // The answer fits any socket's buffer; a sender that has gone misses it.
    while (::send(fd_, "ok", 2, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
    // Last: what the message sets off may end the instance and this with it.
    deliver_(message);
  }

  void drop(const char* why) {
    qCWarning(lcPlatform) << "instance socket: dropped a connection:" << why;
    close();
  }

  // Closes the socket at once; the object goes once the event loop is back.
  void close() {
    shut();
    deleteLater();
  }

  void shut() {
    if (fd_ < 0) return;
    notifier_.setEnabled(false);
    timer_.stop();
    ::close(fd_);
    fd_ = -1;
  }

  int fd_;
  QSocketNotifier notifier_;
  QTimer timer_{this};
  QByteArray buffer_;
  bool done_ = false;
  Deliver deliver_;
};
}  // namespace

void SingleInstance::takeConnection(int fd) {
  new Connection(fd, this, [this](const QByteArray& message) { emit messageReceived(message); });
}
