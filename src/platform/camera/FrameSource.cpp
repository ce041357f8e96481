/*
 * Supplies frames from the machine's camera, through the media library, or from pictures on disk.
 * For pictures the constructor gathers the paths, and a timer drives tick(), which sends the
 * current picture again and again and moves on once its hold time is over.
 */
#include "platform/camera/FrameSource.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include "platform/media/MultimediaLibrary.h"

bool CameraFrameSource::isCameraAvailable() {
  const MultimediaFunctions* media = MultimediaLibrary::functions();
  return media && media->hasCamera();
}

CameraFrameSource* CameraFrameSource::create(QObject* parent, bool stills) {
  if (!isCameraAvailable()) return nullptr;
  return MultimediaLibrary::functions()->createCamera(parent, stills);
}

ImageFrameSource::ImageFrameSource(const QString& fileOrFolder, QObject* parent) : FrameSource(parent) {
  const QFileInfo info(fileOrFolder);
  if (info.isDir()) {
    QStringList filters;
    for (const QByteArray& f : QImageReader::supportedImageFormats()) filters << QStringLiteral("*.") + QString::fromLatin1(f);
    const QDir dir(fileOrFolder);
    for (const QString& name : dir.entryList(filters, QDir::Files, QDir::Name)) files_ << dir.filePath(name);
  } else if (info.isFile()) {
    // A path that is neither folder nor file leaves files_ empty, and start() then does nothing.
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
  // An index_ of -1 makes the first tick load picture 0. With three files, (2 + 1) % 3 = 0 goes
  // back to the first.
  if (index_ < 0 || (files_.size() > 1 && now - shownSince_ >= holdMs_)) {
    index_ = (index_ + 1) % int(files_.size());
    current_ = QImage(files_.at(index_));
    shownSince_ = now;
  }
  if (!current_.isNull()) emit frameAvailable(current_);
}
