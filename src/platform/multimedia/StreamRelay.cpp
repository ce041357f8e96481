/*
 * Fetches one item over HTTP into memory and hands it to local readers through a small HTTP server
 * on 127.0.0.1. A reader passes through accept(), readRequest(), serve(), answer() and pump(); a
 * transfer from the source through fetch(), fetchedHeaders(), fetchedBytes() and fetchEnded(),
 * with broke() when it falls short. The two sides meet in data_, which holds the item's bytes from
 * base_ up to end(), and in told_, set once the source has answered with the item: until then
 * readers wait. After a break the next transfer continues at end(), so answered readers keep their
 * connections.
 */
#include "platform/multimedia/StreamRelay.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QThread>
#include <QTcpServer>
#include <QTcpSocket>

#include "platform/Log.h"
#include "platform/net/HttpGetOnce.h"

namespace {
constexpr qint64 kChunk = 64 * 1024;
constexpr qint64 kWriteAheadBytes = 256 * 1024;  // queued for a reader at most
constexpr int kRequestLimit = 16 * 1024;          // a request's headers

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    case 502: return "Bad Gateway";
    default: return "Error";
  }
}

// "bytes=FIRST-" or "bytes=FIRST-LAST" of a request's Range header.
bool parseRange(const QByteArray& value, qint64* first, qint64* last) {
  const QByteArray v = value.trimmed();
  // Several ranges are refused, and so is "bytes=-500", whose first part is empty: readRequest()
  // then takes the request as one without a range. "bytes=200-" gives 200 and -1 (no end told),
  // "bytes=200-299" gives 200 and 299, the last byte included.
  if (!v.startsWith("bytes=") || v.contains(',')) return false;
  const QList<QByteArray> parts = v.mid(6).split('-');
  if (parts.size() != 2 || parts[0].isEmpty()) return false;
  bool ok = false;
  *first = parts[0].trimmed().toLongLong(&ok);
  if (!ok || *first < 0) return false;
  *last = -1;
  if (!parts[1].trimmed().isEmpty()) {
    *last = parts[1].trimmed().toLongLong(&ok);
    if (!ok || *last < *first) return false;
  }
  return true;
}

// The first byte and the item's length of a server's "Content-Range: bytes
// FIRST-LAST/LENGTH" (a length of "*": -1).
bool parseContentRange(const QByteArray& value, qint64* first, qint64* length) {
  const QByteArray v = value.trimmed();
  if (!v.startsWith("bytes ")) return false;
  const int dash = v.indexOf('-');
  const int slash = v.indexOf('/');
  if (dash < 0 || slash < dash) return false;
  bool ok = false;
  *first = v.mid(6, dash - 6).trimmed().toLongLong(&ok);
  if (!ok) return false;
  const QByteArray total = v.mid(slash + 1).trimmed();
  if (total == "*") {
    *length = -1;
    return true;
  }
  *length = total.toLongLong(&ok);
  return ok;
}
}  // namespace

StreamRelay::StreamRelay(const QUrl& source, QObject* parent) : QObject(parent), source_(source) {
  // The token is part of the address, and readRequest() answers 404 to a path without it: knowing
  // the port is not enough to read the item.
  const quint64 a = QRandomGenerator::system()->generate64();
  const quint64 b = QRandomGenerator::system()->generate64();
  token_ = QByteArray::number(a, 16) + QByteArray::number(b, 16);
  server_ = new QTcpServer(this);
  // Port 0 lets the system choose a free one. Without a port address() is empty, and the player
  // opens the item's own URL instead.
  if (!server_->listen(QHostAddress::LocalHost, 0)) {
    qCWarning(lcPlatform) << "no loopback port for a stream:" << server_->errorString();
    return;
  }
  port_ = server_->serverPort();
  connect(server_, &QTcpServer::newConnection, this, &StreamRelay::accept);
}

StreamRelay* StreamRelay::inOwnThread(const QUrl& source) {
  static QThread* thread = [] {
    auto* t = new QThread;
    t->setObjectName(QStringLiteral("stream relay"));
    t->start();
    // It ends with the application (the relays left then go with the process).
    qAddPostRoutine([] {
      thread->quit();
      thread->wait(2000);
    });
    return t;
  }();
  // Made here and moved with its listening server (Qt moves a socket's
  // notifiers along).
  auto* relay = new StreamRelay(source);
  // From here on the relay's slots, and the calls that tryAgain() and fetchAhead() post, run in
  // that one thread, so the transfer's state is used without a lock. The owner lets the relay go
  // with deleteLater(), not delete.
  relay->moveToThread(thread);
  return relay;
}

