/*
 * Passes frames one at a time from a source to the bar-code reader and hands the codes back on the
 * main thread. frameArrived() parks the newest frame in pending_, readNext() gives it to the
 * pool's single thread, and the queued answer clears reading_ and calls readNext() for whatever
 * has arrived meanwhile. The worker gets copies and touches no session field, so those fields need
 * no lock. The device functions choose the source, and their shared settings sit behind one mutex.
 */
#include "platform/camera/CaptureSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QThreadPool>

#include "platform/Log.h"
#include "platform/camera/FrameSource.h"

CaptureSession::CaptureSession(QObject* parent) : QObject(parent), pool_(std::make_unique<QThreadPool>()) {
  pool_->setMaxThreadCount(1);
  types_ = MetadataObjectType::all();
}

CaptureSession::~CaptureSession() {
  running_ = false;
  ++generation_;
  // Lets a read under way end; the answer it queued then finds self null and does nothing.
  pool_->waitForDone();
}

void CaptureSession::setSource(FrameSource* source) {
  if (source_ == source) return;
  if (source_) {
    // deleteLater() instead of delete, so that a source replaced from within its own
    // frameAvailable signal can still return from it.
    source_->stop();
    source_->deleteLater();
  }
  source_ = source;
  if (!source) return;
  source->setParent(this);
  connect(source, &FrameSource::frameAvailable, this, &CaptureSession::frameArrived);
  if (running_) source->start();
}

void CaptureSession::startRunning() {
  if (running_) return;
  running_ = true;
  if (source_) source_->start();
}

void CaptureSession::stopRunning() {
  if (!running_) return;
  running_ = false;
  // A read under way cannot be called back. The new number makes its answer fail the generation
  // check, even when the session is started again before it arrives.
  ++generation_;
  pending_ = QImage();
  if (source_) source_->stop();
}

void CaptureSession::frameArrived(const QImage& frame) {
  if (!running_ || frame.isNull()) return;
  lastFrame_ = frame;
  emit frameChanged();
  pending_ = frame;
  if (!reading_) readNext();
}

void CaptureSession::readNext() {
  if (pending_.isNull() || !running_) return;
  reading_ = true;
  const QImage frame = pending_;
  pending_ = QImage();
  const QRectF roi = roi_;
  const QStringList types = types_;
  const quint64 generation = generation_;
  QPointer<CaptureSession> self(this);
  pool_->start([self, frame, roi, types, generation] {
    const QList<MetadataObject> found = BarcodeReader::read(frame, roi, types);
    QMetaObject::invokeMethod(
        qApp,
        [self, found, generation] {
          if (!self) return;
          self->reading_ = false;
          ++self->framesRead_;
          if (self->running_ && generation == self->generation_ && !found.isEmpty() && self->onMetadataObjects)
            self->onMetadataObjects(found);
          // The callback may have deleted the session, so self is tested once more.
          if (self) self->readNext();
        },
        Qt::QueuedConnection);
  });
}

bool CaptureSession::waitForIdle(int timeoutMs) {
  QElapsedTimer t;
  t.start();
  // Answers arrive as queued events, so the loop must process them; merely sleeping would never
  // see reading_ cleared.
  while ((reading_ || !pending_.isNull()) && t.elapsed() < timeoutMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return !reading_ && pending_.isNull();
}

namespace {
struct DeviceSettings {
  QMutex mutex;
  QString imagePath;
  std::function<FrameSource*(QObject*)> factory;
};
DeviceSettings& settings() {
  static DeviceSettings s;
  return s;
}
}  // namespace

CaptureDevice::AuthorizationStatus CaptureDevice::authorizationStatus() {
  {
    QMutexLocker lock(&settings().mutex);
    if (settings().factory || !settings().imagePath.isEmpty()) return AuthorizationStatus::Authorized;
  }
  return CameraFrameSource::isCameraAvailable() ? AuthorizationStatus::Authorized : AuthorizationStatus::NoCamera;
}

FrameSource* CaptureDevice::defaultSource(QObject* parent) {
  std::function<FrameSource*(QObject*)> factory;
  QString path;
  {
    // Copies under the lock and calls the factory after it: QMutex is not recursive, so a factory
    // that used the setters would otherwise deadlock.
    QMutexLocker lock(&settings().mutex);
    factory = settings().factory;
    path = settings().imagePath;
  }
  if (factory) return factory(parent);
  if (!path.isEmpty()) {
    auto* pictures = new ImageFrameSource(path, parent);
    if (!pictures->files().isEmpty()) return pictures;
    qCWarning(lcPlatform) << "no pictures to stand in for the camera in" << path;
    delete pictures;
    return nullptr;
  }
  return CameraFrameSource::create(parent);
}

void CaptureDevice::setImagePath(const QString& fileOrFolder) {
  QMutexLocker lock(&settings().mutex);
  settings().imagePath = fileOrFolder;
}

QString CaptureDevice::imagePath() {
  QMutexLocker lock(&settings().mutex);
  return settings().imagePath;
}

void CaptureDevice::setSourceFactory(std::function<FrameSource*(QObject*)> factory) {
  QMutexLocker lock(&settings().mutex);
  settings().factory = std::move(factory);
}

void CaptureDevice::configureFromArguments(const QStringList& arguments) {
  const QString name = QStringLiteral("--camera-image");
  // Starts at 1 to skip the program's name; when the option is repeated the last one wins.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == name && i + 1 < arguments.size()) setImagePath(arguments[i + 1]);
    else if (arguments[i].startsWith(name + QLatin1Char('='))) setImagePath(arguments[i].mid(name.size() + 1));
  }
}
