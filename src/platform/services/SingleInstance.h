#pragma once
#include <sys/types.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QSocketNotifier;

// One running instance per data folder. A second start of the program hands
// its message (an URL to open, a push payload) to the running one over a local
// socket and exits; the running one emits messageReceived().
//
// The socket lives in a folder only the user can enter: the user's runtime
// folder ($XDG_RUNTIME_DIR) when it is the user's own and closed to others,
// else the app's private data folder. Both ends check that the other end runs
// as the same user before they trust it or send to it.
//
// A message is its length in decimal digits, a newline and that many bytes;
// one message per connection. A connection that sends a longer length, more
// digits than a length can have, more than one message's bytes, or does not
// finish its message in time is dropped.
//
// The socket is a plain unix socket: the program does not link Qt Network
// (and the libraries it pulls in) for it.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxMessageBytes = 1024 * 1024;
  static constexpr int kMaxLengthDigits = 8;
  static constexpr int kConnectionTimeoutMs = 10000;

  explicit SingleInstance(QObject* parent = nullptr);
  ~SingleInstance() override;

  // The socket's full path for the current data folder.
  static QString serverName();
  // The owner-only folder that holds it.
  static QString socketFolder();
  // Sends message to a running instance; answers false when none runs, or
  // when what listens is not the same user's.
  static bool sendToRunning(const QByteArray& message, int timeoutMs = 2000);

  // Starts listening; answers false when another instance already listens.
  bool listen();

  // The user id of a connected socket's other end (none when it cannot be
  // told). Tests put a stand-in peer check here; an empty function restores
  // the kernel's answer.
  using PeerUid = std::function<std::optional<uid_t>(qintptr socketDescriptor)>;
  static void setPeerUidForTesting(PeerUid peerUid);

 signals:
  void messageReceived(const QByteArray& message);

 private:
  static bool peerIsSameUser(int fd);
  void acceptConnections();
  // Reads one message from an accepted connection (SingleInstanceConnection.cpp).
  void takeConnection(int fd);
  void stopListening();

  int listenFd_ = -1;
  QSocketNotifier* listener_ = nullptr;
  // The socket file as bound: removed at the end only while it is still ours.
  QByteArray path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};
