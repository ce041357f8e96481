#pragma once
#include <QObject>

// Remote-control events from the desktop: media keys and desktop players
// reach the application through its MPRIS 2 service on the session bus.
// beginReceivingRemoteControlEvents() starts the service; without a session
// bus nothing arrives and nothing fails. Events arrive on the main thread.
class RemoteCommands : public QObject {
  Q_OBJECT
 public:
  // Event subtypes.
  enum Command {
    RemoteControlPlay = 100,
    RemoteControlPause = 101,
    RemoteControlStop = 102,
    RemoteControlTogglePlayPause = 103,
    RemoteControlNextTrack = 104,
    RemoteControlPreviousTrack = 105,
  };

  static RemoteCommands* shared();

  void beginReceivingRemoteControlEvents();
  void endReceivingRemoteControlEvents();
  bool isReceiving() const { return receiving_; }
  // Whether the MPRIS service is on the session bus.
  bool isPublished() const;
  // The bus name of the service while published.
  QString serviceName() const;

  // Hands an event to the application (the service does; tests may).
  // Ignored while not receiving.
  void send(Command command);

 signals:
  void remoteControlReceived(int subtype);

 private:
  explicit RemoteCommands(QObject* parent = nullptr);
  bool receiving_ = false;
};
