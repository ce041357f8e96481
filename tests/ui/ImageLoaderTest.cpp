#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QDirIterator>
#include <QProcess>
#include <sys/mount.h>
#include <cerrno>
#include <cstring>

#include "LoopbackFileServer.h"
#include "TestHome.h"
#include "TestPictures.h"
#include "platform/Dispatch.h"
#include "platform/ui/ImageDiskCache.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"

namespace {

// A loopback HTTP server that answers every GET with a fixed body and counts requests.
class PictureServer : public QObject {
 public:
  PictureServer() {
    server.listen(QHostAddress::LocalHost, 0);
    connect(&server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server.nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
          buffer[s] += s->readAll();
          if (!buffer[s].contains("\r\n\r\n")) return;
          ++requests;
          const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
          s->write(head + body);
          s->disconnectFromHost();
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  QString url(const QString& path) const {
    return QString("http://127.0.0.1:%1/%2").arg(server.serverPort()).arg(path);
  }
  QTcpServer server;
  QHash<QTcpSocket*, QByteArray> buffer;
  QByteArray body;
  int requests = 0;
};

QByteArray png(QColor c) { return TestPictures::png(c, QSize(12, 8)); }

struct Result {
  bool done = false;
  QPixmap image;
  QString error;
};

void loadInto(ImageLoader& loader, const QString& url, Result& r) {
  loader.load(url, nullptr, [&r](const QPixmap& pm, const QString& err) {
    r.done = true;
    r.image = pm;
    r.error = err;
  });
}

// Runs the current test again in a new process of this program, in mount and
// user namespaces of its own (unshare -rm), where it may mount over its home
// what no write gets through, also as root; the case to run goes with it.
void runInMountsOfItsOwn(int which) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("WENLO_TEST_CASE"), QString::number(which));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start(QStringLiteral("unshare"),
              {QStringLiteral("-rm"), QStringLiteral("--"), QCoreApplication::applicationFilePath(),
               QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
  ASSERT_TRUE(child.waitForFinished(120000)) << child.errorString().toStdString();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0);
}

class ImageLoaderTest : public HomeTest {
 protected:
  void TearDown() override { ImageLoader::resetShared(); }
  PictureServer server;
};

}  // namespace

TEST_F(ImageLoaderTest, SecondRequestComesFromTheCachesWithoutANetworkCall) {
  server.body = png(Qt::red);
  const QString url = server.url("covers/1.png");
  {
    ImageLoader loader;
    Result first, twin;
    loadInto(loader, url, first);
    loadInto(loader, url, twin);  // asked while the first is on its way: one transfer
    ASSERT_TRUE(waitUntil([&] { return first.done && twin.done; }));
    EXPECT_TRUE(first.error.isEmpty());
    EXPECT_EQ(first.image.size(), QSize(12, 8));
    EXPECT_EQ(server.requests, 1);
    EXPECT_FALSE(loader.cachedFilePath(url).isEmpty());

    Result again;
    loadInto(loader, url, again);
    EXPECT_TRUE(again.done);  // from memory, before load() returns
    EXPECT_EQ(server.requests, 1);
  }
  // A new loader (empty memory) reads the disk cache.
  ImageLoader fresh;
  Result fromDisk;
  loadInto(fresh, url, fromDisk);
  ASSERT_TRUE(waitUntil([&] { return fromDisk.done; }));
  EXPECT_EQ(fromDisk.image.toImage().pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(server.requests, 1);
}

// Requests that say how their picture shows get it at the pixels it shows at
// (never larger than it came), all from one transfer; memory keeps the
// fitted pictures and not the large original.
TEST_F(ImageLoaderTest, APictureAskedForByItsFitComesAtThePixelsItShowsAt) {
  server.body = TestPictures::png(Qt::green, QSize(400, 200));
  const QString url = server.url("banners/1.png");
  struct Case {
    ImageFit fit;
    QSize pixels;
    qreal ratio;
  };
  const Case cases[] = {
      {{QSizeF(100, 100), 1, Qt::IgnoreAspectRatio}, QSize(100, 100), 1},           // filling the view
      {{QSizeF(100, 100), 1, Qt::KeepAspectRatio}, QSize(100, 50), 1},              // fitted in
      {{QSizeF(100, 100), 1, Qt::KeepAspectRatioByExpanding}, QSize(200, 100), 1},  // covering it
      {{QSizeF(100, 50), 2, Qt::IgnoreAspectRatio}, QSize(200, 100), 2},            // twice the pixels
      {{QSizeF(300, 300), 2, Qt::KeepAspectRatio}, QSize(400, 200), 1},             // larger: as it came
  };
  ImageLoader loader;
  std::vector<Result> results(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    loader.load(
        url, nullptr,
        [&r = results[i]](const QPixmap& pm, const QString& err) {
          r.done = true;
          r.image = pm;
          r.error = err;
        },
        cases[i].fit);
  ASSERT_TRUE(waitUntil([&] { return std::all_of(results.begin(), results.end(), [](const Result& r) { return r.done; }); }));
  EXPECT_EQ(server.requests, 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Result& r = results[i];
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_EQ(r.image.size(), cases[i].pixels);
    EXPECT_EQ(r.image.devicePixelRatio(), cases[i].ratio);
    EXPECT_EQ(r.image.toImage().pixelColor(r.image.width() / 2, r.image.height() / 2), QColor(Qt::green));
    EXPECT_EQ(loader.memoryImage(url, cases[i].fit).cacheKey(), r.image.cacheKey());
  }
  EXPECT_TRUE(loader.memoryImage(url).isNull());

  // Asked for as it came, and then by a fit: the fitted one is made from it.
  Result whole, fitted;
  loadInto(loader, url, whole);
  ASSERT_TRUE(waitUntil([&] { return whole.done; }));
  EXPECT_EQ(whole.image.size(), QSize(400, 200));
  loader.load(
      url, nullptr, [&](const QPixmap& pm, const QString&) { fitted.image = pm, fitted.done = true; },
      ImageFit{QSizeF(40, 40), 1, Qt::KeepAspectRatio});
  EXPECT_TRUE(fitted.done);  // from memory, before load() returns
  EXPECT_EQ(fitted.image.size(), QSize(40, 20));
  EXPECT_EQ(server.requests, 1);
}

TEST_F(ImageLoaderTest, BrokenCachedFileIsFetchedAgainAndBrokenDataIsNotKept) {
  server.body = png(Qt::blue);
  const QString url = server.url("covers/2.png");
  {
    ImageLoader loader;
    Result r;
    loadInto(loader, url, r);
    ASSERT_TRUE(waitUntil([&] { return r.done; }));
  }
  // Damage the cached file.
  const QString cached = ImageLoader().cachedFilePath(url);
  ASSERT_FALSE(cached.isEmpty());
  {
    QFile f(cached);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("not a picture at all");
  }
  ImageLoader loader;
  Result healed;
  loadInto(loader, url, healed);
  ASSERT_TRUE(waitUntil([&] { return healed.done; }));
  EXPECT_TRUE(healed.error.isEmpty());
  EXPECT_EQ(healed.image.toImage().pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_EQ(server.requests, 2);

  // The server sends garbage: an error, the placeholder stays, nothing is kept.
  server.body = "garbage";
  const QString bad = server.url("covers/3.png");
  ImageView view(QRectF(0, 0, 88, 88));
  QPixmap placeholder(4, 4);
  placeholder.fill(Qt::green);
  view.setImageWithURL(bad, placeholder);
  Result r;
  loadInto(loader, bad, r);
  ASSERT_TRUE(waitUntil([&] { return r.done; }));
  EXPECT_FALSE(r.error.isEmpty());
  EXPECT_TRUE(loader.cachedFilePath(bad).isEmpty());
  EXPECT_TRUE(ImageLoader::shared()->cachedFilePath(bad).isEmpty());
  ASSERT_TRUE(waitUntil([&] { return server.requests >= 4; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(view.image().cacheKey(), placeholder.cacheKey());
}

TEST_F(ImageLoaderTest, AReusedViewShowsOnlyItsLatestPicture) {
  server.body = png(Qt::yellow);
  ImageView view(QRectF(0, 0, 88, 88));
  view.setImageWithURL(server.url("a.png"));
  view.setImageWithURL(server.url("b.png"));
  ASSERT_TRUE(waitUntil([&] { return !view.image().isNull(); }));
  EXPECT_EQ(view.imageURL(), server.url("b.png"));
  // The first transfer still fills the cache, but never the view.
  ASSERT_TRUE(waitUntil([&] { return ImageLoader::shared()->isCachedOnDisk(server.url("a.png")); }));
  view.setImage(QPixmap());
  QCoreApplication::processEvents();
  EXPECT_TRUE(view.image().isNull());
}

// The most a loopback connection's send and receive buffers can hold, as the
// kernel may grow them (the largest of tcp_wmem and tcp_rmem).
static qint64 loopbackBufferBytes() {
  qint64 total = 0;
  for (const char* path : {"/proc/sys/net/ipv4/tcp_wmem", "/proc/sys/net/ipv4/tcp_rmem"}) {
    QFile f(QString::fromLatin1(path));
    const QList<QByteArray> fields = f.open(QIODevice::ReadOnly) ? f.readAll().simplified().split(' ') : QList<QByteArray>();
    total += fields.size() == 3 ? fields[2].toLongLong() : 8 * 1024 * 1024;
  }
  return total;
}

TEST_F(ImageLoaderTest, APictureAnswerThatNeverEndsStopsAtTheCeilingAndKeepsNothing) {
  // After a real picture the server goes on sending, with no length or with
  // one of 300 MB: the transfer stops at the ceiling (streamed to its file,
  // not gathered in memory) and nothing of it is cached.
  const struct {
    const char* what;
    LoopbackFileServer::Mode mode;
    qint64 announced;
  } cases[] = {{"endless", LoopbackFileServer::Mode::Endless, 0},
               {"300 MB announced", LoopbackFileServer::Mode::LongAnnounced, 300LL * 1024 * 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackFileServer endless(png(Qt::red).repeated(4096));
    endless.setMode(c.mode, c.announced);
    const QString url = endless.url(QStringLiteral("/files/cover.png"));
    ImageLoader loader;
    Result r;
    loadInto(loader, url, r);
    ASSERT_TRUE(waitUntil([&] { return r.done; }, 20000));
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(r.image.isNull());
    // The server counts what went into its socket; besides what the loader
    // read, the kernel's two socket buffers of the connection may hold bytes
    // nobody read when it hung up. A loader that read on would be far past this.
    EXPECT_LT(endless.endlessBytesSent(), ImageLoader::kMaxPictureBytes + loopbackBufferBytes() + 4 * 1024 * 1024);
    EXPECT_TRUE(loader.cachedFilePath(url).isEmpty());
    EXPECT_EQ(loader.diskCacheSize(), 0) << "no partial file is left either";
  }
}

TEST(ImageDiskCache, TheBoundLeavesTheDiskToTheUsersFiles) {
  struct Case {
    qint64 cached, free, most;
  };
  const Case cases[] = {
      {0, 1'900'000, 190'000},                           // a fresh 2 MB home: a tenth of it
      {150'000, 1'750'000, 190'000},                     // what the cache holds counts as its own
      {0, 0, 0},                                         // a full disk: nothing more
      {0, 50'000'000'000, ImageDiskCache::kMaxBytes},    // a large disk: the absolute cap
      {-5, -5, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ImageDiskCache::budget(c.cached, c.free), c.most) << c.cached << " cached, " << c.free << " free";
}

TEST_F(ImageLoaderTest, TheDiskCacheStaysWithinItsBoundAndLetsTheOldestPicturesGoFirst) {
  struct CapBack {
    ~CapBack() { ImageDiskCache::setMaxBytes(0); }
  } capBack;
  ImageDiskCache::setMaxBytes(300 * 1024);
  // A picture that does not compress: about 40 KB on disk.
  QImage noise(116, 116, QImage::Format_RGB888);
  QRandomGenerator noiseSource(7);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width() * 3; ++x) noise.scanLine(y)[x] = uchar(noiseSource.bounded(256));
  QBuffer buffer(&server.body);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(noise.save(&buffer, "PNG"));
  ASSERT_GT(server.body.size(), 30000);
  ImageLoader loader;
  QStringList urls;
  for (int i = 0; i < 20; ++i) {
    urls << server.url(QStringLiteral("covers/%1.png").arg(i));
    Result r;
    loadInto(loader, urls.last(), r);
    ASSERT_TRUE(waitUntil([&] { return r.done; }));
    EXPECT_FALSE(r.image.isNull()) << i;  // shown all the same
    // One picture after the other, seen as older and newer on disk.
    QThread::msleep(15);
  }
  // The pictures let go leave on a thread of their own.
  EXPECT_TRUE(waitUntil([&] { return loader.diskCacheSize() <= 300 * 1024; }));
  EXPECT_GT(loader.diskCacheSize(), 150 * 1024);
  EXPECT_TRUE(loader.isCachedOnDisk(urls.last()));
  EXPECT_TRUE(loader.isCachedOnDisk(urls.value(18)));
  EXPECT_TRUE(waitUntil([&] { return !loader.isCachedOnDisk(urls.first()) && !loader.isCachedOnDisk(urls.value(5)); }));
}

// A cache at its bound makes room down to its low-water mark, the oldest
// pictures first, so that the next pictures come in without making room
// again; what it counts stays what the folder holds.
TEST_F(ImageLoaderTest, AFullCacheMakesRoomDownToItsLowWaterMark) {
  struct CapBack {
    ~CapBack() { ImageDiskCache::setMaxBytes(0); }
  } capBack;
  constexpr qint64 kPicture = 10'000;
  constexpr qint64 kBound = 20 * kPicture + kPicture / 2;  // 20 pictures fit
  ImageDiskCache::setMaxBytes(kBound);
  const QString folder = home.path() + "/pictures";
  ASSERT_TRUE(QDir().mkpath(folder));
  const QDateTime first = QDateTime::currentDateTime().addSecs(-1000);
  // Pictures admitted and written one after the other, each a second newer.
  auto put = [&](int i) {
    if (!ImageDiskCache::admit(folder, kPicture)) return false;
    QFile f(QStringLiteral("%1/%2").arg(folder).arg(i, 3, 10, QLatin1Char('0')));
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(kPicture, 'p')) != kPicture || !f.flush()) return false;
    return f.setFileTime(first.addSecs(i), QFileDevice::FileModificationTime);
  };
  auto held = [&] { return QDir(folder).entryList(QDir::Files); };
  auto bytesHeld = [&] {
    qint64 sum = 0;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files)) sum += f.size();
    return sum;
  };
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(put(i)) << i;
  EXPECT_EQ(held().size(), 20);

  // The 21st: down to nine tenths of the bound with the new one in, the
  // oldest gone (on the cache's own thread).
  ASSERT_TRUE(put(20));
  EXPECT_TRUE(waitUntil([&] { return bytesHeld() <= ImageDiskCache::lowWater(kBound); }));
  EXPECT_GT(bytesHeld(), ImageDiskCache::lowWater(kBound) - kPicture);
  EXPECT_EQ(held().first().toStdString(), "003");
  EXPECT_EQ(held().last().toStdString(), "020");
  EXPECT_EQ(ImageDiskCache::countedBytes(folder), bytesHeld());

  // The next two fit in the room made: nothing more goes.
  ASSERT_TRUE(put(21));
  ASSERT_TRUE(put(22));
  EXPECT_EQ(held().first().toStdString(), "003");
  EXPECT_EQ(held().size(), 20);
  EXPECT_EQ(ImageDiskCache::countedBytes(folder), bytesHeld());
}
// A picture whose cache cannot keep it is shown all the same (a read-only
// home, a full disk, a disk that fills during the transfer), it is not kept,
// and nothing of it is left behind.
TEST_F(ImageLoaderTest, APictureTheDiskCannotKeepIsShownAllTheSame) {
  const struct {
    const char* what;
    const char* tmpfs;  // the caches on a file system of this size, else read-only
    bool filled;        // its room taken before the picture comes
  } cases[] = {{"read-only caches", nullptr, false},
               {"a full disk under empty caches", "size=64k", true},
               {"a disk that fills during the transfer", "size=64k", false}};
  const QByteArray which = qgetenv("WENLO_TEST_CASE");
  if (which.isEmpty()) {
    for (int i = 0; i < int(std::size(cases)); ++i) {
      SCOPED_TRACE(cases[i].what);
      runInMountsOfItsOwn(i);
    }
    return;
  }
  const auto& c = cases[which.toInt()];
  const QString caches = home.path() + "/Caches";
  const QByteArray at = QFile::encodeName(caches);
  ASSERT_TRUE(QDir().mkpath(caches));
  if (c.tmpfs) {
    ASSERT_EQ(::mount("tmpfs", at.constData(), "tmpfs", 0, c.tmpfs), 0) << strerror(errno);
  } else {
    ASSERT_EQ(::mount(at.constData(), at.constData(), nullptr, MS_BIND, nullptr), 0) << strerror(errno);
    ASSERT_EQ(::mount(nullptr, at.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << strerror(errno);
  }
  struct Unmount {
    QByteArray at;
    ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
  } unmount{at};
  if (c.filled) {
    QFile filler(caches + "/filler");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    while (filler.write(QByteArray(4096, 'f')) == 4096) {
    }
  }
  // Truly refused, also to root: 1 MB does not get in.
  {
    QFile probe(caches + "/probe");
    const bool refused = !probe.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
                         probe.write(QByteArray(1 << 20, 'p')) != (1 << 20);
    probe.remove();
    ASSERT_TRUE(refused) << "the caches folder takes writes";
  }
  // A picture of noise, larger than the small disk: about 150 KB.
  QImage noise(224, 224, QImage::Format_RGB888);
  QRandomGenerator noiseSource(11);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width() * 3; ++x) noise.scanLine(y)[x] = uchar(noiseSource.bounded(256));
  QBuffer buffer(&server.body);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(noise.save(&buffer, "PNG"));
  ASSERT_GT(server.body.size(), 100 * 1024);

  const QString url = server.url("banners/1.png");
  for (int round = 0; round < 2; ++round) {
    ImageLoader loader;
    Result r;
    loadInto(loader, url, r);
    ASSERT_TRUE(waitUntil([&] { return r.done; }, 10000));
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.image.toImage().convertToFormat(QImage::Format_RGB888), noise);
    EXPECT_FALSE(loader.isCachedOnDisk(url));
    ASSERT_TRUE(Dispatch::waitForGlobal(10000));
    QStringList left;
    QDirIterator it(caches, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) left << QFileInfo(it.next()).fileName();
    left.removeAll(QStringLiteral("filler"));
    left.removeAll(QStringLiteral(".owner-only"));  // the folder's own mark, made at start
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
  }
  // Not kept: each new loader fetched it again.
  EXPECT_EQ(server.requests, 2);
}
