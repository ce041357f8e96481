#pragma once
#include <QCache>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// Remote pictures with a memory cache and a disk cache.
//
// A picture asked for by its address comes from the memory cache at once
// (the callback runs before load() returns), else from the disk cache under
// the caches folder ("ImageCache/<md5 of the address>"), decoded off the main
// thread, else from the network, after which it is kept in both caches. Two
// requests for one address share one transfer. A cached file that no longer
// decodes is removed and fetched again; data that does not decode is reported
// as an error and never cached. A transfer streams into a partial file
// beside the cache file and stops at kMaxPictureBytes (an answer that never
// ends costs neither memory nor disk). Callbacks run on the main thread, and
// not at all once their context object is gone or the ticket was cancelled.
class ImageLoader : public QObject {
  Q_OBJECT
 public:
  // No picture the app shows is anywhere near this large.
  static constexpr qint64 kMaxPictureBytes = 20 * 1024 * 1024;

  using Callback = std::function<void(const QPixmap& image, const QString& error)>;

  static ImageLoader* shared();
  // Drops the shared loader (tests: a fresh memory cache; the disk cache stays).
  static void resetShared();

  explicit ImageLoader(QObject* parent = nullptr);
  ~ImageLoader() override;

  // Answers a ticket for cancel(); 0 when the callback already ran.
  quint64 load(const QString& url, QObject* context, Callback callback);
  void cancel(quint64 ticket);

  // The picture from memory, or null.
  QPixmap memoryImage(const QString& url) const;
  // The cached file of an address, or the empty text when there is none.
  QString cachedFilePath(const QString& url) const;
  bool isCachedOnDisk(const QString& url) const { return !cachedFilePath(url).isEmpty(); }
  // Keeps data for an address as if it had been downloaded (false when it is no picture).
  bool storeImageData(const QString& url, const QByteArray& data);
  void removeImage(const QString& url);
  void clearMemory();
  void clearDisk();
  QString diskCacheFolder() const;
  qint64 diskCacheSize() const;
  void setMemoryLimitBytes(qint64 bytes);

  // Transfers started so far (tests).
  int networkRequestCount() const { return networkRequests_; }

 private:
  struct Waiter {
    quint64 ticket;
    QPointer<QObject> context;
    bool hasContext;
    Callback callback;
  };
  void finish(const QString& url, const QPixmap& image, const QString& error);
  void fetchFromNetwork(const QString& url);
  // Where a picture's file comes from: the disk cache, the app's own files,
  // or a transfer that has just ended (its partial file, moved into the
  // cache once it decodes).
  enum class Origin { Local, Cache, Download };
  void loadLocal(const QString& url, const QString& path, Origin origin);
  QString cacheFileOf(const QString& url) const;
  static QString localPathOf(const QString& url);

  QNetworkAccessManager* nam_ = nullptr;
  QCache<QString, QPixmap> memory_;
  QHash<QString, QList<Waiter>> waiting_;
  quint64 nextTicket_ = 1;
  int networkRequests_ = 0;
};
