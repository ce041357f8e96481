#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>
#include <atomic>

class HttpGetOnce;
class QTcpServer;
class QTcpSocket;

// One streamed item, fetched from its server by the app and handed to the
// media backend from a loopback address that only this process knows.
//
// The backend's own HTTP source cannot be told how to treat a server that
// closes the connection early or stands still: it asks again by itself and
// then stops the whole pipeline with an error, and what had arrived is never
// heard. Here the app decides:
// - what arrived is kept for the item, so a reopening of the item, or the
//   backend asking again, costs the server nothing;
// - a transfer that breaks (an error, fewer bytes than announced, or
//   kStillMs without a byte) goes on from where it broke, at most kTries
//   requests in all; after that the relay has failed: failed() is emitted and
//   the backend's connection is held open after the last byte that came, so
//   what arrived plays out and the player's rule for a broken stream decides;
// - a reading that starts outside what arrived (a seek ahead of the transfer)
//   starts the transfer there.
//
// It works in the thread it lives in. The player's relays live in a thread
// of their own (inOwnThread()): a busy main thread (a screen being built as
// an item starts) does not hold up the backend's bytes. What the accessors
// tell, and tryAgain() and fetchAhead(), may be asked from any thread.
class StreamRelay : public QObject {
  Q_OBJECT
 public:
  explicit StreamRelay(const QUrl& source, QObject* parent = nullptr);
  ~StreamRelay() override;
  // A relay living in the relays' thread; deleteLater() ends it.
  static StreamRelay* inOwnThread(const QUrl& source);

  // Where the backend reads the item (a loopback address; invalid if no
  // loopback port could be had).
  QUrl address() const;
  QUrl source() const { return source_; }
  // Everything of the item arrived.
  bool holdsWholeItem() const { return complete_.load(); }
  // The transfer broke kTries times: nothing more comes unless tryAgain().
  bool hasFailed() const { return failed_.load(); }
  // Bytes of the item at hand.
  qint64 bytesHeld() const { return held_.load(); }
  // Requests made to the server so far.
  int requests() const { return requests_.load(); }
  // After a failure: the next reading fetches again, with fresh tries.
  void tryAgain();
  // Starts the transfer before the backend reads (it sets itself up
  // meanwhile), unless one is under way or what came is all there is.
  void fetchAhead();

  static constexpr int kTries = 3;          // requests per play-through: the first and two resumes
  static constexpr int kStillMs = 15000;    // a transfer without a byte this long is broken
  static constexpr qint64 kAheadBytes = 256 * 1024;  // a reading this far past what came starts a transfer there

 signals:
  // The transfer broke for good (see above); it is emitted once per
  // failure, after what came was kept.
  void failed();

 private:
  struct Reader {
    QTcpSocket* socket = nullptr;
    QByteArray request;     // what came of the request, until it is whole
    bool asked = false;     // the request was read whole
    bool answered = false;  // the answer's headers were written
    bool head = false;
    bool ranged = false;    // it asked for a range (answered 206)
    qint64 at = 0;   // the next byte of the item it is sent
    qint64 end = -1; // the last byte it asked for (-1: to the end)
  };
  void accept();
  void readRequest(Reader* reader);
  void serve(Reader* reader);
  void pump(Reader* reader);
  void answer(Reader* reader, int status, const QByteArray& headers = {});
  void drop(Reader* reader);
  void fetch(qint64 from);
  void fetchedHeaders();
  void fetchedBytes(QByteArray bytes);
  void fetchEnded(bool whole, const QString& error);
  void broke(const QString& why);
  qint64 end() const { return base_ + data_.size(); }  // just after the last byte at hand
  bool lengthKnown() const { return total_ >= 0; }

  void keep(const QByteArray& bytes);  // appends to what came

  QUrl source_;
  QByteArray token_;
  quint16 port_ = 0;
  QTcpServer* server_ = nullptr;
  HttpGetOnce* reply_ = nullptr;  // the transfer under way
  QList<Reader*> readers_;
  QByteArray data_;    // the item's bytes from base_ on
  qint64 base_ = 0;
  qint64 total_ = -1;  // the item's length, once the server told it
  qint64 skip_ = 0;    // bytes of the current answer before what it was asked for
  qint64 asked_ = 0;   // where the current request starts
  bool taking_ = false;  // the current answer is the item (not an error page)
  QByteArray type_ = "application/octet-stream";
  bool told_ = false;  // the server answered (the length and type are known)
  int refusal_ = 0;    // the server's error status, when it answered with nothing
  bool done_ = false;      // the transfer reached the item's end
  std::atomic<bool> complete_ = false;  // ... and holds it from its first byte
  std::atomic<bool> failed_ = false;
  std::atomic<qint64> held_ = 0;  // data_.size()
  int tries_ = 0;      // requests since the transfer last started
  std::atomic<int> requests_ = 0;
};