StreamRelay::~StreamRelay() {
  if (reply_) reply_->abort();
  for (Reader* reader : std::as_const(readers_)) {
    // Cut off first, or the socket's disconnected signal could call drop() for a reader already
    // deleted. The sockets themselves are children of the relay and go with it.
    reader->socket->disconnect(this);
    delete reader;
  }
}

QUrl StreamRelay::address() const {
  if (port_ == 0) return {};
  QString name = source_.fileName();
  if (name.isEmpty()) name = QStringLiteral("item");
  return QUrl(QStringLiteral("http://127.0.0.1:%1/%2/%3")
                  .arg(port_)
                  .arg(QString::fromLatin1(token_), QString::fromUtf8(QUrl::toPercentEncoding(name))));
}

void StreamRelay::tryAgain() {
  QMetaObject::invokeMethod(this, [this] {
    // Only a relay that gave up gets new tries; a transfer still under way keeps its count.
    // Readers whose connections stayed open are fed again as the new bytes come.
    if (!failed_) return;
    failed_ = false;
    tries_ = 0;
    if (!reply_) fetch(end());
  });
}

void StreamRelay::fetchAhead() {
  QMetaObject::invokeMethod(this, [this] {
    if (!reply_ && !done_ && !failed_) fetch(end());
  });
}

void StreamRelay::keep(const QByteArray& bytes) {
  data_ += bytes;
  held_ = data_.size();
}

// --- the backend's side ---------------------------------------------------------------

void StreamRelay::accept() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    auto* reader = new Reader;
    reader->socket = socket;
    socket->setParent(this);
    readers_ << reader;
    connect(socket, &QTcpSocket::readyRead, this, [this, reader] { readRequest(reader); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, reader] { pump(reader); });
    connect(socket, &QTcpSocket::disconnected, this, [this, reader] { drop(reader); });
  }
}

void StreamRelay::drop(Reader* reader) {
  // The list tells whether the reader still exists, so a second call does nothing. The socket is
  // deleted later because this may run inside one of its own signals; the reader is gone at once,
  // and the caller must not touch it afterwards.
  if (!readers_.removeOne(reader)) return;
  reader->socket->disconnect(this);
  reader->socket->abort();
  reader->socket->deleteLater();
  delete reader;
}

void StreamRelay::readRequest(Reader* reader) {
  if (reader->asked) {
    reader->socket->readAll();  // one request per connection
    return;
  }
  reader->request += reader->socket->readAll();
  const int headersEnd = reader->request.indexOf("\r\n\r\n");
  // The headers may come in pieces: they are gathered until the blank line, and a reader that
  // sends too much without one is dropped.
  if (headersEnd < 0) {
    if (reader->request.size() > kRequestLimit) drop(reader);
    return;
  }
  reader->asked = true;
  const QList<QByteArray> lines = reader->request.left(headersEnd).split('\n');
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  const QByteArray method = first.value(0);
  const QByteArray path = first.value(1);
  if (!path.startsWith('/' + token_ + '/') && path != '/' + token_) {
    answer(reader, 404);
    return;
  }
  if (method != "GET" && method != "HEAD") {
    answer(reader, 405);
    return;
  }
  reader->head = method == "HEAD";
  for (const QByteArray& line : lines.mid(1)) {
    const int colon = line.indexOf(':');
    if (colon < 0 || line.left(colon).trimmed().toLower() != "range") continue;
    qint64 from = 0, last = -1;
    if (parseRange(line.mid(colon + 1), &from, &last)) {
      reader->at = from;
      reader->end = last;
      reader->ranged = true;
    }
  }
  serve(reader);
}

