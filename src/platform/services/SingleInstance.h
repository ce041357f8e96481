#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// One running instance per data folder. A second start of the program hands
// its message (an URL to open, a push payload) to the running one over a local
// socket and exits; the running one emits messageReceived().
//
// Who runs is decided by a lock file in the data folder: of two starts at
// once, one takes it and listens, the other hands over. The socket lives in a
// folder only the user can enter and whose path fits a socket address: the
// user's runtime folder ($XDG_RUNTIME_DIR), else the app's private data
// folder, else wenlo-<uid> in the temporary folder (/tmp) when it is the
// user's own. When none fits the
// app starts all the same, without the hand-over. Both ends check that the
// other end runs as the same user before they trust it or send to it.
//
// A message is its length in decimal digits, a newline and that many bytes;
// one message per connection. A connection that sends a longer length, more
// digits than a length can have, more than one message's bytes, or does not
// finish its message in time is dropped.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxMessageBytes = 1024 * 1024;
  static constexpr int kMaxLengthDigits = 8;
  static constexpr int kConnectionTimeoutMs = 10000;

  explicit SingleInstance(QObject* parent = nullptr);
  ~SingleInstance() override;

  // The socket's full path for the current data folder; empty when no
  // private folder has room for it.
  static QString serverName();
  // The owner-only folder that holds it (empty: none fits).
  static QString socketFolder();

  enum class Start {
    Listening,    // this is the running instance; a second start hands over to it
    NoHandOver,   // this is the running instance, but a second start cannot reach it (said in the log)
    AnotherRuns,  // another instance holds the data folder: hand over to it
  };
  Start start();

  enum class Sent {
    Sent,         // the running instance has it
    TooLarge,     // the message is larger than kMaxMessageBytes
    NoPlace,      // no private folder for the socket: the running instance takes no hand-over
    NoAnswer,     // nothing listens, or it did not take the message in time
    NotSameUser,  // what listens is not this user's
  };
  // Sends message to a running instance. A starting instance that holds the
  // lock but does not listen yet is waited for, up to timeoutMs.
  static Sent sendToRunning(const QByteArray& message, int timeoutMs = 2000);
  // What a second start says when its message could not be sent.
  static const char* describe(Sent result);

 signals:
  void messageReceived(const QByteArray& message);

 private:
  static bool peerIsSameUser(const QLocalSocket& socket);
  bool listen(const QString& name);
  void readFrom(QLocalSocket* socket, const std::shared_ptr<QByteArray>& buffer);

  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
};
