#include "platform/ui/ImageLoader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QBuffer>
#include <QCoreApplication>
#include <QTimer>
#include <QMutex>
#include <QWaitCondition>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>
#include <memory>
#include <utility>

#include "platform/Crypto.h"
#include "platform/Dispatch.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/ui/ImageDiskCache.h"
#include "platform/ui/Window.h"
#include "platform/MemoryUse.h"

namespace {
ImageLoader* g_shared = nullptr;
constexpr int kTimeoutMs = 30000;

// Pictures read and fitted by workers need the application's painting, which
// goes as the application object ends: before it goes, reads not begun are
// left, and those under way are waited for.
QMutex g_workMutex;
QWaitCondition g_noneWorking;
int g_working = 0;
bool g_closing = false;

void finishWork() {
  QMutexLocker lock(&g_workMutex);
  g_closing = true;
  while (g_working > 0) g_noneWorking.wait(&g_workMutex);
}

// On the main thread, before the first worker is started.
void finishWorkAtTheEnd() {
  static const bool hooked = [] {
    qAddPostRoutine(finishWork);
    return true;
  }();
  Q_UNUSED(hooked);
}

// Whether a worker may begin (counted as working until it calls endWork).
bool beginWork() {
  QMutexLocker lock(&g_workMutex);
  if (g_closing) return false;
  ++g_working;
  return true;
}

void endWork() {
  QMutexLocker lock(&g_workMutex);
  if (--g_working == 0) g_noneWorking.wakeAll();
}

// The address without its query and fragment: what the versions of one
// picture ("…/501.png?v=77955", "…/501.png?v=88000") have in common.
QString unversioned(const QString& url) {
  const qsizetype cut = url.indexOf(QRegularExpression(QStringLiteral("[?#]")));
  return cut < 0 ? url : url.left(cut);
}

// The name of a cached picture: the versions of an address share its first
// half, so that they can be found together.
QString cacheNameOf(const QString& url) {
  return Crypto::md5Hex(unversioned(url).toUtf8()) + QLatin1Char('-') + Crypto::md5Hex(url.toUtf8());
}

// A file named by its whole address alone, as the cache named its pictures
// before it kept the versions of an address together.
bool isNamedByAddressAlone(const QString& name) {
  static const QRegularExpression md5(QStringLiteral("^[0-9a-f]{32}$"));
  return md5.match(name).hasMatch();
}

// A cached file removed, its bytes no longer counted in its cache.
void removeCached(const QString& path) {
  const QFileInfo file(path);
  const qint64 size = file.size();
  if (QFile::remove(path)) ImageDiskCache::release(file.path(), size);
}

// A transfer's body on its way in: in a partial file beside the cache file,
// or in memory once the disk refuses it (it cannot be written, or is full).
struct TransferBody {
  QString partial;
  QFile file;
  QByteArray memory;
  qint64 written = 0;  // bytes in the partial file
  bool inMemory = false;
  QString failed;

  qint64 size() const { return inMemory ? memory.size() : written; }

  // False when what the disk took cannot be read back.
  bool append(const QByteArray& chunk) {
    if (inMemory) {
      memory += chunk;
      return true;
    }
    const qint64 n = file.write(chunk);
    if (n == chunk.size()) {
      written += n;
      return true;
    }
    // The disk took part of it at most: what reached the file comes back
    // into memory, and the rest of the picture follows it there.
    const qint64 reached = written + qMax<qint64>(0, n);
    qCDebug(lcPlatform) << "picture not kept on disk:" << partial << file.errorString();
    file.close();
    QFile back(partial);
    if (back.open(QIODevice::ReadOnly)) memory = back.read(reached);
    back.close();
    QFile::remove(partial);
    inMemory = true;
    if (memory.size() != reached) return false;
    memory += chunk.mid(reached - written);
    return true;
  }

  void drop() {
    if (file.isOpen()) file.close();
    if (!inMemory) QFile::remove(partial);
    memory.clear();
  }
};

QImage decode(const QByteArray& data) {
  QBuffer buf;
  buf.setData(data);
  buf.open(QIODevice::ReadOnly);
  QImageReader reader(&buf);
  reader.setAutoTransform(true);
  return reader.read();
}
}  // namespace

ImageLoader* ImageLoader::shared() {
  if (!g_shared) g_shared = new ImageLoader();
  return g_shared;
}

void ImageLoader::resetShared() {
  delete g_shared;
  g_shared = nullptr;
}

ImageLoader::ImageLoader(QObject* parent) : QObject(parent) {
  memory_.setMaxCost(64 * 1024);  // in KiB
}