// Answers a reader whose request was read, once the server told the item's
// length: where it reads outside what came, the transfer starts there.
void StreamRelay::serve(Reader* reader) {
  // The reader stays in the list, asked but not answered: fetchedHeaders() serves it again when
  // the item's length is told, and broke() answers it if the tries run out.
  if (!told_) {
    if (failed_) answer(reader, refusal_ ? refusal_ : 502);
    else if (!reply_) fetch(end());
    return;  // answered once the server answers
  }
  if (!lengthKnown()) {
    // A stream of no told length cannot be read from a place: it is sent
    // whole, as a server without ranges would.
    reader->at = 0;
    reader->end = -1;
    reader->ranged = false;
  } else if (reader->at >= total_) {
    answer(reader, 416, "Content-Range: bytes */" + QByteArray::number(total_) + "\r\n");
    return;
  }
  // A place up to kAheadBytes past end() is waited for, as the transfer will get there. One before
  // base_ or farther ahead makes the relay forget what it holds and start at that place, with a
  // fresh count of tries. A HEAD request needs no bytes and so moves nothing.
  if (!reader->head && !done_ && (reader->at < base_ || reader->at > end() + kAheadBytes)) {
    qCInfo(lcPlatform) << "the stream is read at" << reader->at << "outside of what came (" << base_ << "to" << end()
                       << "): fetched from there" << source_;
    base_ = reader->at;
    data_.clear();
    held_ = 0;
    complete_ = false;
    failed_ = false;
    tries_ = 0;
    fetch(base_);
    // Readers of the earlier bytes have nothing more to read.
    for (Reader* other : QList<Reader*>(readers_))
      if (other != reader && other->answered && other->at < base_) drop(other);
  } else if (!reply_ && !done_ && !failed_) {
    fetch(end());
  }
  QByteArray headers;
  if (lengthKnown()) {
    // Both ends count: with a length of 1000, "bytes=200-" gives a last byte of 999, a
    // Content-Length of 800 and "bytes 200-999/1000". An end past the item is cut to its last
    // byte.
    const qint64 last = reader->end >= 0 ? qMin(reader->end, total_ - 1) : total_ - 1;
    reader->end = last;
    headers += "Content-Length: " + QByteArray::number(last - reader->at + 1) + "\r\n";
    if (reader->ranged)
      headers += "Content-Range: bytes " + QByteArray::number(reader->at) + '-' + QByteArray::number(last) + '/' +
                 QByteArray::number(total_) + "\r\n";
  }
  answer(reader, reader->ranged ? 206 : 200, headers);
  pump(reader);
}

void StreamRelay::answer(Reader* reader, int status, const QByteArray& headers) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
  const bool fine = status == 200 || status == 206;
  if (fine) {
    head += "Content-Type: " + type_ + "\r\n";
    if (lengthKnown()) head += "Accept-Ranges: bytes\r\n";
  } else {
    head += "Content-Length: 0\r\n";
  }
  head += headers;
  head += "Connection: close\r\n\r\n";
  reader->socket->write(head);
  reader->answered = true;
  // disconnectFromHost() lets the socket write what is queued before it closes.
  if (!fine || reader->head) reader->socket->disconnectFromHost();
}

// Sends a reader what came for it, a little ahead of what it took; at its
// last byte the connection is closed. After a failure its connection stays
// open at the last byte that came.
void StreamRelay::pump(Reader* reader) {
  if (!reader->answered || reader->head || reader->socket->state() != QAbstractSocket::ConnectedState) return;
  // The limit keeps a slow reader from having the whole item copied into its socket; bytesWritten
  // calls this again as the queue drains.
  while (reader->socket->bytesToWrite() < kWriteAheadBytes) {
    if (reader->at < base_) {
      drop(reader);
      return;
    }
    qint64 until = end();
    if (reader->end >= 0) until = qMin(until, reader->end + 1);
    if (reader->at >= until) break;
    const qint64 n = qMin(kChunk, until - reader->at);
    reader->socket->write(data_.constData() + (reader->at - base_), n);
    reader->at += n;
  }
  // With an end of 299 the loop stops at 300, which is past it, so all was sent. Without a told
  // length the end is -1, and only done_ shows that no more will come.
  const bool sentAll = reader->end >= 0 ? reader->at > reader->end : done_ && reader->at >= end();
  if (sentAll) reader->socket->disconnectFromHost();
}

// --- the server's side -----------------------------------------------------------------

