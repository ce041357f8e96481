/*
 * Puts one object with two adaptors on a private session bus connection and broadcasts property
 * changes from it. The constructor wires the now-playing and volume signals once; each handler
 * reads the current value and passes it to notifyPropertiesChanged(), which drops it while
 * unpublished. publish() and unpublish() can alternate, since the exported object is kept and only
 * the connection, registration and name come and go.
 */
#include "platform/media/MprisService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>

#include "platform/Log.h"
#include "platform/media/AudioSession.h"
#include "platform/media/MprisPlayerAdaptor.h"
#include "platform/media/MprisRootAdaptor.h"
#include "platform/media/NowPlayingCenter.h"

const QString MprisService::ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");

namespace {
const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// A connection of its own, opened at each publish(): it follows the session
// bus named in the environment at that moment.
const QString kConnection = QStringLiteral("wenlo-mpris");

// Looks the connection up by name, so it is of use only between a successful publish() and
// unpublish(); both callers check published_ first.
QDBusConnection bus() { return QDBusConnection(kConnection); }

// The session bus named by the environment now (the bus library keeps the
// first address it read for the life of the process).
QString sessionBusAddress() {
  const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  if (!address.isEmpty()) return address;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo::exists(runtime + "/bus")) return "unix:path=" + runtime + "/bus";
  return {};
}
}  // namespace

MprisService* MprisService::instance() {
  // The first call must come after the application object exists, or the service gets no parent.
  static MprisService* service = new MprisService(QCoreApplication::instance());
  return service;
}

MprisService::MprisService(QObject* parent) : QObject(parent) {
  NowPlayingCenter* center = NowPlayingCenter::defaultCenter();
  connect(center, &NowPlayingCenter::nowPlayingInfoChanged, this, &MprisService::infoChanged);
  connect(center, &NowPlayingCenter::statusChanged, this, &MprisService::statusChanged);
  connect(AudioSession::sharedInstance(), &AudioSession::volumeChanged, this, &MprisService::volumeChanged);
}

bool MprisService::publish() {
  if (published_) return true;
  const QString address = sessionBusAddress();
  if (address.isEmpty()) {
    qCDebug(lcPlatform) << "no session bus: media controls are off";
    return false;
  }
  QDBusConnection bus = QDBusConnection::connectToBus(address, kConnection);
  if (!bus.isConnected()) {
    qCDebug(lcPlatform) << "no session bus: media controls are off";
    // The failed connection keeps its name until removed; left there, the next connectToBus()
    // would be handed it instead of trying the new address.
    QDBusConnection::disconnectFromBus(kConnection);
    return false;
  }
  // Made once and reused by later publishes. Both adaptors must be attached before
  // registerObject() so that their interfaces are exported with it.
  if (!exported_) {
    exported_ = new QObject(this);
    new MprisRootAdaptor(exported_);
    new MprisPlayerAdaptor(exported_);
  }
  // The object goes up before the name, so a client that sees the name appear already finds the
  // interfaces behind it.
  if (!bus.registerObject(ObjectPath, exported_)) {
    qCWarning(lcPlatform) << "cannot export the media controls:" << bus.lastError().message();
    QDBusConnection::disconnectFromBus(kConnection);
    return false;
  }
  QString name = QStringLiteral("org.mpris.MediaPlayer2.") + QCoreApplication::applicationName();
  // Fails when another process holds the name. For an application "demo" with process id 4242 the
  // second try is org.mpris.MediaPlayer2.demo.instance4242.
  if (!bus.registerService(name)) {
    // A second instance of the program: a name of its own.
    name += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
    if (!bus.registerService(name)) {
      qCWarning(lcPlatform) << "cannot name the media controls:" << bus.lastError().message();
      bus.unregisterObject(ObjectPath);
      QDBusConnection::disconnectFromBus(kConnection);
      return false;
    }
  }
  // Keeps whichever name was obtained, since unpublish() must release exactly that one.
  serviceName_ = name;
  published_ = true;
  return true;
}

void MprisService::unpublish() {
  if (!published_) return;
  QDBusConnection b = bus();
  b.unregisterService(serviceName_);
  b.unregisterObject(ObjectPath);
  QDBusConnection::disconnectFromBus(kConnection);
  serviceName_.clear();
  published_ = false;
}

void MprisService::infoChanged() {
  notifyPropertiesChanged({{"Metadata", MprisPlayerAdaptor::metadata()},
                           {"PlaybackStatus", MprisPlayerAdaptor::playbackStatus()}});
}

void MprisService::statusChanged() {
  notifyPropertiesChanged({{"PlaybackStatus", MprisPlayerAdaptor::playbackStatus()}});
}

void MprisService::volumeChanged() {
  // The cast makes the variant a D-Bus double, the type the Volume property is declared with.
  notifyPropertiesChanged({{"Volume", double(AudioSession::sharedInstance()->outputVolume())}});
}

void MprisService::notifyPropertiesChanged(const QVariantMap& changed) {
  if (!published_) return;
  QDBusMessage signal = QDBusMessage::createSignal(ObjectPath, "org.freedesktop.DBus.Properties",
                                                   "PropertiesChanged");
  // The signal carries the interface, the changed values and a list of invalidated names; that
  // last list is empty because new values are sent along, but the signature requires it.
  signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
  bus().send(signal);
}
