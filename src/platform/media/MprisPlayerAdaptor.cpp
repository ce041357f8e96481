/*
 * Shows the player to the desktop over D-Bus in MPRIS terms. It keeps no state of its own: status,
 * metadata and position are read from the now-playing centre at each call, and volume goes to and
 * from the audio session. The transport methods only send a remote command, so the status changes
 * when the centre's does, not through the call itself.
 */
#include "platform/media/MprisPlayerAdaptor.h"

#include <QUrl>

#include "platform/media/AudioSession.h"
#include "platform/media/NowPlayingCenter.h"
#include "platform/media/RemoteCommands.h"

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}

QString MprisPlayerAdaptor::playbackStatus() {
  switch (NowPlayingCenter::defaultCenter()->status()) {
    case NowPlayingCenter::StatusPlaying: return QStringLiteral("Playing");
    case NowPlayingCenter::StatusPaused: return QStringLiteral("Paused");
    default: return QStringLiteral("Stopped");
  }
}

QVariantMap MprisPlayerAdaptor::metadata() {
  const QVariantMap info = NowPlayingCenter::defaultCenter()->nowPlayingInfo();
  QVariantMap m;
  if (info.isEmpty()) return m;
  // One track at a time: its id changes with its title.
  const QString title = info.value(NowPlayingCenter::AlbumTitle).toString();
  // The title is hashed because an object path allows only ASCII letters, digits and underscores
  // between its slashes, which a title may not keep to.
  m.insert("mpris:trackid", QVariant::fromValue(QDBusObjectPath(
                                QStringLiteral("/org/wenlo/track/%1").arg(qHash(title)))));
  m.insert("xesam:title", title);
  m.insert("xesam:album", title);
  const QString artist = info.value(NowPlayingCenter::Artist).toString();
  // MPRIS defines the artist as a list of strings, even for one name.
  m.insert("xesam:artist", QStringList{artist});
  // MPRIS counts in microseconds: 180 seconds become 180000000.
  m.insert("mpris:length", qlonglong(info.value(NowPlayingCenter::PlaybackDuration).toLongLong() * 1000000));
  const QString art = info.value(NowPlayingCenter::Artwork).toString();
  if (!art.isEmpty()) m.insert("mpris:artUrl", QUrl::fromLocalFile(art).toString());
  return m;
}

double MprisPlayerAdaptor::volume() const { return AudioSession::sharedInstance()->outputVolume(); }

void MprisPlayerAdaptor::setVolume(double volume) {
  // Values out of range are clamped by the session, so 1.5 sets 1.
  AudioSession::sharedInstance()->setOutputVolume(float(volume));
}

qlonglong MprisPlayerAdaptor::position() const {
  // Multiplied before the cast, so that a fraction of a second is not lost.
  return qlonglong(NowPlayingCenter::defaultCenter()->elapsedNow() * 1000000);
}

void MprisPlayerAdaptor::Next() { RemoteCommands::shared()->send(RemoteCommands::RemoteControlNextTrack); }
void MprisPlayerAdaptor::Previous() { RemoteCommands::shared()->send(RemoteCommands::RemoteControlPreviousTrack); }
void MprisPlayerAdaptor::Pause() { RemoteCommands::shared()->send(RemoteCommands::RemoteControlPause); }
void MprisPlayerAdaptor::PlayPause() { RemoteCommands::shared()->send(RemoteCommands::RemoteControlTogglePlayPause); }
void MprisPlayerAdaptor::Stop() { RemoteCommands::shared()->send(RemoteCommands::RemoteControlStop); }
void MprisPlayerAdaptor::Play() { RemoteCommands::shared()->send(RemoteCommands::RemoteControlPlay); }
