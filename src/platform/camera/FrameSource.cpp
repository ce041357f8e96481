#include "platform/camera/FrameSource.h"

#include <QCamera>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

CameraFrameSource::CameraFrameSource(QObject* parent) : FrameSource(parent) {
  if (!isCameraAvailable()) return;
  camera_ = new QCamera(QMediaDevices::defaultVideoInput(), this);
  session_ = new QMediaCaptureSession(this);
  sink_ = new QVideoSink(this);
  session_->setCamera(camera_);
  session_->setVideoSink(sink_);
  connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
    if (!isRunning() || !frame.isValid()) return;
    const QImage image = frame.toImage();
    if (!image.isNull()) emit frameAvailable(image);
  });
}

CameraFrameSource::~CameraFrameSource() {
  if (camera_) camera_->stop();
}

bool CameraFrameSource::isCameraAvailable() { return !QMediaDevices::videoInputs().isEmpty(); }

void CameraFrameSource::start() {
  if (camera_) camera_->start();
}

void CameraFrameSource::stop() {
  if (camera_) camera_->stop();
}

bool CameraFrameSource::isRunning() const { return camera_ && camera_->isActive(); }

ImageFrameSource::ImageFrameSource(const QString& fileOrFolder, QObject* parent) : FrameSource(parent) {
  const QFileInfo info(fileOrFolder);
  if (info.isDir()) {
    QStringList filters;
    for (const QByteArray& f : QImageReader::supportedImageFormats()) filters << QStringLiteral("*.") + QString::fromLatin1(f);
    const QDir dir(fileOrFolder);
    for (const QString& name : dir.entryList(filters, QDir::Files, QDir::Name)) files_ << dir.filePath(name);
  } else if (info.isFile()) {
    files_ << info.absoluteFilePath();
  }
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, &ImageFrameSource::tick);
}

void ImageFrameSource::start() {
  if (files_.isEmpty() || timer_.isActive()) return;
  timer_.start();
  tick();
}

void ImageFrameSource::stop() { timer_.stop(); }

void ImageFrameSource::tick() {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  if (index_ < 0 || (files_.size() > 1 && now - shownSince_ >= holdMs_)) {
    index_ = (index_ + 1) % int(files_.size());
    current_ = QImage(files_.at(index_));
    shownSince_ = now;
  }
  if (!current_.isNull()) emit frameAvailable(current_);
}
