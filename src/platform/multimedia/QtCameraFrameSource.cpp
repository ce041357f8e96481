/*
 * Passes the default camera's pictures on as QImage. The constructor wires camera, capture session
 * and sink once; start() and stop() only switch the camera, and frames then flow from the sink to
 * frameAvailable(). Stills, when asked for, come through captured(), and errors of the camera or
 * of the still capture end in failed().
 */
#include "platform/multimedia/QtCameraFrameSource.h"

#include <QCamera>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

QtCameraFrameSource::QtCameraFrameSource(QObject* parent, bool stills) : CameraFrameSource(parent) {
  camera_ = new QCamera(QMediaDevices::defaultVideoInput(), this);
  session_ = new QMediaCaptureSession(this);
  sink_ = new QVideoSink(this);
  session_->setCamera(camera_);
  session_->setVideoSink(sink_);
  if (stills) {
    stills_ = new QImageCapture(this);
    session_->setImageCapture(stills_);
    connect(stills_, &QImageCapture::imageCaptured, this, [this](int, const QImage& picture) { emit captured(picture); });
    connect(stills_, &QImageCapture::errorOccurred, this, [this] { emit failed(); });
  }
  connect(camera_, &QCamera::errorOccurred, this, [this] { emit failed(); });
  connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
    // A frame that arrives while the camera is not active is dropped, as is one that gives no
    // image.
    if (!isRunning() || !frame.isValid()) return;
    const QImage image = frame.toImage();
    if (!image.isNull()) emit frameAvailable(image);
  });
}

QtCameraFrameSource::~QtCameraFrameSource() { camera_->stop(); }

bool QtCameraFrameSource::hasCamera() { return !QMediaDevices::videoInputs().isEmpty(); }

void QtCameraFrameSource::start() { camera_->start(); }

void QtCameraFrameSource::stop() { camera_->stop(); }

bool QtCameraFrameSource::isRunning() const { return camera_->isActive(); }

void QtCameraFrameSource::capture() {
  if (stills_) stills_->capture();
  else emit failed();
}