void StreamRelay::fetch(qint64 from) {
  if (reply_) {
    reply_->abort();
    reply_->deleteLater();
  }
  HttpGetOnce::Headers headers;
  if (from > 0) headers.append({"Range", "bytes=" + QByteArray::number(from) + '-'});
  // Kept to check the answer against: a 206 must start here, and a 200 has this many bytes too
  // many in front.
  asked_ = from;
  skip_ = 0;
  taking_ = false;
  ++tries_;
  ++requests_;
  done_ = false;
  reply_ = new HttpGetOnce(source_, headers, kStillMs, this);
  connect(reply_, &HttpGetOnce::answered, this, &StreamRelay::fetchedHeaders);
  connect(reply_, &HttpGetOnce::received, this, &StreamRelay::fetchedBytes);
  connect(reply_, &HttpGetOnce::finished, this, &StreamRelay::fetchEnded);
}

void StreamRelay::fetchedHeaders() {
  const int status = reply_->status();
  qint64 length = -1;
  if (status == 206) {
    qint64 first = 0;
    // Bytes from another place would be appended at end() as if they followed on, and the readers
    // would get a damaged item.
    if (!parseContentRange(reply_->header("Content-Range"), &first, &length) || first != asked_) {
      qCWarning(lcPlatform) << "the server sent another range than asked for:" << reply_->header("Content-Range")
                            << "for" << asked_ << source_;
      reply_->abort();
      reply_->deleteLater();
      reply_ = nullptr;
      broke(QStringLiteral("a wrong range"));
      return;
    }
  } else if (status == 200) {
    // The whole item again: what came before what was asked for is skipped.
    skip_ = asked_;
    length = reply_->contentLength();
  } else {
    return;  // an error: its page is not the item
  }
  taking_ = true;
  // Later transfers leave length and type as first told, since readers were already answered with
  // them.
  if (told_) return;
  told_ = true;
  total_ = length;
  const QByteArray type = reply_->header("Content-Type");
  if (!type.isEmpty()) type_ = type;
  for (Reader* reader : QList<Reader*>(readers_))
    if (reader->asked && !reader->answered) serve(reader);
}

void StreamRelay::fetchedBytes(QByteArray bytes) {
  if (!taking_) return;
  // If 1000 bytes are to be skipped and pieces of 600 come, the first is dropped whole, and the
  // second loses 400 and keeps 200.
  if (skip_ > 0) {
    const qint64 n = qMin<qint64>(skip_, bytes.size());
    bytes.remove(0, n);
    skip_ -= n;
  }
  if (bytes.isEmpty()) return;
  // Bytes beyond the told length are cut off, so end() does not pass total_.
  if (lengthKnown() && end() + bytes.size() > total_) bytes.truncate(total_ - end());
  keep(bytes);
  // A copy of the list is walked, because pump() can drop a reader and so change readers_.
  for (Reader* reader : QList<Reader*>(readers_)) pump(reader);
}

void StreamRelay::fetchEnded(bool whole, const QString& error) {
  const int status = reply_->status();
  const bool item = taking_;
  reply_->deleteLater();
  reply_ = nullptr;
  // A transfer that ended without an error may still be short: with 700 of 1000 bytes held it goes
  // to broke(), which asks for "bytes=700-".
  if (item && whole && (!lengthKnown() || end() >= total_)) {
    done_ = true;
    // After a jump to a later place the start of the item is not held, so it is not complete even
    // when its end came.
    complete_ = base_ == 0;
    for (Reader* reader : QList<Reader*>(readers_)) pump(reader);
    return;
  }
  if (!told_ && status >= 400) refusal_ = status;
  // The server refused the item: asking again gets the same answer.
  if (status >= 400 && status < 500) tries_ = kTries;
  QString why = error;
  if (!item && status != 0) why = QStringLiteral("the server answered %1").arg(status);
  else if (why.isEmpty()) why = QStringLiteral("it ended after %1 of %2 bytes").arg(end()).arg(total_);
  broke(why);
}

void StreamRelay::broke(const QString& why) {
  // fetch() does the counting, and arriving bytes do not reset it: the tries are for the item as a
  // whole, until a jump in serve() or tryAgain() starts them afresh.
  if (tries_ < kTries) {
    qCInfo(lcPlatform).noquote() << "the stream broke (" << why << "): asked again from byte" << end()
                                 << source_.toString();
    fetch(end());
    return;
  }
  failed_ = true;
  qCWarning(lcPlatform).noquote() << "the stream broke" << tries_ << "times (" << why << "); what came plays:"
                                  << data_.size() << "bytes" << source_.toString();
  for (Reader* reader : QList<Reader*>(readers_))
    if (reader->asked && !reader->answered) answer(reader, refusal_ ? refusal_ : 502);
  emit failed();
}