ImageLoader::~ImageLoader() = default;

QString ImageLoader::diskCacheFolder() {
  const QString dir = Paths::cachePath(QStringLiteral("ImageCache"));
  // The pictures of the account (its parent's and child's) are the user's alone.
  Paths::makePrivateFolder(dir);
  return dir;
}

QString ImageLoader::localPathOf(const QString& url) {
  if (url.startsWith(QStringLiteral("file:"))) return QUrl(url).toLocalFile();
  if (url.startsWith('/') || url.startsWith(QStringLiteral(":/"))) return url;
  return QString();
}

QString ImageLoader::cachedFilePath(const QString& url) const {
  if (url.isEmpty()) return QString();
  const QString local = localPathOf(url);
  if (!local.isEmpty()) return QFile::exists(local) ? local : QString();
  const QString path = cacheFileOf(url);
  return QFileInfo::exists(path) ? path : QString();
}

QString ImageLoader::cacheFileOf(const QString& url) const {
  return diskCacheFolder() + '/' + cacheNameOf(url);
}

QSize ImageLoader::Fit::pixels() const {
  return QSize(qMax(1, qRound(size.width() * pixelRatio)), qMax(1, qRound(size.height() * pixelRatio)));
}

ImageFit ImageFit::of(const QWidget* view, Qt::AspectRatioMode mode) {
  if (!view || view->width() <= 0 || view->height() <= 0) return {};
  qreal ratio = Window::pixelScaleOf(view);
  if (const Window* w = Window::current(); w && !w->isAncestorOf(view))
    ratio = qMax(ratio, view->devicePixelRatioF() * w->layoutScale());
  return {QSizeF(view->size()), ratio, mode};
}

QImage ImageLoader::fitted(const QImage& image, const Fit& fit) {
  if (fit.isNull() || image.isNull()) return image;
  const QSize target = image.size().scaled(fit.pixels(), fit.mode);
  if (target.isEmpty() || (target.width() >= image.width() && target.height() >= image.height())) return image;
  QImage out = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  out.setDevicePixelRatio(fit.pixelRatio);
  return out;
}

QString ImageLoader::memoryKey(const QString& url, const Fit& fit) {
  if (fit.isNull()) return url;
  const QSize px = fit.pixels();
  return QStringLiteral("%1\n%2x%3@%4/%5").arg(url).arg(px.width()).arg(px.height()).arg(fit.pixelRatio).arg(int(fit.mode));
}

void ImageLoader::remember(const QString& url, const Fit& fit, const QPixmap& pm) {
  memory_.insert(memoryKey(url, fit), new QPixmap(pm), qMax<qint64>(1, qint64(pm.width()) * pm.height() * 4 / 1024));
}

QPixmap ImageLoader::memoryImage(const QString& url, const Fit& fit) const {
  if (const QPixmap* p = memory_.object(memoryKey(url, fit))) return *p;
  return QPixmap();
}

void ImageLoader::setMemoryLimitBytes(qint64 bytes) { memory_.setMaxCost(int(qMax<qint64>(1, bytes / 1024))); }

void ImageLoader::clearMemory() { memory_.clear(); }

int ImageLoader::trimUnused() {
  int gone = 0;
  for (const QString& key : memory_.keys()) {
    const QPixmap* pm = memory_.object(key);
    if (pm && pm->isDetached()) gone += memory_.remove(key) ? 1 : 0;
  }
  return gone;
}

void ImageLoader::trimUnusedSoon() {
  static bool pending = false;
  if (pending || !g_shared || !QCoreApplication::instance()) return;
  pending = true;
  QTimer::singleShot(0, QCoreApplication::instance(), [] {
    pending = false;
    if (g_shared) g_shared->trimUnused();
  });
}

void ImageLoader::clearDisk() {
  QDir(diskCacheFolder()).removeRecursively();
  ImageDiskCache::forget(diskCacheFolder());
}

qint64 ImageLoader::diskCacheSize() const {
  qint64 total = 0;
  QDirIterator it(diskCacheFolder(), QDir::Files);
  while (it.hasNext()) {
    it.next();
    total += it.fileInfo().size();
  }
  return total;
}

void ImageLoader::removeImage(const QString& url) {
  memory_.remove(url);
  const QString fitted = url + '\n';
  for (const QString& key : memory_.keys())
    if (key.startsWith(fitted)) memory_.remove(key);
  if (localPathOf(url).isEmpty()) removeCached(cacheFileOf(url));
}

