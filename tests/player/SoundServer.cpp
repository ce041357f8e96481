/*
 * Points this process's PulseAudio clients at a private address by setting two environment
 * variables, and can run a pulseaudio daemon there with a null sink. The constructor saves the old
 * variables, sets the new ones and, unless the kind is None, launches the daemon; the destructor
 * stops it and puts the variables back. Failures are kept as text in error_ rather than thrown.
 * The socket path stays the same across restarts, so the address in the environment remains valid.
 */
#include "SoundServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

SoundServer::SoundServer(Kind kind) {
  // Kept apart from the value because qgetenv gives an empty array both for an unset variable and
  // for one set to nothing.
  hadServer_ = qEnvironmentVariableIsSet("PULSE_SERVER");
  savedServer_ = qgetenv("PULSE_SERVER");
  hadConfig_ = qEnvironmentVariableIsSet("PULSE_CLIENTCONFIG");
  savedConfig_ = qgetenv("PULSE_CLIENTCONFIG");
  if (!dir_.isValid()) {
    error_ = QStringLiteral("no temporary folder");
    return;
  }
  // Never start a server on the side (libpulse would, when allowed).
  const QString config = dir_.filePath(QStringLiteral("client.conf"));
  QFile conf(config);
  if (conf.open(QIODevice::WriteOnly)) conf.write("autospawn = no\n");
  conf.close();
  qputenv("PULSE_CLIENTCONFIG", config.toLocal8Bit());

  const QString socket = dir_.filePath(QStringLiteral("native"));
  // Without a server: an address where nothing listens.
  qputenv("PULSE_SERVER", QByteArray("unix:") + socket.toLocal8Bit());
  if (kind == None) return;

  const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
  if (program.isEmpty()) {
    error_ = QStringLiteral("pulseaudio is not installed (scripts/setup-deps installs it)");
    return;
  }
  // Set before the launch, so even a launch that fails counts as a server started in this process.
  startedBefore_ = true;
  program_ = program;
  socket_ = socket;
  error_ = launch();
}

QString SoundServer::launch() {
  daemon_ = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), dir_.path());
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
  // The copied environment already holds the client address set by the constructor, which is meant
  // for clients and not for the daemon.
  env.remove(QStringLiteral("PULSE_SERVER"));
  env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  daemon_->setProcessEnvironment(env);
  daemon_->setProcessChannelMode(QProcess::MergedChannels);
  // With -n no default script is loaded, so only the two modules given here are; an idle time of
  // -1 keeps the daemon up while no client is connected.
  daemon_->start(program_, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                            QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                            QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
                            QStringLiteral("module-null-sink"), QStringLiteral("-L"),
                            QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket_)});
  if (!daemon_->waitForStarted(10000)) return QStringLiteral("pulseaudio did not start: ") + daemon_->errorString();
  // Ready once its socket takes a connection.
  QDeadlineTimer deadline(15000);
  while (!deadline.hasExpired()) {
    // A daemon that has already exited ends the wait early, and its merged output goes into the
    // returned message.
    if (daemon_->state() != QProcess::Running) break;
    QLocalSocket probe;
    probe.connectToServer(socket_);
    if (probe.waitForConnected(200)) return {};
    QThread::msleep(50);
  }
  return QStringLiteral("pulseaudio did not come up: ") + QString::fromLocal8Bit(daemon_->readAll());
}

bool SoundServer::restart() {
  // Empty for None or when no executable was found; error_ then stays as it was.
  if (program_.isEmpty()) return false;
  kill();
  error_ = launch();
  return error_.isEmpty();
}

void SoundServer::kill() {
  // Also covers None, where no process was ever created, and a second call after the daemon ended.
  if (!daemon_ || daemon_->state() == QProcess::NotRunning) return;
  daemon_->terminate();
  // A loaded machine's server may take longer to go: it is gone for sure
  // before the caller goes on (a new one must not meet the old).
  if (!daemon_->waitForFinished(5000)) {
    daemon_->kill();
    daemon_->waitForFinished(5000);
  }
}

SoundServer::~SoundServer() {
  if (daemon_ && daemon_->state() != QProcess::NotRunning) {
    daemon_->terminate();
    if (!daemon_->waitForFinished(5000)) {
      daemon_->kill();
      daemon_->waitForFinished(5000);
    }
  }
  if (hadServer_)
    qputenv("PULSE_SERVER", savedServer_);
  else
    qunsetenv("PULSE_SERVER");
  if (hadConfig_)
    qputenv("PULSE_CLIENTCONFIG", savedConfig_);
  else
    qunsetenv("PULSE_CLIENTCONFIG");
}
