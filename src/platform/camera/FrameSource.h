#pragma once
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QTimer>

// Where a capture session takes its pictures from: the camera, pictures on
// disk, or a test that hands frames in. A source delivers frames on the main
// thread while it runs.
class FrameSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool isRunning() const = 0;

 signals:
  void frameAvailable(const QImage& frame);
};

// The default camera: its preview frames come through frameAvailable while it
// runs, and a camera made for stills takes a picture with capture(). Made by
// the media framework's library, loaded with the first camera.
class CameraFrameSource : public FrameSource {
  Q_OBJECT
 public:
  using FrameSource::FrameSource;
  // Whether the machine has a camera at all.
  static bool isCameraAvailable();
  // The camera; nullptr without one. stills: capture() is used.
  static CameraFrameSource* create(QObject* parent, bool stills = false);
  // Takes a still picture: captured, or failed.
  virtual void capture() = 0;

 signals:
  void captured(const QImage& picture);
  // The camera or the capture failed.
  void failed();
};

// Frames made from pictures: one picture file, or every picture of a folder
// (in name order), each held in front of the "camera" for holdMs before the
// next one, delivered every intervalMs. For a machine without a camera and for
// trying the scanner by hand.
class ImageFrameSource : public FrameSource {
  Q_OBJECT
 public:
  explicit ImageFrameSource(const QString& fileOrFolder, QObject* parent = nullptr);
  // The pictures found (empty when nothing could be read).
  QStringList files() const { return files_; }
  void setIntervalMs(int ms) { timer_.setInterval(ms); }
  void setHoldMs(int ms) { holdMs_ = ms; }
  void start() override;
  void stop() override;
  bool isRunning() const override { return timer_.isActive(); }
  // The picture in front of the camera now.
  QImage currentImage() const { return current_; }

 private:
  void tick();
  QStringList files_;
  QImage current_;
  int index_ = -1;
  int holdMs_ = 4000;
  qint64 shownSince_ = 0;
  QTimer timer_;
};

// Frames handed in by their owner (tests): push() delivers one frame while
// the source runs and drops it otherwise.
class ManualFrameSource : public FrameSource {
  Q_OBJECT
 public:
  using FrameSource::FrameSource;
  void start() override { running_ = true; }
  void stop() override { running_ = false; }
  bool isRunning() const override { return running_; }
  void push(const QImage& frame) {
    if (running_) emit frameAvailable(frame);
  }

 private:
  bool running_ = false;
};