void ImageLoader::removeEveryVersion(const QString& url) {
  if (url.isEmpty()) return;
  const QString base = unversioned(url);
  for (const QString& key : memory_.keys())
    if (unversioned(key.section(QLatin1Char('\n'), 0, 0)) == base) memory_.remove(key);
  if (!localPathOf(url).isEmpty()) return;
  const QString folder = diskCacheFolder();
  const QString group = Crypto::md5Hex(base.toUtf8()) + QLatin1Char('-');
  QDirIterator it(folder, QDir::Files | QDir::Hidden);
  while (it.hasNext()) {
    it.next();
    const QString name = it.fileName();
    if (name.startsWith(group) || isNamedByAddressAlone(name)) removeCached(it.filePath());
  }
}

bool ImageLoader::storeImageData(const QString& url, const QByteArray& data) {
  const QImage img = decode(data);
  if (img.isNull()) return false;
  const QString folder = diskCacheFolder();
  if (ImageDiskCache::admit(folder, data.size()) && !AtomicFile::write(folder + '/' + cacheNameOf(url), data))
    ImageDiskCache::release(folder, data.size());
  remember(url, Fit(), QPixmap::fromImage(img));
  return true;
}

quint64 ImageLoader::load(const QString& url, QObject* context, Callback callback, const Fit& fit) {
  if (url.trimmed().isEmpty()) {
    if (callback) callback(QPixmap(), QStringLiteral("empty address"));
    return 0;
  }
  QPixmap known = memoryImage(url, fit);
  if (known.isNull() && !fit.isNull()) {
    // The whole picture is at hand: fitted here rather than read again.
    const QPixmap whole = memoryImage(url);
    if (!whole.isNull()) {
      known = QPixmap::fromImage(fitted(whole.toImage(), fit));
      remember(url, fit, known);
    }
  }
  if (!known.isNull()) {
    if (callback) callback(known, QString());
    return 0;
  }
  const quint64 ticket = nextTicket_++;
  const bool first = !waiting_.contains(url);
  waiting_[url].append(Waiter{ticket, context, context != nullptr, std::move(callback), fit});
  if (!first) return ticket;

  const QString local = localPathOf(url);
  if (!local.isEmpty()) {
    loadLocal(url, local, Origin::Local);
    return ticket;
  }
  const QString cached = cachedFilePath(url);
  if (!cached.isEmpty()) {
    loadLocal(url, cached, Origin::Cache);
  } else {
    fetchFromNetwork(url);
  }
  return ticket;
}

void ImageLoader::cancel(quint64 ticket) {
  if (!ticket) return;
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    auto& list = it.value();
    for (int i = 0; i < list.size(); ++i) {
      if (list[i].ticket == ticket) {
        list[i].callback = nullptr;  // the transfer goes on and still fills the caches
        return;
      }
    }
  }
}

void ImageLoader::loadLocal(const QString& url, const QString& path, Origin origin, QByteArray data) {
  QPointer<ImageLoader> self(this);
  const QString cacheFile = origin == Origin::Download ? cacheFileOf(url) : QString();
  // The fits asked for so far are made off the main thread; a later one is
  // made from the whole picture when it arrives.
  QList<Fit> fits;
  for (const Waiter& w : waiting_.value(url))
    if (!fits.contains(w.fit)) fits << w.fit;
  finishWorkAtTheEnd();
  Dispatch::global([self, url, path, origin, cacheFile, fits, data = std::move(data)]() mutable {
    if (!beginWork()) return;
    if (origin != Origin::Memory) {
      QFile f(path);
      if (f.open(QIODevice::ReadOnly) && f.size() <= kMaxPictureBytes) data = f.readAll();
    }
    QImage img = decode(data);
    const qint64 bytes = data.size();
    data.clear();
    if (origin == Origin::Download) {
      // Only a picture goes into the cache, and only when it fits in its bound.
      const QString folder = QFileInfo(cacheFile).path();
      const bool admitted = !img.isNull() && ImageDiskCache::admit(folder, bytes);
      if (!admitted || !QFile::rename(path, cacheFile)) {
        QFile::remove(path);
        if (admitted) ImageDiskCache::release(folder, bytes);
      }
    }
    QHash<QString, QImage> made;
    if (!img.isNull())
      for (const Fit& fit : fits) made.insert(memoryKey(url, fit), fitted(img, fit));
    endWork();
    Dispatch::main([self, url, path, origin, img = std::move(img), made = std::move(made)] {
      if (!self) return;
      if (img.isNull()) {
        if (origin == Origin::Cache) {
          // A damaged cache file: drop it and fetch the picture again.
          qCWarning(lcPlatform) << "damaged cached picture removed:" << url;
          removeCached(path);
          self->fetchFromNetwork(url);
        } else {
          self->fail(url, QStringLiteral("not a picture"));
        }
        return;
      }
      QHash<QString, QPixmap> pictures;
      self->finish(
          url,
          [&](const Fit& fit) {
            const QString key = memoryKey(url, fit);
            auto it = pictures.constFind(key);
            if (it != pictures.cend()) return *it;
            const auto ready = made.constFind(key);
            const QImage image = ready != made.cend() ? *ready : fitted(img, fit);
            // A picture no larger than its fit is one picture for both.
            QPixmap pm = image.cacheKey() == img.cacheKey() ? pictures.value(url) : QPixmap();
            if (pm.isNull()) pm = QPixmap::fromImage(image);
            if (image.cacheKey() == img.cacheKey()) pictures.insert(url, pm);
            pictures.insert(key, pm);
            self->remember(url, fit, pm);
            return pm;
          },
          QString());
    });
  }, Dispatch::Priority::High);
}

