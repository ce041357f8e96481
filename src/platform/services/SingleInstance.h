#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;

// One running instance per data folder. A second start of the program hands
// its message (an URL to open, a push payload) to the running one over a local
// socket and exits; the running one emits messageReceived().
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(QObject* parent = nullptr);
  ~SingleInstance() override;

  // The socket name used for the current data folder.
  static QString serverName();
  // Sends message to a running instance; answers false when none runs.
  static bool sendToRunning(const QByteArray& message, int timeoutMs = 2000);

  // Starts listening; answers false when another instance already listens.
  bool listen();

 signals:
  void messageReceived(const QByteArray& message);

 private:
  QLocalServer* server_ = nullptr;
};
