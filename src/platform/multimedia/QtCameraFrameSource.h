#pragma once
#include "platform/camera/FrameSource.h"

class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QVideoSink;

// The default camera through Qt Multimedia (QCamera, QMediaCaptureSession,
// QVideoSink, and QImageCapture for stills).
class QtCameraFrameSource : public CameraFrameSource {
  Q_OBJECT
 public:
  QtCameraFrameSource(QObject* parent, bool stills);
  ~QtCameraFrameSource() override;
  static bool hasCamera();
  void start() override;
  void stop() override;
  bool isRunning() const override;
  void capture() override;

 private:
  QCamera* camera_ = nullptr;
  QMediaCaptureSession* session_ = nullptr;
  QVideoSink* sink_ = nullptr;
  QImageCapture* stills_ = nullptr;
};
