// Stores a new picture into a picture cache that is full with 10,000 pictures
// (the cache at its bound, so that every new picture must make room), beside
// the same picture decoded and written into a folder of 10,000 files without
// any cache bookkeeping, in the same run.
//
//   cmake -S . -B build-bench -G Ninja -DWENLO_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target bench_picture_cache && build-bench/bench/bench_picture_cache
//
// --stores=N: pictures stored in each measured round (2,000 by default; a
// cache that trims to a low-water mark frees room once in many pictures, and
// the round takes that moment in).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/ui/ImageDiskCache.h"
#include "platform/ui/ImageLoader.h"

namespace {

constexpr int kPictures = 10000;
int g_stores = 2000;

// A small cover of noise (a few KB as PNG, as covers and tiles of lists are).
QByteArray picture(quint32 seed) {
  QImage image(40, 40, QImage::Format_RGB32);
  QRandomGenerator random(seed);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, random.generate() & 0x3f3f3f);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QString address(int i) { return QStringLiteral("http://covers.example/files/covers/story-%1.png").arg(i); }

// A home whose picture cache holds kPictures pictures and is at its bound.
class FullCache {
 public:
  FullCache() {
    Paths::setHome(dir_.path());
    ImageDiskCache::setMaxBytes(qint64(1) << 40);
    for (int i = 0; i < kPictures; ++i) loader_.storeImageData(address(i), picture(i));
    loader_.clearMemory();
    ImageDiskCache::setMaxBytes(loader_.diskCacheSize());
  }
  ~FullCache() {
    ImageDiskCache::forget(loader_.diskCacheFolder());
    ImageDiskCache::setMaxBytes(0);
    Paths::setHome(QString());
  }
  ImageLoader& loader() { return loader_; }

 private:
  QTemporaryDir dir_;
  ImageLoader loader_;
};

void report(benchmark::State& state, qint64 slowestNs, int files, qint64 pictureBytes) {
  state.counters["slowest_ms"] = double(slowestNs) / 1e6;
  state.counters["files_after"] = files;
  state.counters["picture_bytes"] = double(pictureBytes);
}

// The cache's own store: decoded, room made within the bound, written whole.
void BM_StoreIntoFullCache(benchmark::State& state) {
  FullCache cache;
  const QByteArray png = picture(kPictures + 1);
  int next = kPictures;
  qint64 slowest = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    benchmark::DoNotOptimize(cache.loader().storeImageData(address(next++), png));
    slowest = qMax(slowest, t.nsecsElapsed());
    cache.loader().clearMemory();
  }
  report(state, slowest, int(QDir(cache.loader().diskCacheFolder()).count()) - 2, png.size());
}

// The anchor: the same picture decoded and written whole into a folder of
// kPictures files, with nothing counted or removed.
void BM_PlainWriteIntoFolder(benchmark::State& state) {
  QTemporaryDir dir;
  for (int i = 0; i < kPictures; ++i) AtomicFile::write(dir.filePath(QString::number(i)), picture(i));
  const QByteArray png = picture(kPictures + 1);
  int next = kPictures;
  qint64 slowest = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    benchmark::DoNotOptimize(QImage::fromData(png).isNull());
    benchmark::DoNotOptimize(AtomicFile::write(dir.filePath(QString::number(next++)), png));
    slowest = qMax(slowest, t.nsecsElapsed());
  }
  report(state, slowest, int(QDir(dir.path()).count()) - 2, png.size());
}

}  // namespace

int main(int argc, char** argv) {
  // Pictures kept in memory are pixmaps: a GUI application, off screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--stores=", 9) == 0) g_stores = std::atoi(argv[i] + 9);
  BENCHMARK(BM_PlainWriteIntoFolder)->Iterations(g_stores)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_StoreIntoFullCache)->Iterations(g_stores)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
