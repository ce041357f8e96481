#include "platform/media/AudioSession.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>

#include "platform/Log.h"

namespace {
QList<QByteArray> outputIds() {
  QList<QByteArray> ids;
  for (const QAudioDevice& d : QMediaDevices::audioOutputs()) ids << d.id();
  return ids;
}
}  // namespace

AudioSession* AudioSession::sharedInstance() {
  static AudioSession* session = new AudioSession(QCoreApplication::instance());
  return session;
}

AudioSession::AudioSession(QObject* parent) : QObject(parent) {
  devices_ = new QMediaDevices(this);
  outputs_ = outputIds();
  route_ = QMediaDevices::defaultAudioOutput().id();
  connect(devices_, &QMediaDevices::audioOutputsChanged, this, &AudioSession::outputsChanged);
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
  if (qFuzzyCompare(volume + 1.0f, volume_ + 1.0f)) return;
  volume_ = volume;
  emit volumeChanged(volume_);
}

AudioSession::RouteChangeReason AudioSession::reasonForChange(const QList<QByteArray>& before,
                                                              const QList<QByteArray>& after,
                                                              const QByteArray& routeBefore) {
  if (!routeBefore.isEmpty() && !after.contains(routeBefore)) return RouteChangeReasonOldDeviceUnavailable;
  for (const QByteArray& id : after)
    if (!before.contains(id)) return RouteChangeReasonNewDeviceAvailable;
  return RouteChangeReasonRouteConfigurationChange;
}

void AudioSession::outputsChanged() {
  const QList<QByteArray> now = outputIds();
  const RouteChangeReason reason = reasonForChange(outputs_, now, route_);
  outputs_ = now;
  route_ = QMediaDevices::defaultAudioOutput().id();
  qCDebug(lcPlatform) << "audio route changed, reason" << reason;
  reportRouteChange(reason);
}

void AudioSession::reportRouteChange(RouteChangeReason reason) {
  if (!active_) return;
  emit routeChanged(int(reason));
}
