/*
 * Keeps the application's volume and activity and turns changes of the sound outputs into route
 * changes with a reason. watchOutputs() takes the first snapshot of devices and route; each later
 * change is compared with the stored one, which it then replaces.
 */
#include "platform/media/AudioSession.h"

#include <QCoreApplication>

#include "platform/Log.h"
#include "platform/media/MultimediaLibrary.h"

AudioSession* AudioSession::sharedInstance() {
  static AudioSession* session = new AudioSession(QCoreApplication::instance());
  return session;
}

AudioSession::AudioSession(QObject* parent) : QObject(parent) {}

void AudioSession::watchOutputs() {
  if (watching_) return;
  const MultimediaFunctions* media = MultimediaLibrary::functions();
  if (!media) return;
  // Set only once the library is there, so a call that found none can be repeated.
  watching_ = true;
  media->audioOutputs(&outputs_, &route_);
  media->watchAudioOutputs(this, [](QObject* session) { static_cast<AudioSession*>(session)->outputsChanged(); });
}

bool AudioSession::setCategory(Category category) {
  category_ = category;
  return true;
}

bool AudioSession::setActive(bool active) {
  active_ = active;
  return true;
}

void AudioSession::setOutputVolume(float volume) {
  volume = qBound(0.0f, volume, 1.0f);
  // qFuzzyCompare() scales its tolerance by the smaller value, which leaves almost none near 0;
  // adding 1 to both keeps it steady.
  if (qFuzzyCompare(volume + 1.0f, volume_ + 1.0f)) return;
  volume_ = volume;
  emit volumeChanged(volume_);
}

AudioSession::RouteChangeReason AudioSession::reasonForChange(const QList<QByteArray>& before,
                                                              const QList<QByteArray>& after,
                                                              const QByteArray& routeBefore) {
  // Loss of the route goes first: with route a, {a, b} turning into {b, c} reports the old device
  // gone, although c is new.
  if (!routeBefore.isEmpty() && !after.contains(routeBefore)) return RouteChangeReasonOldDeviceUnavailable;
  for (const QByteArray& id : after)
    if (!before.contains(id)) return RouteChangeReasonNewDeviceAvailable;
  return RouteChangeReasonRouteConfigurationChange;
}

void AudioSession::outputsChanged() {
  QList<QByteArray> now;
  QByteArray route;
  MultimediaLibrary::functions()->audioOutputs(&now, &route);
  const RouteChangeReason reason = reasonForChange(outputs_, now, route_);
  // Stored even while the session is inactive and nothing is reported, so that the next comparison
  // starts from the right devices.
  outputs_ = now;
  route_ = route;
  qCDebug(lcPlatform) << "audio route changed, reason" << reason;
  reportRouteChange(reason);
}

void AudioSession::reportRouteChange(RouteChangeReason reason) {
  if (!active_) return;
  emit routeChanged(int(reason));
}
