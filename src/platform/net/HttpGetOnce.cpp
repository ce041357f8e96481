/*
 * Fetches one http or https address by speaking HTTP/1.1 directly over a Qt socket, following
 * redirects on new connections. Construction starts the connection; once it stands, the request is
 * written, and arriving bytes gather in buffer_, from which first the headers and then the body
 * are taken. Receivers hear answered() once the final headers are read, received() for pieces of
 * the body and finished() at the end. A receiver may call abort() inside the first two, so ended_
 * is checked again after each.
 */
#include "platform/net/HttpGetOnce.h"

#include <QSslSocket>
#include <QTimer>

namespace {
constexpr int kHeadersLimit = 64 * 1024;

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
}  // namespace

HttpGetOnce::HttpGetOnce(const QUrl& url, const Headers& headers, int stillMs, QObject* parent)
    : QObject(parent), url_(url), headers_(headers), stillMs_(stillMs) {
  still_ = new QTimer(this);
  still_->setSingleShot(true);
  connect(still_, &QTimer::timeout, this,
          [this] { end(false, QStringLiteral("nothing came for %1 s").arg(stillMs_ / 1000.0)); });
  start();
}

HttpGetOnce::~HttpGetOnce() { abort(); }

// Setting ended_ first makes any later end() return at once, so a caller's abort() is never
// followed by finished(). The socket is disconnected before it is aborted so that its disconnected
// signal doesn't reach closed(), and deleted later because this can run inside one of its own
// signals.
void HttpGetOnce::abort() {
  ended_ = true;
  still_->stop();
  if (socket_) {
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
    socket_ = nullptr;
  }
}

QByteArray HttpGetOnce::header(const QByteArray& name) const {
  for (const auto& [key, value] : answerHeaders_)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return {};
}

void HttpGetOnce::start() {
  const bool secure = url_.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
  if (!secure && url_.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0) {
    // Told from the event loop: the caller connects to it first.
    QTimer::singleShot(0, this, [this] { end(false, QStringLiteral("not an http address: %1").arg(url_.toString())); });
    return;
  }
  // Each followed redirect comes through here again, so whatever belongs to a single answer is
  // reset, while redirects_ keeps counting across the hops.
  buffer_.clear();
  answerHeaders_.clear();
  status_ = 0;
  inBody_ = chunked_ = chunkEnds_ = lastChunk_ = false;
  length_ = left_ = -1;
  if (secure) {
    auto* socket = new QSslSocket(this);
    socket_ = socket;
    connect(socket, &QSslSocket::encrypted, this, &HttpGetOnce::sendRequest);
    socket->connectToHostEncrypted(url_.host(), quint16(url_.port(443)));
  } else {
    socket_ = new QTcpSocket(this);
    connect(socket_, &QTcpSocket::connected, this, &HttpGetOnce::sendRequest);
    socket_->connectToHost(url_.host(), quint16(url_.port(80)));
  }
  connect(socket_, &QTcpSocket::readyRead, this, &HttpGetOnce::readAnswer);
  connect(socket_, &QTcpSocket::disconnected, this, &HttpGetOnce::closed);
  connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::RemoteHostClosedError) return;  // told by disconnected()
    end(false, socket_->errorString());
  });
  // Started before the connection stands, so connecting and the TLS handshake count as silence
  // too. Each arrival starts it anew: it limits the quiet time, not the whole transfer.
  still_->start(stillMs_);
}

void HttpGetOnce::sendRequest() {
  QByteArray host = url_.host(QUrl::FullyEncoded).toLatin1();
  if (url_.port() > 0) host += ':' + QByteArray::number(url_.port());
  QByteArray request = "GET " + url_.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment) +
                       " HTTP/1.1\r\nHost: " + host + "\r\nAccept: */*\r\nConnection: close\r\n";
  // Without a path two spaces meet after GET; the slash goes between them, giving "GET /
  // HTTP/1.1".
  if (request.startsWith("GET  ")) request.insert(4, '/');  // an address without a path
  for (const auto& [name, value] : headers_) request += name + ": " + value + "\r\n";
  request += "\r\n";
  socket_->write(request);
}

void HttpGetOnce::readAnswer() {
  if (!socket_) return;
  buffer_ += socket_->readAll();
  still_->start(stillMs_);
  if (!inBody_ && !readHeaders()) return;
  readBody();
}

