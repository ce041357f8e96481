#include "platform/ui/ImageLoader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>
#include <memory>

#include "platform/Crypto.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace {
ImageLoader* g_shared = nullptr;
constexpr int kTimeoutMs = 30000;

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

QString ImageLoader::diskCacheFolder() const {
  const QString dir = Paths::cachePath(QStringLiteral("ImageCache"));
  // The pictures of the account (its parent's and child's) are the user's alone.
  if (QDir().mkpath(dir)) QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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
  return diskCacheFolder() + '/' + Crypto::md5Hex(url.toUtf8());
}

QPixmap ImageLoader::memoryImage(const QString& url) const {
  if (const QPixmap* p = memory_.object(url)) return *p;
  return QPixmap();
}

void ImageLoader::setMemoryLimitBytes(qint64 bytes) { memory_.setMaxCost(int(qMax<qint64>(1, bytes / 1024))); }

void ImageLoader::clearMemory() { memory_.clear(); }

void ImageLoader::clearDisk() {
  QDir(diskCacheFolder()).removeRecursively();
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
  if (localPathOf(url).isEmpty()) QFile::remove(diskCacheFolder() + '/' + Crypto::md5Hex(url.toUtf8()));
}

bool ImageLoader::storeImageData(const QString& url, const QByteArray& data) {
  const QImage img = decode(data);
  if (img.isNull()) return false;
  QSaveFile f(diskCacheFolder() + '/' + Crypto::md5Hex(url.toUtf8()));
  if (f.open(QIODevice::WriteOnly)) {
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.write(data);
    f.commit();
  }
  QPixmap pm = QPixmap::fromImage(img);
  memory_.insert(url, new QPixmap(pm), qMax<qint64>(1, qint64(pm.width()) * pm.height() * 4 / 1024));
  return true;
}

quint64 ImageLoader::load(const QString& url, QObject* context, Callback callback) {
  if (url.trimmed().isEmpty()) {
    if (callback) callback(QPixmap(), QStringLiteral("empty address"));
    return 0;
  }
  if (const QPixmap* p = memory_.object(url)) {
    if (callback) callback(*p, QString());
    return 0;
  }
  const quint64 ticket = nextTicket_++;
  const bool first = !waiting_.contains(url);
  waiting_[url].append(Waiter{ticket, context, context != nullptr, std::move(callback)});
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

void ImageLoader::loadLocal(const QString& url, const QString& path, Origin origin) {
  QPointer<ImageLoader> self(this);
  const QString cacheFile = origin == Origin::Download ? cacheFileOf(url) : QString();
  Dispatch::global([self, url, path, origin, cacheFile] {
    QFile f(path);
    QByteArray data;
    if (f.open(QIODevice::ReadOnly) && f.size() <= kMaxPictureBytes) data = f.readAll();
    f.close();
    QImage img = decode(data);
    if (origin == Origin::Download) {
      // Only a picture goes into the cache.
      if (img.isNull() || !QFile::rename(path, cacheFile)) QFile::remove(path);
    }
    Dispatch::main([self, url, path, origin, img] {
      if (!self) return;
      if (img.isNull()) {
        if (origin == Origin::Cache) {
          // A damaged cache file: drop it and fetch the picture again.
          qCWarning(lcPlatform) << "damaged cached picture removed:" << url;
          QFile::remove(path);
          self->fetchFromNetwork(url);
        } else {
          self->finish(url, QPixmap(), QStringLiteral("not a picture"));
        }
        return;
      }
      QPixmap pm = QPixmap::fromImage(img);
      self->memory_.insert(url, new QPixmap(pm), qMax<qint64>(1, qint64(pm.width()) * pm.height() * 4 / 1024));
      self->finish(url, pm, QString());
    });
  }, Dispatch::Priority::High);
}

void ImageLoader::fetchFromNetwork(const QString& url) {
  const QUrl u(url);
  if (!u.isValid() || u.scheme().isEmpty()) {
    finish(url, QPixmap(), QStringLiteral("bad address"));
    return;
  }
  if (!nam_) nam_ = new QNetworkAccessManager(this);
  QNetworkRequest req(u);
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  req.setTransferTimeout(kTimeoutMs);
  ++networkRequests_;
  // The body goes to a partial file as it arrives, never all into memory.
  const QString partial = cacheFileOf(url) + QStringLiteral(".part");
  auto file = std::make_shared<QFile>(partial);
  QFile::remove(partial);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    finish(url, QPixmap(), QStringLiteral("cannot write %1").arg(partial));
    return;
  }
  QNetworkReply* reply = nam_->get(req);
  reply->setReadBufferSize(256 * 1024);
  auto failed = std::make_shared<QString>();
  auto stop = [reply, file, failed, partial](const QString& why) {
    if (!failed->isEmpty()) return;
    *failed = why;
    file->close();
    QFile::remove(partial);
    reply->abort();
  };
  connect(reply, &QNetworkReply::metaDataChanged, this, [reply, stop] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > kMaxPictureBytes) stop(QStringLiteral("larger than any picture"));
  });
  connect(reply, &QNetworkReply::readyRead, this, [reply, file, failed, stop] {
    if (!failed->isEmpty()) return;
    const QByteArray chunk = reply->readAll();
    if (file->size() + chunk.size() > kMaxPictureBytes) {
      stop(QStringLiteral("larger than any picture"));
      return;
    }
    if (file->write(chunk) != chunk.size()) stop(QStringLiteral("cannot write the picture"));
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, url, file, failed, partial] {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString error = *failed;
    if (error.isEmpty() && (reply->error() != QNetworkReply::NoError || (status != 0 && status >= 400)))
      error = reply->errorString();
    if (error.isEmpty()) {
      const QByteArray rest = reply->readAll();
      if (file->size() + rest.size() > kMaxPictureBytes) error = QStringLiteral("larger than any picture");
      else if (file->write(rest) != rest.size() || !file->flush()) error = QStringLiteral("cannot write the picture");
    }
    file->close();
    if (!error.isEmpty()) {
      QFile::remove(partial);
      finish(url, QPixmap(), error);
      return;
    }
    loadLocal(url, partial, Origin::Download);
  });
}

void ImageLoader::finish(const QString& url, const QPixmap& image, const QString& error) {
  const QList<Waiter> list = waiting_.take(url);
  if (!error.isEmpty()) qCDebug(lcPlatform) << "picture not loaded:" << url << error;
  for (const Waiter& w : list) {
    if (!w.callback) continue;
    if (w.hasContext && !w.context) continue;
    w.callback(image, error);
  }
}