void ImageLoader::fetchFromNetwork(const QString& url) {
  const QUrl u(url);
  if (!u.isValid() || u.scheme().isEmpty()) {
    fail(url, QStringLiteral("bad address"));
    return;
  }
  if (!nam_) nam_ = new QNetworkAccessManager(this);
  QNetworkRequest req(u);
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  req.setTransferTimeout(kTimeoutMs);
  ++networkRequests_;
  // The body goes to a partial file as it arrives, never all into memory;
  // what the disk refuses (it cannot be written, or is full) is gathered in
  // memory instead, within the same ceiling.
  auto body = std::make_shared<TransferBody>();
  body->partial = cacheFileOf(url) + QStringLiteral(".part");
  body->file.setFileName(body->partial);
  QFile::remove(body->partial);
  constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  if (!body->file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered, ownerOnly)) {
    qCDebug(lcPlatform) << "picture not kept on disk:" << body->partial << body->file.errorString();
    body->inMemory = true;
  }
  QNetworkReply* reply = nam_->get(req);
  reply->setReadBufferSize(256 * 1024);
  auto stop = [reply, body](const QString& why) {
    if (!body->failed.isEmpty()) return;
    body->failed = why;
    body->drop();
    reply->abort();
  };
  connect(reply, &QNetworkReply::metaDataChanged, this, [reply, stop] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > kMaxPictureBytes) stop(QStringLiteral("larger than any picture"));
  });
  connect(reply, &QNetworkReply::readyRead, this, [reply, body, stop] {
    if (!body->failed.isEmpty()) return;
    const QByteArray chunk = reply->readAll();
    if (body->size() + chunk.size() > kMaxPictureBytes) {
      stop(QStringLiteral("larger than any picture"));
      return;
    }
    if (!body->append(chunk)) stop(QStringLiteral("cannot read back the picture"));
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, url, body] {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString error = body->failed;
    if (error.isEmpty() && (reply->error() != QNetworkReply::NoError || (status != 0 && status >= 400)))
      error = reply->errorString();
    if (error.isEmpty()) {
      const QByteArray rest = reply->readAll();
      if (body->size() + rest.size() > kMaxPictureBytes) error = QStringLiteral("larger than any picture");
      else if (!body->append(rest)) error = QStringLiteral("cannot read back the picture");
    }
    if (!error.isEmpty()) {
      body->drop();
      fail(url, error);
      return;
    }
    body->file.close();
    if (body->inMemory)
      loadLocal(url, QString(), Origin::Memory, std::exchange(body->memory, QByteArray()));
    else
      loadLocal(url, body->partial, Origin::Download);
  });
}

void ImageLoader::fail(const QString& url, const QString& error) {
  finish(url, [](const Fit&) { return QPixmap(); }, error);
}

void ImageLoader::finish(const QString& url, const std::function<QPixmap(const Fit&)>& pictureFor,
                         const QString& error) {
  const QList<Waiter> list = waiting_.take(url);
  if (!error.isEmpty()) qCDebug(lcPlatform) << "picture not loaded:" << url << error;
  for (const Waiter& w : list) {
    if (!w.callback) continue;
    if (w.hasContext && !w.context) continue;
    w.callback(error.isEmpty() ? pictureFor(w.fit) : QPixmap(), error);
  }
  // What reading and decoding it took can go back once the pictures stop coming.
  MemoryUse::giveBackWhenAtRest();
}
