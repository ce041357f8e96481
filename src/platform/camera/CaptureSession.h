#pragma once
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

#include "platform/camera/BarcodeReader.h"
#include "platform/camera/FrameSource.h"

class QThreadPool;

// The capture session of the scanner: frames from its source are read for
// bar codes on a worker thread, inside the rectangle of interest and only for
// the chosen types; each frame's codes arrive as one batch on the main thread.
// While a frame is being read the newest later frame waits and the others are
// dropped, so a slow reader never queues up frames. A batch read from a frame
// taken before the session stopped is thrown away.
class CaptureSession : public QObject {
  Q_OBJECT
 public:
  explicit CaptureSession(QObject* parent = nullptr);
  ~CaptureSession() override;

  // The session takes ownership of the source.
  void setSource(FrameSource* source);
  FrameSource* source() const { return source_; }
  void setRectOfInterest(const QRectF& r) { roi_ = r; }
  QRectF rectOfInterest() const { return roi_; }
  void setMetadataObjectTypes(const QStringList& types) { types_ = types; }
  QStringList metadataObjectTypes() const { return types_; }

  void startRunning();
  void stopRunning();
  bool isRunning() const { return running_; }

  // The last frame (the preview paints it).
  QImage lastFrame() const { return lastFrame_; }
  // Frames read so far (tests).
  int framesRead() const { return framesRead_; }
  // Waits (running the event loop) until no frame is being read.
  bool waitForIdle(int timeoutMs = 5000);

  // A batch of the codes of one frame, on the main thread; frames without a
  // code give no batch.
  std::function<void(const QList<MetadataObject>&)> onMetadataObjects;

 signals:
  void frameChanged();

 private:
  void frameArrived(const QImage& frame);
  void readNext();
  QPointer<FrameSource> source_;
  QRectF roi_{0, 0, 1, 1};
  QStringList types_;
  bool running_ = false;
  bool reading_ = false;
  QImage pending_;
  QImage lastFrame_;
  quint64 generation_ = 0;
  int framesRead_ = 0;
  std::unique_ptr<QThreadPool> pool_;
};

// The camera of this machine, as the scanner asks for it: whether it can be
// used, and a source of frames. A picture file or folder given with
// setImagePath() (the command line's "--camera-image") stands in for the
// camera; tests set a factory of their own.
class CaptureDevice {
 public:
  // NoCamera: the machine has no camera at all (a desktop without one);
  // Denied is a user's refusal, which this machine never asks for.
  enum class AuthorizationStatus { NotDetermined, Restricted, Denied, Authorized, NoCamera };
  // Authorized when a source can be made; NoCamera when there is no camera.
  static AuthorizationStatus authorizationStatus();
  // A new source of frames, or null when there is no camera.
  static FrameSource* defaultSource(QObject* parent = nullptr);

  static void setImagePath(const QString& fileOrFolder);
  static QString imagePath();
  static void setSourceFactory(std::function<FrameSource*(QObject*)> factory);
  // Reads "--camera-image PATH" (or "--camera-image=PATH") from the arguments.
  static void configureFromArguments(const QStringList& arguments);
};
