#pragma once
#include <QByteArray>
#include <QList>

class CameraFrameSource;
class MoviePlayer;
class QObject;

// The media framework's side of the players, the audio outputs and the
// camera lives in a library of its own (libwenlo_multimedia.so), loaded with
// its first use: the programs do not load the media framework, its sound
// server client and its decoders at start. What the library offers.
struct MultimediaFunctions {
  // A new player over the media framework.
  MoviePlayer* (*createMoviePlayer)(QObject* parent);
  // The ids of the sound output devices now, and the default one's.
  void (*audioOutputs)(QList<QByteArray>* ids, QByteArray* defaultId);
  // Calls changed(owner) on owner's thread whenever the sound outputs
  // change, for as long as owner lives.
  void (*watchAudioOutputs)(QObject* owner, void (*changed)(QObject* owner));
  // Whether the machine has a camera.
  bool (*hasCamera)();
  // The default camera; stills: also takes still pictures.
  CameraFrameSource* (*createCamera)(QObject* parent, bool stills);
};

class MultimediaLibrary {
 public:
  // The library's functions, the library loaded with the first call;
  // nullptr when it cannot be loaded (said once in the log).
  static const MultimediaFunctions* functions();
  static bool isLoaded();
};
