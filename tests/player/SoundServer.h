#pragma once
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// The sound output a test runs with, for the process (the player's sound
// libraries read it when they first look for a server).
// - NullSink: a private PulseAudio server with a null sink, as on a desktop
//   with sound (started here, stopped when this object goes);
// - None: no sound server at all, as on a machine without sound output.
class SoundServer {
 public:
  enum Kind { NullSink, None };

  explicit SoundServer(Kind kind);
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // Kills the server, as when a desktop's sound server dies (NullSink).
  void kill();
  // Starts it again at the same address, as a desktop's sound server comes
  // back after it died; false when it did not come up.
  bool restart();

  // Empty when the wanted set-up is in place, else what went wrong.
  QString error() const { return error_; }
  static const char* name(Kind kind) { return kind == NullSink ? "NullSink" : "NoSoundServer"; }
  // The player's sound library keeps the server it first found for the
  // whole process: a machine without sound can only be had in a process
  // that never had a server (each test runs in its own under CTest).
  static bool serverStartedBefore() { return startedBefore_; }

 private:
  // Starts the server and waits until it takes connections: empty, or what
  // went wrong.
  QString launch();
  QTemporaryDir dir_;
  std::unique_ptr<QProcess> daemon_;
  QString error_;
  QString program_, socket_;
  QByteArray savedServer_, savedConfig_;
  bool hadServer_ = false, hadConfig_ = false;
  static inline bool startedBefore_ = false;
};
