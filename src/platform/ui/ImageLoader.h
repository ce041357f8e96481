#pragma once
#include <QCache>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSizeF>
#include <functional>

class QNetworkAccessManager;
class QWidget;
class QNetworkReply;

// Where a picture will be shown: a box of size points at pixelRatio pixels
// a point, filled by mode as QSize::scaled does. A null fit asks for the
// picture as it came.
struct ImageFit {
  QSizeF size;
  qreal pixelRatio = 1;
  Qt::AspectRatioMode mode = Qt::IgnoreAspectRatio;
  bool isNull() const { return size.isEmpty(); }
  QSize pixels() const;
  // The fit of a view's whole size, at the pixels it is drawn at in the
  // app's window (the window's scale counted before the view is put in it).
  static ImageFit of(const QWidget* view, Qt::AspectRatioMode mode);
  bool operator==(const ImageFit& o) const {
    return size == o.size && qFuzzyCompare(pixelRatio, o.pixelRatio) && mode == o.mode;
  }
};

// Remote pictures with a memory cache and a disk cache.
//
// A picture asked for by its address comes from the memory cache at once
// (the callback runs before load() returns), else from the disk cache under
// the caches folder ("ImageCache/<md5 of the address without its query>-<md5
// of the address>": the versions of a picture lie together), decoded off the main
// thread, else from the network, after which it is kept in both caches. Two
// requests for one address share one transfer. A cached file that no longer
// decodes is removed and fetched again; data that does not decode is reported
// as an error and never cached. A transfer streams into a partial file
// beside the cache file and stops at kMaxPictureBytes (an answer that never
// ends costs neither memory nor disk). When the disk refuses the partial file
// (a read-only or full disk), the transfer goes on in memory within the same
// ceiling: the picture is shown all the same, only not kept. Callbacks run on the main thread, and
// not at all once their context object is gone or the ticket was cancelled.
//
// A request may say how the picture will be shown (an ImageFit): a picture
// larger than that is decoded, scaled once off the main thread and kept at
// the pixels it is shown at; the large original is neither handed out nor
// held in memory. Pictures are never made larger than they came.
class ImageLoader : public QObject {
  Q_OBJECT
 public:
  // No picture the app shows is anywhere near this large.
  static constexpr qint64 kMaxPictureBytes = 20 * 1024 * 1024;

  using Callback = std::function<void(const QPixmap& image, const QString& error)>;

  using Fit = ImageFit;
  // The picture as shown by fit: scaled down to its pixels (and marked with
  // its pixel ratio) when it is larger, else as it is.
  static QImage fitted(const QImage& image, const Fit& fit);

  static ImageLoader* shared();
  // Drops the shared loader (tests: a fresh memory cache; the disk cache stays).
  static void resetShared();

  explicit ImageLoader(QObject* parent = nullptr);
  ~ImageLoader() override;

  // Answers a ticket for cancel(); 0 when the callback already ran.
  quint64 load(const QString& url, QObject* context, Callback callback, const Fit& fit = Fit());
  void cancel(quint64 ticket);

  // The picture from memory (as loaded for fit), or null.
  QPixmap memoryImage(const QString& url, const Fit& fit = Fit()) const;
  // The cached file of an address, or the empty text when there is none.
  QString cachedFilePath(const QString& url) const;
  bool isCachedOnDisk(const QString& url) const { return !cachedFilePath(url).isEmpty(); }
  // Keeps data for an address as if it had been downloaded (false when it is no picture).
  bool storeImageData(const QString& url, const QByteArray& data);
  void removeImage(const QString& url);
  // Removes from both caches the picture of url and every other version of
  // it: the same address with any query ("…/501.png?v=77955" and
  // "…/501.png?v=88000"). Files that older caches named by the whole address
  // alone cannot be told apart: they all go with it.
  void removeEveryVersion(const QString& url);
  void clearMemory();
  // Lets go of the pictures in memory that no view shows any more (the
  // memory cache holds the only copy); answers how many went.
  int trimUnused();
  // The same for the shared loader, if there is one, once the current event
  // has been handled (a screen that closes lets its pictures go).
  static void trimUnusedSoon();
  void clearDisk();
  // The disk cache's folder (made when missing). Any thread.
  static QString diskCacheFolder();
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
    Fit fit;
  };
  // Hands every waiter of url its picture (pictureFor its fit) or the error.
  void finish(const QString& url, const std::function<QPixmap(const Fit&)>& pictureFor, const QString& error);
  void fail(const QString& url, const QString& error);
  void remember(const QString& url, const Fit& fit, const QPixmap& picture);
  static QString memoryKey(const QString& url, const Fit& fit);
  void fetchFromNetwork(const QString& url);
  // Where a picture comes from: the disk cache, the app's own files, a
  // transfer that has just ended (its partial file, moved into the cache once
  // it decodes), or a transfer the disk refused to take (its bytes, shown
  // and not kept).
  enum class Origin { Local, Cache, Download, Memory };
  void loadLocal(const QString& url, const QString& path, Origin origin, QByteArray data = {});
  QString cacheFileOf(const QString& url) const;
  static QString localPathOf(const QString& url);

  QNetworkAccessManager* nam_ = nullptr;
  QCache<QString, QPixmap> memory_;
  QHash<QString, QList<Waiter>> waiting_;
  quint64 nextTicket_ = 1;
  int networkRequests_ = 0;
};