// True only when the body may be read now. False means that the headers are still incomplete, that
// the exchange has ended, or that a redirect has opened another connection. Body bytes that came
// along with the headers stay in buffer_.
bool HttpGetOnce::readHeaders() {
  const int headersEnd = buffer_.indexOf("\r\n\r\n");
  if (headersEnd < 0) {
    if (buffer_.size() > kHeadersLimit) end(false, QStringLiteral("an answer's headers without an end"));
    return false;
  }
  const QList<QByteArray> lines = buffer_.left(headersEnd).split('\n');
  buffer_.remove(0, headersEnd + 4);
  const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
  bool ok = false;
  status_ = statusLine.value(1).toInt(&ok);
  if (!statusLine.value(0).startsWith("HTTP/1.") || !ok) {
    end(false, QStringLiteral("not an HTTP answer"));
    return false;
  }
  for (const QByteArray& line : lines.mid(1)) {
    const int colon = line.indexOf(':');
    if (colon > 0) answerHeaders_.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
  }
  // A redirect status without a Location is handed on as an ordinary answer.
  if (isRedirect(status_) && !header("Location").isEmpty()) {
    const QUrl next = url_.resolved(QUrl::fromEncoded(header("Location")));
    const bool downgrade = url_.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https");
    if (redirects_ >= kRedirects || downgrade) {
      end(false, QStringLiteral("a redirect not followed: %1").arg(next.toString()));
      return false;
    }
    ++redirects_;
    url_ = next;
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
    socket_ = nullptr;
    start();
    return false;
  }
  chunked_ = header("Transfer-Encoding").toLower().contains("chunked");
  if (!chunked_) {
    const QByteArray told = header("Content-Length");
    length_ = told.isEmpty() ? -1 : told.toLongLong(&ok);
    // An unreadable or negative length counts as none told: the body then runs until the server
    // closes.
    if (!told.isEmpty() && (!ok || length_ < 0)) length_ = -1;
    // These statuses carry no body whatever length is told, so readBody() finishes at once instead
    // of waiting for bytes.
    if (status_ == 204 || status_ == 304) length_ = 0;
    left_ = length_;
  }
  inBody_ = true;
  emit answered();
  return !ended_;
}

// For chunks, left_ is what remains of the current one and chunkEnds_ says its closing line break
// is still due. With "5\r\nhello\r\n0\r\n\r\n", left_ becomes 5, "hello" is taken, two bytes are
// dropped, and the size 0 sets lastChunk_. Each step may stop for lack of bytes and go on at the
// next call.
void HttpGetOnce::readBody() {
  QByteArray out;
  if (!chunked_) {
    if (left_ < 0) {
      out.swap(buffer_);
    } else {
      const qint64 n = qMin<qint64>(left_, buffer_.size());
      out = buffer_.left(n);
      buffer_.clear();
      left_ -= n;
    }
  } else {
    while (!lastChunk_) {
      if (left_ > 0) {
        const qint64 n = qMin<qint64>(left_, buffer_.size());
        if (n == 0) break;
        out += buffer_.left(n);
        buffer_.remove(0, n);
        left_ -= n;
        if (left_ == 0) chunkEnds_ = true;
        continue;
      }
      if (chunkEnds_) {
        if (buffer_.size() < 2) break;
        buffer_.remove(0, 2);
        chunkEnds_ = false;
        continue;
      }
      const int lineEnd = buffer_.indexOf("\r\n");
      if (lineEnd < 0) {
        if (buffer_.size() > kHeadersLimit) {
          end(false, QStringLiteral("a chunk without a size"));
          return;
        }
        break;
      }
      bool ok = false;
      // The size is hexadecimal and may be followed by extensions after a semicolon: "1a;x=1"
      // gives 26.
      const qint64 size = buffer_.left(lineEnd).split(';').value(0).trimmed().toLongLong(&ok, 16);
      buffer_.remove(0, lineEnd + 2);
      if (!ok || size < 0) {
        end(false, QStringLiteral("a chunk of no readable size"));
        return;
      }
      if (size == 0) lastChunk_ = true;
      left_ = size;
    }
  }
  if (!out.isEmpty()) {
    emit received(out);
    if (ended_) return;
  }
  if ((!chunked_ && left_ == 0) || lastChunk_) end(true, {});
}

void HttpGetOnce::closed() {
  if (ended_ || !socket_) return;
  buffer_ += socket_->readAll();
  // Kept to notice a redirect: readHeaders() then puts a new socket in place. The old one is only
  // deleted later, so the new one can't have the same address.
  const QTcpSocket* socket = socket_;
  if (!inBody_ && !readHeaders()) {
    // (Unless a redirect was followed on a new connection.)
    if (!ended_ && socket_ == socket) end(false, QStringLiteral("the server closed the connection before answering"));
    return;
  }
  // Bytes that arrived just before the close may still complete the body, so they are read before
  // the close is judged.
  readBody();
  if (ended_) return;
  // Without a told length or chunks, the close is the body's end.
  if (!chunked_ && left_ < 0) end(true, {});
  else end(false, QStringLiteral("the server closed the connection early"));
}

void HttpGetOnce::end(bool whole, const QString& error) {
  if (ended_) return;
  // Everything is stopped before the report goes out, so finished() is emitted at most once and no
  // socket signal follows it.
  abort();
  emit finished(whole, error);
}
