// The entry point of the media framework's library: what the programs call
// once it is loaded (see MultimediaLibrary).
#include <QAudioDevice>
#include <QMediaDevices>
#include <QPointer>

#include "platform/media/MultimediaLibrary.h"
#include "platform/multimedia/QtCameraFrameSource.h"
#include "platform/multimedia/QtMoviePlayer.h"

namespace {
MoviePlayer* createMoviePlayer(QObject* parent) { return new QtMoviePlayer(parent); }

void audioOutputs(QList<QByteArray>* ids, QByteArray* defaultId) {
  ids->clear();
  for (const QAudioDevice& d : QMediaDevices::audioOutputs()) ids->append(d.id());
  *defaultId = QMediaDevices::defaultAudioOutput().id();
}

void watchAudioOutputs(QObject* owner, void (*changed)(QObject* owner)) {
  auto* devices = new QMediaDevices(owner);
  QObject::connect(devices, &QMediaDevices::audioOutputsChanged, owner, [owner, changed] { changed(owner); });
}

CameraFrameSource* createCamera(QObject* parent, bool stills) { return new QtCameraFrameSource(parent, stills); }

const MultimediaFunctions kFunctions = {createMoviePlayer, audioOutputs, watchAudioOutputs,
                                        &QtCameraFrameSource::hasCamera, createCamera};

// Without a sound server the media framework's automatic sound output tries
// JACK's sink (it comes with the good plugins), and opening a JACK client
// waits for ever on a lock that a killed JACK client left in /dev/shm: the
// sink is opened on the thread that gives the player its output, so the
// window would hang. The automatic choice leaves JACK out, unless the user
// ranked its sink themselves. Read once, when the framework starts (the
// first player or device list, after this).
void keepTheAutomaticSoundOutputOffJack() {
  QByteArray ranks = qgetenv("GST_PLUGIN_FEATURE_RANK");
  if (ranks.contains("jackaudiosink")) return;
  if (!ranks.isEmpty()) ranks += ',';
  ranks += "jackaudiosink:NONE";
  qputenv("GST_PLUGIN_FEATURE_RANK", ranks);
}
}  // namespace

extern "C" Q_DECL_EXPORT const MultimediaFunctions* wenloMultimediaFunctions() {
  keepTheAutomaticSoundOutputOffJack();
  return &kFunctions;
}
