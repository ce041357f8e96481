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
}  // namespace

extern "C" Q_DECL_EXPORT const MultimediaFunctions* wenloMultimediaFunctions() { return &kFunctions; }
